"""A person's whole session with the real program and the real virtual gateway as COM1."""

import unittest

import desktop as d
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase

# The gateway's own block after the person's edits: port A's BTR0 1C, direction A to B and
# port A's extended frames; the rest as the gateway reported it (A 500 kbit/s, B 250 kbit/s
# with extended frames, both receiving everything), versions never sent.
EDITED_BLOCK = bytes(
    [0xA0, 0x00, 0x01]
    + [0x0C, 0x1C, 0x1C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01]
    + [0x0A, 0x01, 0x1C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x01]
    + [0x00] * 9)


class UserSessionTest(E2eCase):

    def test_connect_read_edit_write_self_test_defaults_disconnect_close(self):
        gateway = self.start_gateway()
        app = self.start_oskaren()
        window = app.window
        self.picture("opened")
        self.assertEqual(window.text(IDC_COM_PORT), "COM1")
        self.assertEqual(window.text(IDC_STATUS), "")

        self.press(app, IDC_CONNECT, status=CONNECT_OK)
        self.assertFalse(window.enabled(IDC_CONNECT))
        self.assertTrue(window.enabled(IDC_DISCONNECT))
        self.assertExchanges(gateway, ["probe"])
        self.assertEqual(gateway.logged()[0][1:], (b"\xF1", b"\xAA"))

        self.press(app, IDC_READ, status=READ_OK)
        self.picture("read")
        shown = {ident: window.text(ident) for ident in (
            IDC_FW_VERSION, IDC_HW_VERSION, IDC_BAUD_A, IDC_BTR0_A, IDC_BTR1_A, IDC_BAUD_B,
            IDC_BTR0_B, IDC_BTR1_B, IDC_FRAME_B, IDC_CODE_A, IDC_MASK_B)}
        self.assertEqual(shown, {
            IDC_FW_VERSION: GATEWAY_FIRMWARE, IDC_HW_VERSION: GATEWAY_HARDWARE,
            IDC_BAUD_A: "500Kbps", IDC_BTR0_A: "00", IDC_BTR1_A: "1C",
            IDC_BAUD_B: "250Kbps", IDC_BTR0_B: "01", IDC_BTR1_B: "1C", IDC_FRAME_B: "扩展帧",
            IDC_CODE_A: "00 00 00 01 ", IDC_MASK_B: "FF FF FF FF "})
        self.assertFalse(window.enabled(IDC_FW_VERSION), "the version fields are shown only")
        self.assertEqual(gateway.logged()[1][1], b"\xA1\x00\x00")

        # A field, a list by mouse and a list by keyboard (Tab from the status line reaches
        # port A's frame-format list, the next control in template order that takes focus).
        window.replace_text(IDC_BTR0_A, "1C")
        window.choose_with_mouse(IDC_DIRECTION, "A ---->B")
        window.focus(IDC_STATUS)
        self.desktop.key("Tab")
        self.assertIn(d.STATE_FOCUSED, window.node(IDC_FRAME_A).states())
        self.desktop.key("Down")
        window.wait_text(IDC_FRAME_A, "扩展帧")
        self.picture("edited")

        self.press(app, IDC_WRITE, status=WRITE_OK)
        kind, request, reply = gateway.logged()[2]
        self.assertEqual((kind, reply), ("write", b"\xAA"))
        self.assertEqual(request.hex(" ").upper(), EDITED_BLOCK.hex(" ").upper())

        # The gateway kept the block: reading it back shows the edits.
        self.press(app, IDC_READ, status=READ_OK)
        self.assertEqual((window.text(IDC_BTR0_A), window.text(IDC_DIRECTION),
                          window.text(IDC_FRAME_A), window.text(IDC_FW_VERSION)),
                         ("1C", "A ---->B", "扩展帧", GATEWAY_FIRMWARE))

        self.press(app, IDC_SELF_TEST, self_test=BOTH_CHANNELS_OK)
        self.assertEqual(gateway.logged()[4][1:], (b"\xF2", b"\xAA\xAA"))
        self.assertEqual(window.text(IDC_STATUS), READ_OK, "the self-test leaves the status")

        self.press(app, IDC_DEFAULTS)
        window.wait_text(IDC_BTR0_A, "00")
        self.assertEqual((window.text(IDC_BTR1_A), window.text(IDC_DIRECTION),
                          window.text(IDC_FRAME_A), window.text(IDC_BAUD_A),
                          window.text(IDC_CODE_A), window.text(IDC_FW_VERSION),
                          window.text(IDC_STATUS)),
                         ("14", "A<--->B", "标准帧", "1000Kbps", "00 00 00 01", GATEWAY_FIRMWARE,
                          READ_OK))
        self.picture("defaults")

        self.press(app, IDC_DISCONNECT, status=DISCONNECTED)
        self.assertTrue(window.enabled(IDC_CONNECT))
        self.assertFalse(window.enabled(IDC_DISCONNECT))
        self.assertExchanges(gateway, ["probe", "read", "write", "read", "self-test"])

        self.close_and_expect_exit_0(app)
        self.assertEqual(len(gateway.logged()), 5, "closing sends nothing")


if __name__ == "__main__":
    unittest.main(verbosity=2)
