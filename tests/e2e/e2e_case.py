"""The test case every end-to-end test builds on: one desktop per test class, fresh processes
per test, and the pictures and logs of each test kept as artefacts."""

import os
import shutil
import sys
import tempfile
import unittest

import desktop as d

# Control identifiers of the main window.
IDC_CONNECT = 1000
IDC_DEFAULTS = 1001
IDC_READ = 1002
IDC_WRITE = 1003
IDC_BAUD_A = 1004
IDC_COM_PORT = 1005
IDC_SELF_TEST = 1006
IDC_NO_FILTER_A = 1007
IDC_DIRECTION = 1008
IDC_BTR0_A = 1009
IDC_BTR1_A = 1011
IDC_FILTER_MODE_A = 1012
IDC_BTR0_B = 1013
IDC_BTR1_B = 1014
IDC_FRAME_A = 1015
IDC_CODE_A = 1016
IDC_MASK_A = 1017
IDC_NO_FILTER_B = 1018
IDC_HW_VERSION = 1019
IDC_FW_VERSION = 1020
IDC_CODE_B = 1021
IDC_MASK_B = 1022
IDC_BAUD_B = 1023
IDC_FILTER_MODE_B = 1024
IDC_SELF_TEST_RESULT = 1025
IDC_DISCONNECT = 1026
IDC_STATUS = 1027
IDC_FRAME_B = 1028
IDC_CODE1_B = 1032
IDC_CODE2_B = 1036
IDC_MASK1_B = 1037
IDC_MASK2_B = 1038

CONNECT_OK = "连接成功！"
CONNECT_FAILED = "连接失败！"
DISCONNECTED = "串口已断开！"
READ_OK = "读取成功！"
READ_FAILED = "读取失败！"
WRITE_OK = "写入成功！"
WRITE_FAILED = "写入失败！"
BOTH_CHANNELS_OK = "通道A正常，通道B正常"
NO_STATUS = "状态未返回"
BOX_PORT_OPEN_FAILED = "串口打开失败！"
BOX_BAD_INPUT = "输入格式错误！"

# What the virtual gateway holds before anything is written to it.
GATEWAY_FIRMWARE = "0102"
GATEWAY_HARDWARE = "0A0B"
# Its block written back unchanged after a read: A 500 kbit/s standard frames, B 250 kbit/s
# extended frames, both receiving everything; versions are never sent.
GATEWAY_BLOCK_WRITTEN_BACK = bytes.fromhex(
    "A0 00 00 0C 00 1C 00 00 00 00 00 01 FF FF FF FF 01 0A 01 1C 01 00 00 00 00 01 FF FF FF FF"
    " 01 00 00 00 00 00 00 00 00 00")
# The window's own initial values as a block.
INITIAL_BLOCK = bytes.fromhex(
    "A0 00 00 0F 00 14 00 00 00 00 00 01 FF FF FF FF 01 0F 00 14 00 00 00 00 00 01 FF FF FF FF"
    " 01 00 00 00 00 00 00 00 00 00")


def needed_tools():
    return ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "busctl", "dbus-daemon",
            "setpriv", "/usr/libexec/at-spi-bus-launcher"]


