"""The same session against a faulty gateway, each fault with a fresh gateway process: the
window stays usable, reports each outcome as its handlers do and never shows success for a
failure."""

import os
import re
import unittest
from dataclasses import dataclass, field

import desktop as d
from e2e_case import *  # noqa: F403 (identifiers and texts of the window)
from e2e_case import E2eCase


@dataclass
class Fault:
    name: str
    options: list
    # What the window shows after each button; by default what a sound gateway makes it show.
    connect: str = CONNECT_OK
    read: str = READ_OK
    write: str = WRITE_OK
    self_test: str = BOTH_CHANNELS_OK
    # What reached the gateway. A probe without acknowledgement leaves the link closed, so
    # the later buttons send nothing.
    exchanges: list = field(default_factory=lambda: ["probe", "read", "write", "self-test"])
    probe_reply: bytes = b"\xAA"
    written: bytes = None
    write_reply: bytes = b"\xAA"


FAILED_PROBE = dict(read=READ_FAILED, write=WRITE_FAILED, self_test=NO_STATUS,
                    exchanges=["probe"])

FAULTS = [
    Fault("silent", ["--silent"], CONNECT_FAILED, probe_reply=None, **FAILED_PROBE),
    # Longer than the longest wait of any exchange (500 ms).
    Fault("slow reply", ["--delay", "700"], CONNECT_FAILED, **FAILED_PROBE),
    Fault("wrong acknowledgement", ["--wrong-ack"], CONNECT_FAILED, probe_reply=b"\x55",
          **FAILED_PROBE),
    Fault("acknowledgement twice", ["--ack", "AA,AA"], CONNECT_FAILED,
          probe_reply=b"\xAA\xAA", **FAILED_PROBE),
    # Nothing of a failed read reaches the form: the write sends the window's initial values.
    Fault("short read reply", ["--read-length", "39"], read=READ_FAILED, written=INITIAL_BLOCK),
    # More than the block is no block, and its rest must not spoil the self-test after it.
    Fault("over-long read reply", ["--read-length", "45"], read=READ_FAILED,
          written=INITIAL_BLOCK),
    Fault("channel B fault", ["--self-test", "AA,00"], self_test="通道A正常，通道B故障"),
    # Connected first, then one command meets its fault while the others are answered.
    # The block comes after the read's 100 ms wait and is dropped by the settle after it.
    Fault("slow read", ["--delay", "250", "--faults-on", "read"], read=READ_FAILED,
          written=INITIAL_BLOCK),
    Fault("silent write", ["--silent", "--faults-on", "write"], write=WRITE_FAILED,
          written=GATEWAY_BLOCK_WRITTEN_BACK, write_reply=None),
    Fault("wrong acknowledgement of the write", ["--wrong-ack", "--faults-on", "write"],
          write=WRITE_FAILED, written=GATEWAY_BLOCK_WRITTEN_BACK, write_reply=b"\x55"),
    Fault("silent self-test", ["--silent", "--faults-on", "self-test"], self_test=NO_STATUS),
]


