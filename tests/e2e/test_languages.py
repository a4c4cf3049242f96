"""The real program in each language its users' locales ask for: English buttons, names, status
and self-test lines and message boxes under an English or German locale, the Chinese window as
it always was under a Chinese locale, the C locale or none at all."""

import unittest

import desktop as d
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase

CHINESE = {IDC_CONNECT: "连接", IDC_DISCONNECT: "断开", IDC_READ: "读出参数",
           IDC_WRITE: "写入参数", IDC_DEFAULTS: "默认参数", IDC_BAUD_A: "CAN Port A CAN总线波特率"}
ENGLISH = {IDC_CONNECT: "Connect", IDC_DISCONNECT: "Close", IDC_READ: "Read",
           IDC_WRITE: "Write", IDC_DEFAULTS: "Defaults", IDC_BAUD_A: "CAN Port A CAN baud rate"}

LOCALES = [
    ({"LANG": "en_US.UTF-8"}, ENGLISH),
    ({"LANG": "de_DE.UTF-8"}, ENGLISH),
    ({"LANG": "zh_CN.UTF-8", "LC_MESSAGES": "en_GB.UTF-8"}, ENGLISH),
    ({"LANG": "zh_CN.UTF-8"}, CHINESE),
    ({"LANG": "zh_TW.UTF-8"}, CHINESE),
    ({"LANG": "en_US.UTF-8", "LC_ALL": "zh_CN.UTF-8"}, CHINESE),
    ({"LANG": "en_US.UTF-8", "LANGUAGE": "de:zh_CN"}, CHINESE),
    # A regional English first is English, though no catalogue has its region.
    ({"LANG": "zh_CN.UTF-8", "LANGUAGE": "en_GB:zh_CN"}, ENGLISH),
    ({"LANG": "C.UTF-8"}, CHINESE),
    ({"LANG": "POSIX", "LANGUAGE": "de"}, CHINESE),
    ({"LANG": "POSIX"}, CHINESE),
    ({}, CHINESE),
]


class LanguagesTest(E2eCase):

    def test_the_locale_picks_the_language_of_every_control(self):
        for number, (locale, names) in enumerate(LOCALES):
            with self.subTest(locale=locale):
                app = self.start_oskaren(name=f"oskaren-{number}", locale=locale)
                try:
                    for control_id, name in names.items():
                        self.assertEqual(app.window.node(control_id).name(), name)
                    self.close_and_expect_exit_0(app)
                finally:
                    if app.alive():
                        d.stop_group(app.process)

    def test_an_english_session_reports_in_english(self):
        self.start_gateway()
        app = self.start_oskaren(locale={"LANG": "en_US.UTF-8"})
        self.press(app, IDC_CONNECT, status="Connected.")
        self.press(app, IDC_SELF_TEST, self_test="A OK, B OK")
        self.press(app, IDC_READ, status="Read OK.")
        self.picture("english")
        app.window.replace_text(IDC_BTR0_A, "G1")
        app.window.click(IDC_WRITE)
        shown, (label, point), _ = app.wait_message_box()
        self.picture("english-box")
        self.assertEqual(label, "OK")
        self.assertEqual(shown.split("\n")[0], "Malformed input!")
        self.assertIn("CAN Port A BTR0: «G1»", shown)
        app.close_message_box(point)
        app.window.wait_text(IDC_STATUS, "Write failed!")
        self.press(app, IDC_DISCONNECT, status="Disconnected.")
        self.close_and_expect_exit_0(app)

    def test_the_english_lines_show_whole_at_every_scale(self):
        self.start_gateway()
        for scale in [1, 1.5, 2]:
            with self.subTest(scale=scale):
                app = self.start_oskaren(name=f"oskaren-en-x{scale}", scale=scale,
                                         locale={"LANG": "en_US.UTF-8"})
                try:
                    window = app.window
                    for button, control_id, text in [
                            (IDC_CONNECT, IDC_STATUS, "Connected."),
                            (IDC_SELF_TEST, IDC_SELF_TEST_RESULT, "A OK, B OK"),
                            (IDC_READ, IDC_STATUS, "Read OK.")]:
                        self.press(app, button)
                        window.wait_text(control_id, text)
                        self.assertTrue(window.shows_whole(control_id), f"{text!r} is cut")
                    self.picture(f"english-scale-{scale}")
                    self.press(app, IDC_DISCONNECT, status="Disconnected.")
                    self.close_and_expect_exit_0(app)
                finally:
                    if app.alive():
                        d.stop_group(app.process)


if __name__ == "__main__":
    unittest.main(verbosity=2)
