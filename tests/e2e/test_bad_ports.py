"""Ports that cannot be opened: held by another copy of the program, refused to the user,
missing. Each gives the message box, sends nothing, and leaves the window usable."""

import grp
import os
import shutil
import stat
import unittest

import desktop as d
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase


class BadPortTest(E2eCase):

    def expect_open_failure(self, app, gateway):
        status_before = app.window.text(IDC_STATUS)
        app.window.click(IDC_CONNECT)
        [shown] = self.expect_boxes(app, 1, BOX_PORT_OPEN_FAILED)
        self.assertEqual(app.window.text(IDC_STATUS), status_before, "the status line stays")
        self.assertTrue(app.window.enabled(IDC_CONNECT))
        if gateway is not None:
            self.assertExchanges(gateway, [])
        # Usable after: the self-test runs on the closed link, and sends nothing either.
        self.press(app, IDC_SELF_TEST, self_test=NO_STATUS)
        if gateway is not None:
            self.assertExchanges(gateway, [])
        return shown.split("\n")[1]

    def test_port_held_by_another_copy(self):
        gateway = self.start_gateway()
        first = self.start_oskaren("first")
        second = self.start_oskaren("second")
        first.move_to(20, 20)
        second.move_to(660, 20)
        self.press(first, IDC_CONNECT, status=CONNECT_OK)
        self.assertExchanges(gateway, ["probe"])

        second.window.click(IDC_CONNECT)
        [shown] = self.expect_boxes(second, 1, BOX_PORT_OPEN_FAILED)
        # The gateway holds the other end of the line too, but only the first copy is named,
        # through the UUCP lock it took.
        lock = "/run/lock/LCK.." + gateway.device.removeprefix("/dev/").replace("/", "_")
        self.assertEqual(shown.split("\n")[1],
                         f"COM1：{gateway.device} 正被 oskaren（pid {first.process.pid}）占用"
                         f"（锁文件 {lock}）。")
        self.assertEqual(second.window.text(IDC_STATUS), "")
        self.press(second, IDC_SELF_TEST, self_test=NO_STATUS)
        self.assertExchanges(gateway, ["probe"])

        # The copy that holds the port goes on working.
        self.press(first, IDC_SELF_TEST, self_test=BOTH_CHANNELS_OK)
        self.assertExchanges(gateway, ["probe", "self-test"])
        self.close_and_expect_exit_0(second)
        self.close_and_expect_exit_0(first)

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the program as another user")
    def test_device_without_permission(self):
        # The gateway runs as root, so its pseudo-terminal belongs to root; the program runs as
        # nobody, which finds it published in its own folder but may not open it.
        bus = d.AccessibilityBus(self.desktop, self.processes, uid=d.NOBODY)
        self.addCleanup(shutil.rmtree, bus.home, True)
        runtime = d.default_runtime_dir(d.NOBODY, self.session_env(bus))
        self.assertIsNotNone(runtime, "nobody's session has a private runtime folder")
        gateway = self.start_gateway(runtime_dir=runtime)

        def withdraw():
            gateway.stop()
            shutil.rmtree(runtime, ignore_errors=True)

        self.addCleanup(withdraw)
        # A reader trusts only a folder and entries of its own user.
        for name in [""] + os.listdir(runtime):
            os.chown(os.path.join(runtime, name), d.NOBODY, d.NOBODY)
        mode = os.stat(gateway.device).st_mode
        self.assertFalse(mode & (stat.S_IROTH | stat.S_IWOTH), "the device is open to all")
        self.assertIn({"number": 1, "device": gateway.device, "virtual": True},
                      self.facts(bus).data["ports"], "the user sees COM1")

        app = self.start_oskaren("as-nobody", bus=bus, uid=d.NOBODY)
        reason = self.expect_open_failure(app, gateway)
        # The device's own group, which nobody is not in, when it lets its group in at all.
        if mode & (stat.S_IRGRP | stat.S_IWGRP) == stat.S_IRGRP | stat.S_IWGRP:
            group = grp.getgrgid(os.stat(gateway.device).st_gid).gr_name
            self.assertEqual(reason, f"COM1：没有打开 {gateway.device} 的权限：请加入 {group} 组"
                                     f"（sudo usermod -aG {group} $USER），然后注销并重新登录。")
        else:
            self.assertEqual(reason, f"COM1：没有打开 {gateway.device} 的权限："
                                     "只有它的所有者可以打开它。")
        self.close_and_expect_exit_0(app)

    def test_missing_device(self):
        gateway = self.start_gateway("--port", "2")
        taken = self.facts().port_numbers()
        self.assertIn(2, taken)
        missing = min(n for n in range(1, 9) if n not in taken)
        app = self.start_oskaren()
        if missing != 1:
            app.window.choose_with_mouse(IDC_COM_PORT, f"COM{missing}")
        self.expect_open_failure(app, gateway)

        # The person picks the port the gateway is on.
        app.window.choose_with_mouse(IDC_COM_PORT, "COM2")
        self.press(app, IDC_CONNECT, status=CONNECT_OK)
        self.assertExchanges(gateway, ["probe"])
        self.close_and_expect_exit_0(app)


if __name__ == "__main__":
    unittest.main(verbosity=2)
