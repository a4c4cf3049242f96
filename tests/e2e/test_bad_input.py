"""Every hex field filled with bad texts at once, then a write: one box per rejected byte,
nothing sent, nothing crashed, and the window writes again once the texts are good."""

import unittest

from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase

# Port A in single filter, port B in dual filter, so that every kind of hex field is read.
# Each row: the field, what is typed, how many of its bytes are rejected.
TYPED = [
    (IDC_BTR0_A, "0x1C", 1),                # binary-looking: "0x" is no byte
    (IDC_BTR1_A, "", 1),                    # empty
    (IDC_BTR0_B, "１Ｃ", 1),                 # full-width, several bytes a character
    (IDC_BTR1_B, "1C" + "5" * 100, 0),      # long: only the first two characters count
    (IDC_CODE_A, "G1 " * 40, 4),            # long and bad: the first four groups are read
    (IDC_MASK_A, "ÿþ ÿþ", 2),               # bytes above 0x7F
    (IDC_CODE1_B, "中文 字", 2),              # Chinese
    (IDC_CODE2_B, "\u300012", 1),           # the full-width blank separates nothing
    (IDC_MASK1_B, "FF FF FF FF FF FF", 0),  # more groups than the field holds
    (IDC_MASK2_B, "   ", 0),                # blanks only: nothing to read
]


class BadInputTest(E2eCase):

    def test_bad_texts_in_every_field_then_write(self):
        gateway = self.start_gateway()
        app = self.start_oskaren()
        window = app.window
        self.press(app, IDC_CONNECT, status=CONNECT_OK)
        window.choose_with_mouse(IDC_FILTER_MODE_B, "双滤波")
        for field, text, _ in TYPED:
            window.replace_text(field, text)
        self.picture("typed")

        window.click(IDC_WRITE)
        self.expect_boxes(app, sum(rejected for _, _, rejected in TYPED), BOX_BAD_INPUT)
        window.wait_text(IDC_STATUS, WRITE_FAILED)
        self.assertIsNone(app._top_level(app.app_caption()), "no further box")
        self.assertTrue(app.alive())
        self.assertExchanges(gateway, ["probe"])
        self.assertEqual([window.text(field) for field, _, _ in TYPED],
                         [text for _, text, _ in TYPED], "the texts are left as typed")

        # Good texts again, and the write goes out.
        self.press(app, IDC_DEFAULTS)
        window.wait_text(IDC_BTR0_A, "00")
        self.press(app, IDC_WRITE, status=WRITE_OK)
        self.assertExchanges(gateway, ["probe", "write"])
        self.assertEqual(gateway.logged()[1][1].hex(" "), INITIAL_BLOCK.hex(" "))
        self.close_and_expect_exit_0(app)


if __name__ == "__main__":
    unittest.main(verbosity=2)