class GatewayFaultTest(E2eCase):

    def test_each_fault_reported_and_the_window_usable_after(self):
        for fault in FAULTS:
            with self.subTest(fault.name):
                self.with_own_processes(fault.name, self.run_session, fault)

    def with_own_processes(self, name, session, *args):
        """Each fault starts from nothing: its own gateway and program, ended afterwards."""
        outer_processes, outer_artefacts = self.processes, self.artefacts
        self.processes = d.Processes()
        self.artefacts = os.path.join(outer_artefacts, name.replace(" ", "-"))
        os.makedirs(self.artefacts, exist_ok=True)
        try:
            session(*args)
        finally:
            self.picture("at-the-end")
            self.processes.stop_all()
            self.processes, self.artefacts = outer_processes, outer_artefacts

    def run_session(self, fault):
        gateway = self.start_gateway(*fault.options)
        app = self.start_oskaren()
        window = app.window

        self.press(app, IDC_CONNECT, status=fault.connect)
        self.assertEqual(window.enabled(IDC_CONNECT), fault.connect != CONNECT_OK)
        self.press(app, IDC_READ, status=fault.read)
        expected_versions = (GATEWAY_FIRMWARE, GATEWAY_HARDWARE) if fault.read == READ_OK \
            else ("", "")
        self.assertEqual((window.text(IDC_FW_VERSION), window.text(IDC_HW_VERSION)),
                         expected_versions)
        if fault.read != READ_OK:
            self.assertEqual(window.text(IDC_BAUD_A), "1000Kbps", "a failed read fills nothing")
        if "read" in fault.exchanges:
            # A late reply is in before the next button, as when a person takes a moment.
            gateway.wait_for_exchanges(2)
        self.press(app, IDC_WRITE, status=fault.write)
        self.press(app, IDC_SELF_TEST, self_test=fault.self_test)
        self.assertEqual(window.text(IDC_STATUS), fault.write, "the self-test leaves the status")
        self.picture("after-the-exchanges")

        # Still answering: the next button does what it says.
        self.press(app, IDC_DISCONNECT, status=DISCONNECTED)
        self.assertTrue(window.enabled(IDC_CONNECT))

        gateway.wait_for_exchanges(len(fault.exchanges))
        self.assertExchanges(gateway, fault.exchanges)
        self.assertEqual(gateway.logged()[0][1:], (b"\xF1", fault.probe_reply))
        if fault.written is not None:
            self.assertEqual(gateway.logged()[2][1].hex(" "), fault.written.hex(" "))
        if "write" in fault.exchanges:
            self.assertEqual(gateway.logged()[2][2], fault.write_reply)
        self.close_and_expect_exit_0(app)

    def test_gateway_killed_while_connected_then_plugged_in_again(self):
        gateway = self.start_gateway(name="gateway-killed")
        app = self.start_oskaren()
        window = app.window
        self.press(app, IDC_CONNECT, status=CONNECT_OK)
        self.press(app, IDC_READ, status=READ_OK)

        gateway.kill()
        self.press(app, IDC_READ, status=READ_FAILED)
        self.press(app, IDC_WRITE, status=WRITE_FAILED)
        self.press(app, IDC_SELF_TEST, self_test=NO_STATUS)
        self.assertEqual(window.text(IDC_FW_VERSION), GATEWAY_FIRMWARE,
                         "a failed read keeps what the last good one showed")
        self.picture("unplugged")
        self.assertExchanges(gateway, ["probe", "read"])

        self.press(app, IDC_DISCONNECT, status=DISCONNECTED)
        replugged = self.start_gateway(name="gateway-replugged")
        self.press(app, IDC_CONNECT, status=CONNECT_OK)
        self.press(app, IDC_SELF_TEST, self_test=BOTH_CHANNELS_OK)
        self.press(app, IDC_WRITE, status=WRITE_OK)
        self.assertExchanges(replugged, ["probe", "self-test", "write"])
        self.close_and_expect_exit_0(app)

    def test_a_double_click_on_write_against_a_slow_gateway_writes_once(self):
        """The second click comes while the first write waits in vain for its late reply: it
        is dropped, and the late acknowledgement never passes for a second write's."""
        # Not slow-write-gateway.log: the harness writes the gateway's output there, and two
        # writers of one file overwrite each other's lines.
        log_file = os.path.join(self.artefacts, "slow-write-exchanges.log")
        gateway = self.start_gateway("--delay", "700", "--faults-on", "write", "--log",
                                     log_file, name="slow-write-gateway")
        app = self.start_oskaren()
        self.press(app, IDC_CONNECT, status=CONNECT_OK)

        x, y = app.window.centre(IDC_WRITE)
        self.desktop.xdotool("mousemove", x, y)
        d.wait_until(f"the pointer at {x},{y}", lambda: re.match(
            rf"x:{x} y:{y} ", self.desktop.xdotool("getmouselocation")))
        self.desktop.xdotool("click", "--repeat", 2, "--delay", 150, 1)
        app.window.wait_text(IDC_STATUS, WRITE_FAILED)
        # The gateway answers one request at a time, so a second write would come before this.
        self.press(app, IDC_SELF_TEST, self_test=BOTH_CHANNELS_OK)
        self.assertEqual(app.window.text(IDC_STATUS), WRITE_FAILED)
        self.picture("after-the-double-click")

        gateway.wait_for_exchanges(3)
        with open(log_file) as log:
            kinds = [match.group(1) for match in map(d.Gateway.LINE.match, log.read().splitlines())
                     if match]
        self.assertEqual(kinds, ["probe", "write", "self-test"], "what the gateway logged")
        self.close_and_expect_exit_0(app)


if __name__ == "__main__":
    unittest.main(verbosity=2)