class E2eCase(unittest.TestCase):
    oskaren_exe = os.environ.get("OSKAREN_EXE", "")
    gateway_exe = os.environ.get("OSKAREN_GATEWAY_EXE", "")
    facts_exe = os.environ.get("OSKAREN_WINDOW_FACTS_EXE", "")
    artefact_root = os.environ.get("OSKAREN_E2E_ARTEFACTS", "")

    @classmethod
    def setUpClass(cls):
        missing = [tool for tool in needed_tools() if shutil.which(tool) is None]
        if missing:
            raise d.E2eError("missing tools for the end-to-end tests: " + ", ".join(missing))
        for exe in (cls.oskaren_exe, cls.gateway_exe, cls.facts_exe):
            if not os.access(exe, os.X_OK):
                raise d.E2eError(f"not an executable: {exe!r}")
        if not cls.artefact_root:
            # Run by hand: a folder of this run's own, so that two runs cannot mix their files.
            cls.artefact_root = tempfile.mkdtemp(prefix="oskaren-e2e-artefacts-")
            print(f"artefacts in {cls.artefact_root}", file=sys.stderr)
        cls.class_processes = d.Processes()
        cls.workdir = tempfile.mkdtemp(prefix="oskaren-e2e-")
        cls.class_artefacts = os.path.join(cls.artefact_root, cls.__name__)
        shutil.rmtree(cls.class_artefacts, ignore_errors=True)
        os.makedirs(cls.class_artefacts)
        try:
            cls.desktop = d.Desktop(cls.workdir, cls.class_processes, cls.class_artefacts)
            cls.bus = d.AccessibilityBus(cls.desktop, cls.class_processes)
        except BaseException:
            cls.class_processes.stop_all()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.class_processes.stop_all()
        shutil.rmtree(cls.workdir, ignore_errors=True)
        shutil.rmtree(cls.bus.home, ignore_errors=True)

    def setUp(self):
        self.processes = d.Processes()
        self.addCleanup(self.processes.stop_all)
        self.artefacts = os.path.join(self.class_artefacts, self._testMethodName)
        os.makedirs(self.artefacts, exist_ok=True)
        self.addCleanup(self.picture, "at-the-end")
        # The runtime folder is this class's own, so only an earlier test of it can have left
        # a gateway publishing there.
        runtime = d.default_runtime_dir(os.geteuid(), self.session_env())
        self.assertFalse(self._com1_published(),
                         f"COM1 is still published in {runtime} by an earlier test's gateway")

    def _com1_published(self):
        return any(p["number"] == 1 and p["virtual"] for p in self.facts().data["ports"])

    # ---- starting the real programs

    def session_env(self, bus=None):
        """What the programs of the user of bus (default: ours) find in their session, the
        runtime folder that the program and the gateway share included."""
        return self.desktop.env(**(bus or self.bus).env_for_apps)

    def start_gateway(self, *args, name="gateway", runtime_dir=None, bus=None):
        """The gateway in the session of the user of bus, running as that user."""
        bus = bus or self.bus
        return d.Gateway(self.gateway_exe, self.processes, self.artefacts, args, name,
                         runtime_dir, self.session_env(bus), bus.uid)

    def start_oskaren(self, name="oskaren", bus=None, uid=None, scale=1, locale=None,
                      accessibility_forced=True):
        app = d.Oskaren(self.oskaren_exe, self.desktop, bus or self.bus, self.facts(bus),
                        self.processes, self.artefacts, name, uid, scale, locale,
                        accessibility_forced)
        self.addCleanup(self._end_if_running, app)
        return app

    def facts(self, bus=None):
        bus = bus or self.bus
        return d.Facts(self.facts_exe, bus.uid, self.session_env(bus))

    def _end_if_running(self, app):
        if app.alive():
            d.stop_group(app.process)

    def picture(self, name):
        self.desktop.screenshot(name, self.artefacts)

    # ---- what a person does, with what the window must answer

    def press(self, app, button, status=None, self_test=None):
        """Clicks a button and waits for the status line or the self-test line."""
        app.window.click(button)
        if status is not None:
            app.window.wait_text(IDC_STATUS, status)
        if self_test is not None:
            app.window.wait_text(IDC_SELF_TEST_RESULT, self_test)

    def expect_boxes(self, app, count, text):
        """Closes count message boxes one by one, each with its OK button; checks each first
        line and returns the whole texts."""
        texts = []
        for index in range(count):
            shown, (label, point), windows = app.wait_message_box()
            with open(os.path.join(self.artefacts, "message-boxes.txt"), "a") as record:
                record.write(f"{app.name}: {shown!r}\n")
            self.assertEqual(shown.split("\n")[0], text, f"message box {index + 1}")
            self.assertEqual(label, "确定")
            self.assertEqual(windows, 1, "one message box window at a time")
            if index == 0:
                self.picture("message-box")
            app.close_message_box(point)
            texts.append(shown)
        return texts

    def close_and_expect_exit_0(self, app):
        self.assertEqual(app.close_by_close_box(), 0, f"{app.name}'s exit status")

    def assertExchanges(self, gateway, kinds):
        self.assertEqual([kind for kind, _, _ in gateway.logged()], kinds,
                         f"what reached {gateway.name}")
