"""The window at the scale factors of high-DPI screens, with the Debian CJK font: the status
and self-test texts shown whole from their first character, and a message box wide enough for
its caption in the window manager's title bar. Pictures of each scale are kept."""

import unittest

import desktop as d
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase

SCALES = [1, 1.25, 1.5, 2]

# No glyph of a sans-serif caption is wider than the font's size: openbox's default title
# font, 8 points bold, is under 11 pixels on this screen.
TITLE_GLYPH_BOUND = 11


class WindowFitsTest(E2eCase):

    def assertShowsWhole(self, window, control_id, text):
        window.wait_text(control_id, text)
        self.assertTrue(window.shows_whole(control_id), f"{text!r} is cut")

    def test_texts_and_captions_fit_at_every_scale(self):
        self.start_gateway()
        for scale in SCALES:
            with self.subTest(scale=scale):
                app = self.start_oskaren(name=f"oskaren-x{scale}", scale=scale)
                try:
                    self.check_at_scale(app, scale)
                finally:
                    # A failed scale must not keep the gateway's port from the next one.
                    if app.alive():
                        d.stop_group(app.process)

    def check_at_scale(self, app, scale):
        window = app.window
        self.press(app, IDC_CONNECT)
        self.assertShowsWhole(window, IDC_STATUS, CONNECT_OK)
        self.press(app, IDC_SELF_TEST)
        self.assertShowsWhole(window, IDC_SELF_TEST_RESULT, BOTH_CHANNELS_OK)
        self.press(app, IDC_READ)
        self.assertShowsWhole(window, IDC_STATUS, READ_OK)
        self.picture(f"scale-{scale}")
        self.press(app, IDC_DISCONNECT)
        self.assertShowsWhole(window, IDC_STATUS, DISCONNECTED)
        self.press(app, IDC_SELF_TEST)
        self.assertShowsWhole(window, IDC_SELF_TEST_RESULT, NO_STATUS)

        # A short box: an empty BTR0 refused.
        window.replace_text(IDC_BTR0_A, "")
        window.click(IDC_WRITE)
        shown, (label, point), _ = app.wait_message_box()
        self.picture(f"box-scale-{scale}")
        caption = app.app_caption()
        self.assertGreaterEqual(self.desktop.title_label_width(app.box_xid),
                                TITLE_GLYPH_BOUND * len(caption),
                                f"the caption {caption!r} has no room")
        app.close_message_box(point)
        window.wait_text(IDC_STATUS, WRITE_FAILED)
        self.close_and_expect_exit_0(app)


if __name__ == "__main__":
    unittest.main(verbosity=2)
