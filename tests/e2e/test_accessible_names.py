"""What a screen reader hears: every control of the window named by its label and port on the
accessibility bus, so that port A's fields and port B's can be told apart, and each new text of
the status line and the self-test line while the focus stays on the button pressed."""

import os
import unittest

from atspi_listener import SpokenEvents

from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase

IDC_CODE1_A = 1031
IDC_CODE2_A = 1033
IDC_MASK1_A = 1034
IDC_MASK2_A = 1035

SHOWN_AT_START = {
    IDC_COM_PORT: "串行端口", IDC_DIRECTION: "转换方向", IDC_STATUS: "状态",
    IDC_HW_VERSION: "硬件版本", IDC_FW_VERSION: "固件版本", IDC_SELF_TEST_RESULT: "Self Test 结果",
    IDC_BAUD_A: "CAN Port A CAN总线波特率", IDC_BAUD_B: "CAN Port B CAN总线波特率",
    IDC_BTR0_A: "CAN Port A BTR0", IDC_BTR1_A: "CAN Port A BTR1",
    IDC_BTR0_B: "CAN Port B BTR0", IDC_BTR1_B: "CAN Port B BTR1",
    IDC_FRAME_A: "CAN Port A 帧格式", IDC_FRAME_B: "CAN Port B 帧格式",
    IDC_FILTER_MODE_A: "CAN Port A 接收过滤模式", IDC_FILTER_MODE_B: "CAN Port B 接收过滤模式",
    IDC_CODE_A: "CAN Port A 过滤验收码", IDC_CODE_B: "CAN Port B 过滤验收码",
    IDC_MASK_A: "CAN Port A 过滤屏蔽码", IDC_MASK_B: "CAN Port B 过滤屏蔽码",
    IDC_NO_FILTER_A: "CAN Port A 不滤波(即接收所有)",
    IDC_NO_FILTER_B: "CAN Port B 不滤波(即接收所有)",
    IDC_CONNECT: "连接", IDC_DISCONNECT: "断开", IDC_DEFAULTS: "默认参数", IDC_READ: "读出参数",
    IDC_WRITE: "写入参数", IDC_SELF_TEST: "Self Test",
}

SHOWN_IN_DUAL_FILTER = {
    IDC_CODE1_A: "CAN Port A 过滤验收码 1", IDC_CODE2_A: "CAN Port A 过滤验收码 2",
    IDC_MASK1_A: "CAN Port A 过滤屏蔽码 1", IDC_MASK2_A: "CAN Port A 过滤屏蔽码 2",
    IDC_CODE1_B: "CAN Port B 过滤验收码 1", IDC_CODE2_B: "CAN Port B 过滤验收码 2",
    IDC_MASK1_B: "CAN Port B 过滤屏蔽码 1", IDC_MASK2_B: "CAN Port B 过滤屏蔽码 2",
}


class AccessibleNamesTest(E2eCase):

    def names(self, window, expected):
        return {ident: window.node(ident).name() for ident in expected}

    def test_every_control_is_named_by_label_and_port(self):
        app = self.start_oskaren()
        window = app.window
        self.assertEqual(self.names(window, SHOWN_AT_START), SHOWN_AT_START)
        # The lists still tell what they show, as their text.
        self.assertEqual(window.text(IDC_BAUD_A), "1000Kbps")
        self.assertEqual(window.text(IDC_FILTER_MODE_B), "单滤波")

        window.choose_with_mouse(IDC_FILTER_MODE_A, "双滤波")
        window.choose_with_mouse(IDC_FILTER_MODE_B, "双滤波")
        self.assertEqual(self.names(window, SHOWN_IN_DUAL_FILTER), SHOWN_IN_DUAL_FILTER)
        # A list's name stays when its selection changes.
        self.assertEqual(window.node(IDC_FILTER_MODE_A).name(), "CAN Port A 接收过滤模式")
        self.assertIn(("Oskaren 标志", "graphic"),
                      [(node.name(), node.role()) for node in window.dialog.children()],
                      "the logo is named")
        self.close_and_expect_exit_0(app)

    def test_each_status_and_self_test_line_is_heard_where_the_focus_is(self):
        env = self.session_env()
        env["AT_SPI_BUS_ADDRESS"] = self.bus.address
        heard = SpokenEvents(self.processes, env, os.path.join(self.artefacts, "atspi.jsonl"))
        self.start_gateway()
        app = self.start_oskaren()
        steps = [
            (IDC_CONNECT, IDC_STATUS, CONNECT_OK),
            (IDC_READ, IDC_STATUS, READ_OK),
            (IDC_WRITE, IDC_STATUS, WRITE_OK),
            (IDC_WRITE, IDC_STATUS, WRITE_OK),  # the same outcome again is heard again
            (IDC_SELF_TEST, IDC_SELF_TEST_RESULT, BOTH_CHANNELS_OK),
            (IDC_DISCONNECT, IDC_STATUS, DISCONNECTED),
        ]
        for button, line, text in steps:
            label = SHOWN_AT_START[line]
            app.window.click(button)
            spoken = f"{label}：{text}"
            heard.wait_for(lambda event: event["type"] == "object:property-change:accessible-name"
                           and event.get("name") == spoken, f"change of name to {spoken!r}")
            self.assertEqual(app.window.text(line), text)
        focused = [event.get("name") for event in heard.drain()
                   if event["type"] == "object:state-changed:focused" and event["detail1"]]
        self.assertFalse([name for name in focused if name and name.startswith(("状态", "Self"))
                          and name != "Self Test"], "the focus never moved to the lines")
        self.close_and_expect_exit_0(app)


if __name__ == "__main__":
    unittest.main(verbosity=2)
