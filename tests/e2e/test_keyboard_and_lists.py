"""The keyboard and the lists as a person uses them: the focus after Connect, and list handlers
that run only when the selection changes, by mouse, keys or wheel."""

import unittest

import desktop as d
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase


class KeyboardAndListsTest(E2eCase):

    def focused(self, window, control_id):
        return d.STATE_FOCUSED in window.node(control_id).states()

    def test_space_tab_tab_space_connects_then_reads(self):
        gateway = self.start_gateway()
        app = self.start_oskaren()
        window = app.window
        self.assertTrue(self.focused(window, IDC_CONNECT))

        self.desktop.key("space")
        window.wait_text(IDC_STATUS, CONNECT_OK)
        self.assertFalse(window.enabled(IDC_CONNECT))
        # The disabled button took the focus with it; nothing else has it yet.
        self.assertFalse(self.focused(window, IDC_DEFAULTS))
        self.desktop.key("Tab")
        d.wait_until("默认参数 focused", lambda: self.focused(window, IDC_DEFAULTS))
        self.desktop.key("Tab")
        d.wait_until("读出参数 focused", lambda: self.focused(window, IDC_READ))
        self.desktop.key("space")
        window.wait_text(IDC_STATUS, READ_OK)
        self.assertExchanges(gateway, ["probe", "read"])
        self.close_and_expect_exit_0(app)

    def test_lists_run_their_handlers_only_for_a_new_selection(self):
        self.start_gateway()
        app = self.start_oskaren()
        window = app.window
        window.replace_text(IDC_BTR0_A, "7F")

        # The mouse picks the rate already selected: the typed value stays. (The typing after
        # it reaches the program after the click, so the click has been handled by then.)
        window.choose_with_mouse(IDC_BAUD_A, "1000Kbps")
        window.replace_text(IDC_BTR1_A, "15")
        self.assertEqual(window.text(IDC_BTR0_A), "7F")

        # Another rate by mouse: its preset.
        window.choose_with_mouse(IDC_BAUD_A, "800Kbps")
        window.wait_text(IDC_BTR1_A, "16")
        self.assertEqual(window.text(IDC_BTR0_A), "00")

        # The wheel over the closed list: the next rate and its preset.
        window.replace_text(IDC_BTR0_A, "7F")
        x, y = window.centre(IDC_BAUD_A)
        self.desktop.xdotool("mousemove", x, y)
        self.desktop.xdotool("click", 5)
        window.wait_text(IDC_BAUD_A, "1000Kbps")
        window.wait_text(IDC_BTR1_A, "14")
        self.assertEqual(window.text(IDC_BTR0_A), "00")

        # The keys on the closed list: the last item, custom, sets both texts to 00.
        window.replace_text(IDC_BTR1_A, "1C")
        window.click(IDC_BAUD_A)
        self.desktop.key("Escape")
        d.wait_until("the baud list focused", lambda: self.focused(window, IDC_BAUD_A))
        self.desktop.key("Down")
        window.wait_text(IDC_BAUD_A, "自定义")
        window.wait_text(IDC_BTR1_A, "00")
        self.picture("custom-by-keys")
        self.close_and_expect_exit_0(app)


if __name__ == "__main__":
    unittest.main(verbosity=2)
