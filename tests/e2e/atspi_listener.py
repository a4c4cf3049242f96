"""What a screen reader hears: an AT-SPI event listener, through libatspi as screen readers
use it, in a process of its own that prints one JSON line per event heard."""

import importlib.util
import json
import os
import queue
import subprocess
import sys
import threading
import time

# Debian's python3-gi and gir1.2-atspi-2.0 serve the system's interpreter, which may not be the
# one running the tests.
LISTENER_PYTHON = sys.executable if importlib.util.find_spec("gi") else "/usr/bin/python3"

# Events of the objects and windows: a change of name, of description, of text or of state.
KINDS = ["object:property-change", "object:text-changed", "object:state-changed", "window:"]


def listen():
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, GLib

    def heard(event):
        source = event.source
        try:
            line = {"type": event.type, "name": source.get_name(),
                    "role": source.get_role_name(), "detail1": event.detail1}
        except GLib.Error as error:  # the object went away meanwhile
            line = {"type": event.type, "error": str(error)}
        print(json.dumps(line, ensure_ascii=False), flush=True)

    listener = Atspi.EventListener.new(heard)
    for kind in KINDS:
        listener.register(kind)
    print(json.dumps({"type": "ready"}), flush=True)
    GLib.MainLoop().run()


class SpokenEvents:
    """The listener on the accessibility bus of one session, started before the program so that
    the program's bridge sends it every event from the start."""

    def __init__(self, processes, env, log_path):
        self.events = queue.Queue()
        self.log = open(log_path, "w")
        self.process = processes.start([LISTENER_PYTHON, os.path.abspath(__file__)], env=env,
                                       stdout=subprocess.PIPE, stderr=self.log, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        try:
            self.events.get(timeout=60)
        except queue.Empty:
            raise AssertionError(f"the AT-SPI listener did not start (python3-gi and "
                                 f"gir1.2-atspi-2.0 installed?); see {log_path}") from None

    def _read(self):
        with self.log:
            for line in self.process.stdout:
                self.log.write(line)
                self.log.flush()
                self.events.put(json.loads(line))
        self.process.stdout.close()

    def wait_for(self, matches, what, timeout=60):
        """The first event for which matches is true, discarding those before it."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"the AT-SPI listener heard no {what}")
            try:
                event = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if matches(event):
                return event

    def drain(self):
        """Every event heard so far."""
        heard = []
        while True:
            try:
                heard.append(self.events.get_nowait())
            except queue.Empty:
                return heard


if __name__ == "__main__":
    listen()
