"""The next program gets the virtual port at once, however the one before it ended: by its
close box, Alt+F4, SIGTERM, SIGHUP, Ctrl+C's SIGINT or SIGKILL, or after the line was hung up
under it; all but SIGKILL take the port's UUCP lock file with them. Run as root the tests run
the programs as nobody, since root is let through an exclusive device anyway."""

import fcntl
import os
import shutil
import signal
import unittest

import desktop as d
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase

TIOCVHANGUP = 0x5437


def end_by_close_box(test, app):
    test.close_and_expect_exit_0(app)


def end_by_alt_f4(test, app):
    desktop = test.desktop
    desktop.xdotool("windowactivate", "--sync", app.xid)
    # Alt+F4 closes the client openbox holds active, and the keys go where the X focus is.
    d.wait_until(f"{app.name}'s window active with the input focus", lambda: all(
        desktop.run(["xdotool", query], check=False).strip() == app.xid
        for query in ("getactivewindow", "getwindowfocus")))
    desktop.key("alt+F4")
    test.assertEqual(app.process.wait(timeout=d.WAIT_S), 0, f"{app.name}'s exit status")


def end_by_signal(sig):
    def end(test, app):
        app.process.send_signal(sig)
        test.assertEqual(app.process.wait(timeout=d.WAIT_S), -sig, f"{app.name}'s end")
    return end


# How each one ends, and whether it can take its UUCP lock file with it (SIGKILL cannot: the next
# program finds the lock's PID gone and removes it).
ENDINGS = [
    ("close box", end_by_close_box, True),
    ("Alt+F4", end_by_alt_f4, True),
    ("SIGTERM", end_by_signal(signal.SIGTERM), True),
    ("SIGHUP", end_by_signal(signal.SIGHUP), True),
    ("SIGINT", end_by_signal(signal.SIGINT), True),
    ("SIGKILL", end_by_signal(signal.SIGKILL), False),
]


def uucp_lock(device):
    """The lock file serial programs share for device, as the program names it."""
    folder = "/run/lock" if os.path.isdir("/run/lock") else "/var/lock"
    name = os.path.realpath(device)
    name = name[len("/dev/"):] if name.startswith("/dev/") else os.path.basename(name)
    return os.path.join(folder, "LCK.." + name.replace("/", "_"))


def lock_names(path):
    """The PID a lock file names; None when there is no such file."""
    try:
        with open(path) as lock:
            return int(lock.read().strip() or 0)
    except FileNotFoundError:
        return None


class RestartTest(E2eCase):

    def session_user(self):
        if os.geteuid() != 0:
            return self.bus
        bus = d.AccessibilityBus(self.desktop, self.processes, uid=d.NOBODY)
        self.addCleanup(shutil.rmtree, bus.home, True)
        return bus

    def test_next_program_connects_at_once_however_the_last_one_ended(self):
        bus = self.session_user()
        gateway = self.start_gateway(bus=bus)
        lock = uucp_lock(gateway.device)
        for index, (how, end, releases) in enumerate(ENDINGS):
            with self.subTest(how):
                app = self.start_oskaren(f"ended-by-{how}", bus=bus, uid=bus.uid)
                try:
                    self.press(app, IDC_CONNECT, status=CONNECT_OK)
                    self.picture(f"connected-before-{how}")
                    # A lock folder that everyone may write (the sticky /run/lock) has the lock.
                    locks = os.stat(os.path.dirname(lock)).st_mode & 0o1777 == 0o1777
                    if locks:
                        self.assertEqual(lock_names(lock), app.process.pid, f"{lock} names it")
                    end(self, app)
                    if locks and releases:
                        self.assertIsNone(lock_names(lock), f"{lock} stayed behind after {how}")
                finally:
                    # A window left up by a failed case would keep the port from the next.
                    if app.alive():
                        self.picture(f"left-running-after-{how}")
                        d.stop_group(app.process)
        app = self.start_oskaren("after-all", bus=bus, uid=bus.uid)
        self.press(app, IDC_CONNECT, status=CONNECT_OK)
        self.assertExchanges(gateway, ["probe"] * (len(ENDINGS) + 1))
        self.close_and_expect_exit_0(app)

    @unittest.skipUnless(os.geteuid() == 0, "hanging up a line (TIOCVHANGUP) needs root")
    def test_next_program_connects_at_once_after_a_hang_up(self):
        bus = self.session_user()
        gateway = self.start_gateway(bus=bus)
        first = self.start_oskaren("hung-up", bus=bus, uid=bus.uid)
        self.press(first, IDC_CONNECT, status=CONNECT_OK)

        line = os.open(gateway.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            fcntl.ioctl(line, TIOCVHANGUP)
        finally:
            os.close(line)
        self.press(first, IDC_SELF_TEST, self_test=NO_STATUS)
        self.press(first, IDC_DISCONNECT, status=DISCONNECTED)

        second = self.start_oskaren("next", bus=bus, uid=bus.uid)
        self.press(second, IDC_CONNECT, status=CONNECT_OK)
        self.press(second, IDC_SELF_TEST, self_test=BOTH_CHANNELS_OK)
        self.assertExchanges(gateway, ["probe", "probe", "self-test"])
        self.close_and_expect_exit_0(second)
        self.close_and_expect_exit_0(first)


if __name__ == "__main__":
    unittest.main(verbosity=2)
