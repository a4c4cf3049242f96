"""Every hex field filled with bad texts at once, then a write: one box per rejected byte,
nothing sent, nothing crashed, and the window writes again once the texts are good."""

import unittest

from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase

# Port A in single filter, port B in dual filter, so that every kind of hex field is read.
# Each row, in conversion order: the field, what is typed and the boxes it gets: one about the
# whole text (0) for a text without the shape of its field, else one per rejected byte, naming
# its group.
TYPED = [
    (IDC_BTR0_A, "0x1C", [0]),                # binary-looking: four characters
    (IDC_BTR1_A, "", [0]),                    # empty
    (IDC_BTR0_B, "１Ｃ", [0]),                 # full-width, several bytes a character
    (IDC_BTR1_B, "1C" + "5" * 100, [0]),      # long
    (IDC_CODE_A, "G1 " * 40, [0]),            # long and bad
    (IDC_CODE1_B, "中文 字", [0]),              # Chinese
    (IDC_CODE2_B, "\u300012", [0]),           # the full-width blank separates nothing
    (IDC_MASK_A, "ÿ 1 2 3", [1]),             # right shape, one byte above 0x7F
    (IDC_MASK1_B, "FF FF FF FF FF FF", [0]),  # more groups than the field holds
    (IDC_MASK2_B, "G G", [1, 2]),                # right shape, two bad bytes
]

# How each box names its field; the rows are in conversion order.
FIELD_NAMES = {
    IDC_BTR0_A: "CAN Port A BTR0", IDC_BTR1_A: "CAN Port A BTR1",
    IDC_BTR0_B: "CAN Port B BTR0", IDC_BTR1_B: "CAN Port B BTR1",
    IDC_CODE_A: "CAN Port A 过滤验收码", IDC_MASK_A: "CAN Port A 过滤屏蔽码",
    IDC_CODE1_B: "CAN Port B 过滤验收码 1", IDC_CODE2_B: "CAN Port B 过滤验收码 2",
    IDC_MASK1_B: "CAN Port B 过滤屏蔽码 1", IDC_MASK2_B: "CAN Port B 过滤屏蔽码 2",
}




def box_line(field, text, group):
    line = f"{FIELD_NAMES[field]}：«{text}»"
    return line if group == 0 else line + f"的第 {group} 组不是十六进制字节。"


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
        shown = self.expect_boxes(app, sum(len(groups) for _, _, groups in TYPED), BOX_BAD_INPUT)
        self.assertEqual([text.split("\n", 1)[1] for text in shown],
                         [box_line(field, text, group)
                          for field, text, groups in TYPED for group in groups])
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
