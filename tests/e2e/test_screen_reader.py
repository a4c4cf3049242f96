"""What a screen-reader user hears: the real Orca, started before the window as on a user's
desktop, says each outcome that the status line and the self-test line report, once, while the
focus stays where the user works."""

import os
import unittest

import desktop as d
import screen_reader as sr
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase


class ScreenReaderTest(E2eCase):

    @classmethod
    def setUpClass(cls):
        missing = sr.missing_packages()
        if missing:
            raise unittest.SkipTest("the screen-reader test needs the Debian packages "
                                    f"{', '.join(missing)} (scripts/setup.sh installs them)")
        super().setUpClass()

    def test_orca_says_each_outcome_once(self):
        reader = sr.ScreenReader(self.desktop, self.bus, self.processes, self.workdir,
                                 self.artefacts)
        gateway = self.start_gateway()
        app = self.start_oskaren(accessibility_forced=False)

        def step(act, said):
            reader.wait_quiet()
            act()
            reader.wait_said(said)

        step(lambda: self.press(app, IDC_CONNECT, status=CONNECT_OK), CONNECT_OK)

        def read_from_the_keyboard():
            # A click on a button that has not the focus moves it there as the handler starts;
            # Orca, asking about the focus while the exchange holds the window, falls behind and
            # then drops the notification among the many changes of the read's push. Tab first,
            # as a screen-reader user does, and Space once Orca has said where the focus is.
            self.tab_to(app, IDC_READ)
            reader.wait_quiet()
            self.desktop.key("space")
            app.window.wait_text(IDC_STATUS, READ_OK)

        step(read_from_the_keyboard, READ_OK)
        step(lambda: self.press(app, IDC_WRITE, status=WRITE_OK), WRITE_OK)

        def refused_write():
            app.window.replace_text(IDC_BTR0_A, "G1")
            app.window.click(IDC_WRITE)
            self.expect_boxes(app, 1, BOX_BAD_INPUT)
            app.window.wait_text(IDC_STATUS, WRITE_FAILED)

        step(refused_write, WRITE_FAILED)
        step(lambda: self.press(app, IDC_SELF_TEST, self_test=BOTH_CHANNELS_OK), BOTH_CHANNELS_OK)
        step(lambda: self.press(app, IDC_DISCONNECT, status=DISCONNECTED), DISCONNECTED)
        self.close_and_expect_exit_0(app)
        # The refused write sent nothing.
        self.assertExchanges(gateway, ["probe", "read", "write", "self-test"])

        outcomes = [CONNECT_OK, READ_OK, WRITE_OK, WRITE_FAILED, BOTH_CHANNELS_OK, DISCONNECTED]
        self.assertEqual({text: reader.times_said(text) for text in outcomes},
                         {text: 1 for text in outcomes},
                         f"how often Orca said each outcome; it said: {reader.spoken()}")

    def test_orca_says_each_read_clicked_with_the_mouse(self):
        # The click moves the focus to the button as the read starts; Orca asks about the new
        # focus while the exchange holds the window, and then takes the many changes of the
        # read's push at once. The second read also switches both ports' field sets: the
        # gateway then holds dual filters, which the form, back at its defaults, shows single.
        reader = sr.ScreenReader(self.desktop, self.bus, self.processes, self.workdir,
                                 self.artefacts)
        gateway = self.start_gateway()
        app = self.start_oskaren(accessibility_forced=False)
        reader.wait_quiet()
        self.press(app, IDC_CONNECT, status=CONNECT_OK)
        reader.wait_said(CONNECT_OK)

        def mouse_read(reads):
            reader.wait_quiet()
            self.press(app, IDC_READ, status=READ_OK)
            d.wait_until(f"Orca saying {READ_OK!r} for read {reads}",
                         lambda: reader.times_said(READ_OK) >= reads)

        mouse_read(1)
        app.window.choose_with_mouse(IDC_FILTER_MODE_A, "双滤波")
        app.window.choose_with_mouse(IDC_FILTER_MODE_B, "双滤波")
        self.press(app, IDC_WRITE, status=WRITE_OK)
        self.press(app, IDC_DEFAULTS)
        app.window.wait_text(IDC_FILTER_MODE_B, "单滤波")
        mouse_read(2)
        reader.wait_quiet()
        self.assertEqual(app.window.text(IDC_FILTER_MODE_A), "双滤波")
        self.close_and_expect_exit_0(app)
        self.assertExchanges(gateway, ["probe", "read", "write", "read"])
        self.assertEqual(reader.times_said(READ_OK), 2,
                         f"how often Orca said {READ_OK}; it said: {reader.spoken()}")

    def tab_to(self, app, control):
        """Moves the focus with Tab, one control at a time, until control has it."""
        def focused():
            return [node.path for node in app.window.dialog.children()
                    if d.STATE_FOCUSED in node.states()]

        for _ in range(len(app.facts.controls)):
            if d.STATE_FOCUSED in app.window.node(control).states():
                return
            before = focused()
            self.desktop.key("Tab")
            d.wait_until("the focus moved on", lambda: focused() not in ([], before))
        self.fail(f"Tab never reached control {control}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
