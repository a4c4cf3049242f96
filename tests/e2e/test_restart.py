"""The next program gets the virtual port at once, however the one before it ended: by its
close box, Alt+F4, SIGTERM or SIGKILL, or after the line was hung up under it. Run as root the
tests run the programs as nobody, since root is let through an exclusive device anyway."""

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
    test.desktop.xdotool("windowactivate", "--sync", app.xid)
    test.desktop.key("alt+F4")
    test.assertEqual(app.process.wait(timeout=d.WAIT_S), 0, f"{app.name}'s exit status")


def end_by_signal(sig):
    def end(test, app):
        app.process.send_signal(sig)
        test.assertEqual(app.process.wait(timeout=d.WAIT_S), -sig, f"{app.name}'s end")
    return end


ENDINGS = [
    ("close box", end_by_close_box),
    ("Alt+F4", end_by_alt_f4),
    ("SIGTERM", end_by_signal(signal.SIGTERM)),
    ("SIGKILL", end_by_signal(signal.SIGKILL)),
]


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
        for index, (how, end) in enumerate(ENDINGS):
            with self.subTest(how):
                app = self.start_oskaren(f"ended-by-{how}", bus=bus, uid=bus.uid)
                self.press(app, IDC_CONNECT, status=CONNECT_OK)
                self.picture(f"connected-before-{how}")
                end(self, app)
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
