"""A desktop for end-to-end tests: Xvfb with a window manager, the accessibility bus, the real
oskaren and oskaren-virtual-gateway processes, and the person at the keyboard (xdotool).

What the window shows is read through the accessibility tree (AT-SPI over D-Bus, queried with
busctl): it reports every control's text, state and on-screen rectangle without touching the
focus or the clipboard, disabled fields and message boxes included. Controls are told apart by
their rectangles, which the dialog template fixes (the window_facts helper prints it).
Mouse and keys go in through the X server as a person's would.
"""

import json
import os
import pwd
import re
import shutil
import signal
import stat
import subprocess
import tempfile
import threading
import time

WAIT_S = 20.0  # generous bound for anything to appear on screen
POLL_S = 0.05

NOBODY = 65534

# AT-SPI state bits (index into the two 32-bit words of GetState).
STATE_ENABLED = 8
STATE_FOCUSED = 12
STATE_SHOWING = 25

ACCESSIBLE = "org.a11y.atspi.Accessible"


class E2eError(AssertionError):
    pass


def wait_until(what, probe, timeout=WAIT_S):
    """Polls probe() until it returns something truthy; fails saying what did not happen."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = probe()
        if last:
            return last
        if time.monotonic() > deadline:
            raise E2eError(f"{what} did not happen within {timeout:.0f} s")
        time.sleep(POLL_S)


def as_user(uid):
    """Command prefix that runs a program as uid (same number as group, no other groups)."""
    if uid is None:
        return []
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", "--"]


def mul_div(number, numerator, denominator):
    """Win32's MulDiv, as the dialog layer maps dialog units: rounds half away from zero."""
    product = number * numerator
    half = denominator // 2
    return (product + half) // denominator if product >= 0 else -((-product + half) // denominator)


def default_runtime_dir(uid, env):
    """Where the program of user uid, run with env, looks for published virtual ports: in the
    first of $XDG_RUNTIME_DIR and /run/user/<uid> that is uid's own folder closed to everyone
    else, else in the home when only uid may write there; None when nowhere is safe."""
    def private(path):
        try:
            info = os.lstat(path)
        except OSError:
            return False
        return (os.path.isabs(path) and stat.S_ISDIR(info.st_mode) and info.st_uid == uid
                and not info.st_mode & 0o077)

    for folder in (env.get("XDG_RUNTIME_DIR", ""), f"/run/user/{uid}"):
        if private(folder):
            return os.path.join(folder, "oskaren")
    home = env.get("HOME", "")
    if not home.startswith("/"):
        home = pwd.getpwuid(uid).pw_dir
    try:
        info = os.stat(home)
    except OSError:
        return None
    if stat.S_ISDIR(info.st_mode) and info.st_uid == uid and not info.st_mode & 0o022:
        return os.path.join(home, ".oskaren")
    return None


class Processes:
    """Every process a test starts, each in its own process group, ended by its own id."""

    def __init__(self):
        self._started = []

    def start(self, args, **kwargs):
        process = subprocess.Popen(args, start_new_session=True, **kwargs)
        self._started.append(process)
        return process

    def stop_all(self):
        for process in reversed(self._started):
            stop_group(process)
        self._started.clear()


def stop_group(process, sig=signal.SIGTERM):
    if process.poll() is None:
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            pass
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait(timeout=5)
    else:
        # The leader may be gone while helpers it started live on in its group.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass


class Desktop:
    """Xvfb and openbox: a screen with a window manager, so windows have close boxes."""

    def __init__(self, workdir, processes, artefacts):
        self.workdir = workdir
        self.artefacts = artefacts
        self._processes = processes
        read_fd, write_fd = os.pipe()
        with open(os.path.join(artefacts, "xvfb.log"), "w") as log:
            # -ac: programs of other users (the permission test) may use the screen too.
            self._xvfb = processes.start(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-ac", "-noreset"],
                pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=log)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise E2eError("Xvfb did not start")
        self.display = ":" + number
        # The server's keyboard takes the keymap of whichever device typed last, and tells
        # every client so when that device changes; openbox then drops and retakes all its
        # key bindings, and a binding pressed meanwhile (Alt+F4) reaches the window instead.
        # Keys are typed with xdotool alone, so one key from it before openbox starts makes
        # that change once, with no window manager there to see it.
        self.xdotool("key", "shift")
        home = os.path.join(workdir, "wm-home")
        os.makedirs(home, exist_ok=True)
        # A private home: openbox reads the system's rc.xml (close box at the right of the
        # title, Alt+F4 closes) and no user's settings.
        with open(os.path.join(artefacts, "openbox.log"), "w") as log:
            self._wm = processes.start(
                ["openbox", "--sm-disable"], env=self.env(HOME=home, XDG_CONFIG_HOME=home),
                stdout=subprocess.DEVNULL, stderr=log)
        wait_until("openbox managing the screen", lambda: "window id" in self.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

    def env(self, **extra):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XAUTHORITY",
                     "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        env.update(extra)
        return env

    def run(self, args, check=True):
        result = subprocess.run(list(args), env=self.env(),
                                capture_output=True, text=True, timeout=60)
        if check and result.returncode != 0:
            raise E2eError(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def xdotool(self, *args):
        return self.run(["xdotool"] + [str(a) for a in args])

    def click_at(self, x, y):
        # Not "mousemove --sync": it waits for a motion that never comes when the pointer is
        # already there, as on the OK button of the next box of a series.
        self.xdotool("mousemove", x, y)
        wait_until(f"the pointer at {x},{y}", lambda: re.match(
            rf"x:{x} y:{y} ", self.xdotool("getmouselocation")))
        self.xdotool("click", 1)

    def key(self, *keys):
        self.xdotool("key", "--clearmodifiers", *keys)

    def type_text(self, text):
        # A character missing from the keyboard map is typed by binding it to a spare key for
        # a moment; typed quickly, the program may see the key after the binding is undone.
        for run in re.findall(r"[\x20-\x7e]+|[^\x20-\x7e]+", text):
            delay = 8 if run.isascii() else 60
            self.xdotool("type", "--clearmodifiers", "--delay", delay, "--", run)

    def screenshot(self, name, folder=None):
        """Keeps a picture of the whole screen; a missing tool only loses the picture."""
        path = os.path.join(folder or self.artefacts, re.sub(r"[^\w.-]+", "_", name) + ".png")
        if shutil.which("import"):
            self.run(["import", "-window", "root", path], check=False)
        return path

    def _title(self, window):
        """The title bar that the window manager drew on window's frame."""
        window = hex(int(window, 0))
        frame = self._parent(window)
        client_y = None
        title = None
        for child, (w, h, x, y) in self._children(frame):
            if child == window:
                client_y = y
        for child, (w, h, x, y) in self._children(frame):
            if client_y is not None and y < client_y and 8 <= h <= 40 and w >= 100 and \
                    self._children(child):
                title = child
        if title is None:
            raise E2eError("the window manager drew no title bar")
        return title

    def title_label_width(self, window):
        """Width of the part of window's title bar where the window manager writes its
        caption: the title's widest child that is not a square button."""
        widths = [w for _, (w, h, x, y) in self._children(self._title(window))
                  if w != h and x > 0]
        if not widths:
            raise E2eError("the title bar has no caption")
        return max(widths)

    def close_box(self, window):
        """Screen centre of the close box that the window manager drew on window's frame."""
        title = self._title(window)
        # The buttons are square; unmapped ones sit at 0,0. The rightmost is the close box.
        buttons = [(x, y, w, h, child) for child, (w, h, x, y) in self._children(title)
                   if w == h and 8 <= w <= 40 and x > 0]
        if not buttons:
            raise E2eError("the title bar has no buttons")
        x, y, w, h, button = max(buttons)
        absolute = self.run(["xwininfo", "-id", button])
        ax = int(re.search(r"Absolute upper-left X:\s+(-?\d+)", absolute).group(1))
        ay = int(re.search(r"Absolute upper-left Y:\s+(-?\d+)", absolute).group(1))
        return ax + w // 2, ay + h // 2

    def _parent(self, window):
        out = self.run(["xwininfo", "-children", "-id", window])
        return re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1)

    def _children(self, window):
        out = self.run(["xwininfo", "-children", "-id", window])
        children = []
        for match in re.finditer(r"^\s+(0x[0-9a-f]+) .*?(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+",
                                 out, re.M):
            children.append((match.group(1), tuple(int(match.group(i)) for i in range(2, 6))))
        return children


class AccessibilityBus:
    """A session bus with the accessibility bus launcher, owned by one user (uid None: ours)."""

    def __init__(self, desktop, processes, uid=None):
        self.uid = uid
        self.prefix = as_user(uid)
        self.home = tempfile.mkdtemp(prefix="oskaren-e2e-a11y-")
        if uid is not None:
            os.chown(self.home, uid, uid)
        session_socket = os.path.join(self.home, "bus")
        # No DISPLAY: the launcher then leaves the screen's AT_SPI_BUS property alone, so that
        # buses of two users on one screen do not meet.
        env = desktop.env(HOME=self.home, XDG_RUNTIME_DIR=self.home)
        env.pop("DISPLAY")
        self.session = f"unix:path={session_socket}"
        processes.start(self.prefix + ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       "--address=" + self.session],
                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until("the session bus", lambda: os.path.exists(session_socket))
        env["DBUS_SESSION_BUS_ADDRESS"] = self.session
        processes.start(self.prefix + ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.address = wait_until("the accessibility bus", self._a11y_address)
        self.env_for_apps = {"HOME": self.home, "XDG_RUNTIME_DIR": self.home,
                             "DBUS_SESSION_BUS_ADDRESS": self.session,
                             "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def _a11y_address(self):
        result = subprocess.run(self.prefix + [
            "busctl", "--address=" + self.session, "--json=short", "call", "org.a11y.Bus",
            "/org/a11y/bus", "org.a11y.Bus", "GetAddress"], capture_output=True, text=True)
        if result.returncode != 0:
            return None
        return json.loads(result.stdout)["data"][0]

    def call(self, dest, path, interface, method, signature=None, *args):
        command = self.prefix + ["busctl", "--address=" + self.address, "--json=short",
                                 "--timeout=60", "call", dest, path, interface, method]
        if signature:
            command += [signature] + [str(a) for a in args]
        result = subprocess.run(command, capture_output=True, text=True, timeout=90)
        if result.returncode != 0:
            raise E2eError(f"accessibility call {method} on {path} failed: "
                           f"{result.stderr.strip()}")
        return json.loads(result.stdout)["data"]

    def prop(self, dest, path, interface, name):
        result = subprocess.run(self.prefix + [
            "busctl", "--address=" + self.address, "--json=short", "--timeout=60",
            "get-property", dest, path, interface, name], capture_output=True, text=True,
            timeout=90)
        if result.returncode != 0:
            raise E2eError(f"accessibility property {name} of {path} failed: "
                           f"{result.stderr.strip()}")
        return json.loads(result.stdout)["data"]

    def application_of(self, pid):
        """Bus name of the accessible application that process pid registered, or None."""
        apps = self.call("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                         ACCESSIBLE, "GetChildren")[0]
        for name, _ in apps:
            owner = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", name)[0]
            if owner == pid:
                return name
        return None


class Node:
    """One accessible object of an application."""

    def __init__(self, bus, dest, path):
        self.bus, self.dest, self.path = bus, dest, path

    def name(self):
        return self.bus.prop(self.dest, self.path, ACCESSIBLE, "Name")

    def role(self):
        return self.bus.call(self.dest, self.path, ACCESSIBLE, "GetRoleName")[0]

    def children(self):
        return [Node(self.bus, d, p) for d, p in
                self.bus.call(self.dest, self.path, ACCESSIBLE, "GetChildren")[0]]

    def extents(self):
        return tuple(self.bus.call(self.dest, self.path, "org.a11y.atspi.Component",
                                   "GetExtents", "u", 0)[0])

    def states(self):
        words = self.bus.call(self.dest, self.path, ACCESSIBLE, "GetState")[0]
        return {bit for bit in range(64) if words[bit // 32] & (1 << (bit % 32))}

    def character_extents(self, offset):
        return tuple(self.bus.call(self.dest, self.path, "org.a11y.atspi.Text",
                                   "GetCharacterExtents", "iu", offset, 0))

    def text(self):
        count = self.bus.prop(self.dest, self.path, "org.a11y.atspi.Text", "CharacterCount")
        return self.bus.call(self.dest, self.path, "org.a11y.atspi.Text", "GetText", "ii", 0,
                             count)[0]


class Gateway:
    """A real oskaren-virtual-gateway process; its log lines are parsed as they come."""

    LINE = re.compile(r"^(probe|self-test|read|write|ignored)\s+([0-9A-F ]*?)"
                      r"(?: \(\d+ bytes\))?(?: -> (.*))?$")

    def __init__(self, executable, processes, artefacts, args=(), name="gateway",
                 runtime_dir=None, env=None, uid=None):
        command = as_user(uid) + [executable] + list(args)
        if runtime_dir:
            command += ["--runtime-dir", runtime_dir]
        self.name = name
        self.lines = []
        self.exchanges = []
        self._lock = threading.Lock()
        self._log = open(os.path.join(artefacts, name + ".log"), "w")
        self.process = processes.start(command, env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
        threading.Thread(target=self._read, daemon=True).start()
        served = wait_until(f"{name} serving COM1", lambda: self._served())
        if served == "exited":
            raise E2eError(f"{name} could not serve: {' '.join(self.lines)}")
        self.device = served

    def _read(self):
        for line in self.process.stdout:
            line = line.rstrip("\n")
            self._log.write(line + "\n")
            self._log.flush()
            with self._lock:
                self.lines.append(line)
                match = self.LINE.match(line)
                if match:
                    kind, request, reply = match.groups()
                    self.exchanges.append((kind, bytes.fromhex(request),
                                           None if reply in (None, "(no reply)") else
                                           bytes.fromhex(reply.split(" (")[0])))
        self._log.close()
        self.process.stdout.close()

    def _served(self):
        with self._lock:
            for line in self.lines:
                match = re.match(r"Serving COM\d+ at (\S+)", line)
                if match:
                    return match.group(1)
        return "exited" if self.process.poll() is not None else None

    def logged(self):
        with self._lock:
            return list(self.exchanges)

    def wait_for_exchanges(self, count):
        return wait_until(f"{count} exchanges logged by {self.name}",
                          lambda: len(self.logged()) >= count and self.logged())

    def kill(self):
        """Pulls the plug: no withdrawal, the pseudo-terminal just goes."""
        self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=10)

    def stop(self):
        stop_group(self.process)


class Facts:
    """The main window's template and the serial ports, as the window_facts helper prints them."""

    def __init__(self, helper, uid=None, env=None):
        self.data = json.loads(subprocess.run(as_user(uid) + [helper], capture_output=True,
                                              env=env, text=True, check=True,
                                              timeout=30).stdout)
        self.controls = {c["id"]: c for c in self.data["controls"] if c["id"] != -1}

    def port_numbers(self):
        return {port["number"] for port in self.data["ports"]}


class Window:
    """The main window of one oskaren process, worked through mouse and keys."""

    def __init__(self, app, dialog):
        self.app = app
        self.desktop = app.desktop
        self.dialog = dialog
        self._nodes = {}

    # ---- finding controls

    def _map_controls(self):
        # The accessibility bus gives Qt's logical pixels, also on a scaled screen.
        ox, oy, width, height = self.dialog.extents()
        facts = self.app.facts
        base_x = round(width * 4 / facts.data["cx"])
        base_y = round(height * 8 / facts.data["cy"])
        if mul_div(facts.data["cx"], base_x, 4) != width or \
                mul_div(facts.data["cy"], base_y, 8) != height:
            raise E2eError(f"a client area of {width}x{height} fits no dialog base units")
        by_origin = {}
        for control in facts.controls.values():
            origin = (ox + mul_div(control["x"], base_x, 4), oy + mul_div(control["y"], base_y, 8))
            by_origin[origin] = control["id"]
        for node in self.dialog.children():
            x, y, w, h = node.extents()
            if w > 0 and (x, y) in by_origin:
                self._nodes[by_origin[(x, y)]] = node

    def node(self, control_id):
        """The control with that identifier; it must be shown."""
        node = self._nodes.get(control_id)
        if node is None or node.extents()[2] == 0:
            self._nodes.pop(control_id, None)
            self._map_controls()
            node = self._nodes.get(control_id)
        if node is None:
            raise E2eError(f"control {control_id} is not on screen")
        return node

    # ---- reading

    def text(self, control_id):
        """An edit field's text, or the item a list shows; names are the controls' labels."""
        return self.node(control_id).text()

    def shows_whole(self, control_id):
        """Whether every character of the control's text lies inside its rectangle."""
        node = self.node(control_id)
        x, y, w, h = node.extents()
        count = len(node.text())
        for offset in (0, count - 1):
            cx, cy, cw, ch = node.character_extents(offset)
            if cw <= 0 or cx < x or cx + cw > x + w:
                return False
        return True

    def enabled(self, control_id):
        return STATE_ENABLED in self.node(control_id).states()

    def wait_text(self, control_id, expected, timeout=WAIT_S):
        seen = []

        def probe():
            seen.append(self.text(control_id))
            return seen[-1] == expected

        try:
            wait_until(f"control {control_id} showing {expected!r}", probe, timeout)
        except E2eError as error:
            self.desktop.screenshot(f"{self.app.name}-waiting-for-{control_id}",
                                    self.app.artefacts)
            raise E2eError(f"{error}; it shows {seen[-1]!r}") from None

    # ---- acting

    def to_screen(self, x, y):
        """The screen's pixel for a point the accessibility bus gives in logical pixels."""
        return round(x * self.app.scale), round(y * self.app.scale)

    def centre(self, control_id):
        """The control's centre in screen pixels, where the mouse goes."""
        x, y, w, h = self.node(control_id).extents()
        return self.to_screen(x + w // 2, y + h // 2)

    def click(self, control_id):
        self.desktop.click_at(*self.centre(control_id))

    def focus(self, control_id):
        self.click(control_id)
        wait_until(f"control {control_id} focused",
                   lambda: STATE_FOCUSED in self.node(control_id).states())

    def replace_text(self, control_id, text):
        """Clicks into an edit field, selects all and types text over it (nothing: deletes)."""
        for _ in range(3):
            self.focus(control_id)
            self.desktop.key("ctrl+a")
            if text:
                self.desktop.type_text(text)
            else:
                self.desktop.key("BackSpace")
            try:
                # A key lost by the typing tool (see type_text) is typed again, as a person
                # would; what the program does with the text is not at stake here.
                self.wait_text(control_id, text, timeout=2)
                return
            except E2eError:
                pass
        self.wait_text(control_id, text)

    def choose_with_mouse(self, control_id, item):
        """Drops the list down with a click and clicks the item."""
        self.click(control_id)
        combo = self.node(control_id)

        def shown_item():
            for listing in combo.children():
                for entry in listing.children():
                    if entry.name() == item:
                        x, y, w, h = entry.extents()
                        if w > 0 and STATE_SHOWING in entry.states():
                            return self.to_screen(x + w // 2, y + h // 2)
            return None

        self.desktop.click_at(*wait_until(f"item {item!r} dropped down", shown_item))
        self.wait_text(control_id, item)


# What Qt reads the user's languages from.
LOCALE_VARIABLES = ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG")


class Oskaren:
    """One real oskaren process with its main window."""

    def __init__(self, executable, desktop, bus, facts, processes, artefacts, name="oskaren",
                 uid=None, scale=1, locale=None, accessibility_forced=True):
        self.desktop, self.bus, self.facts, self.name = desktop, bus, facts, name
        self.scale = scale
        env = desktop.env(**bus.env_for_apps)
        if not accessibility_forced:
            # As on a user's desktop: Qt turns its bridge on when a screen reader runs.
            env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")
        if scale != 1:
            env["QT_SCALE_FACTOR"] = str(scale)
        if locale is not None:
            # Only the locale variables given, none of the test's own.
            for variable in LOCALE_VARIABLES:
                env.pop(variable, None)
            env.update(locale)
        self.artefacts = artefacts
        self._log = open(os.path.join(artefacts, name + ".log"), "w")
        self.process = processes.start(as_user(uid) + [executable], env=env, cwd=bus.home,
                                       stdout=self._log, stderr=subprocess.STDOUT)
        self._log.close()
        try:
            self._wait_ready()
        except BaseException:
            # Not left to hold the port it may have opened for whatever the test does next.
            desktop.screenshot(f"{name}-not-ready", artefacts)
            stop_group(self.process)
            raise

    def _wait_ready(self):
        self.xid = wait_until(f"{self.name}'s window on screen", self._main_xid)
        self.app_name = wait_until(f"{self.name} in the accessibility tree",
                                   lambda: self.bus.application_of(self.process.pid))
        self.root = Node(self.bus, self.app_name, "/org/a11y/atspi/accessible/root")
        dialog = wait_until(f"{self.name}'s window in the accessibility tree",
                            lambda: self._top_level("Oskaren V1.0"))
        self.window = Window(self, dialog)
        # The window is up when its first control has the focus.
        wait_until(f"{self.name}'s window ready",
                   lambda: STATE_FOCUSED in self.window.node(1000).states())

    def _main_xid(self):
        if self.process.poll() is not None:
            raise E2eError(f"{self.name} ended with {self.process.returncode} before its window")
        out = self.desktop.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                str(self.process.pid), "--name", "^Oskaren V1.0$"], check=False)
        return out.split()[0] if out.split() else None

    def _top_level(self, name):
        for node in self.root.children():
            if node.name() == name:
                return node
        return None

    def wait_message_box(self):
        """Waits for one message box; returns its text and the point of its OK button."""
        box = wait_until(f"a message box from {self.name}",
                         lambda: self._top_level(self.app_caption()))
        xwindows = wait_until("the message box's own window", lambda: self.desktop.run(
            ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.process.pid),
             "--name", "^" + self.app_caption() + "$"], check=False).split())
        texts, ok = [], None
        pending = box.children()
        while pending:
            node = pending.pop(0)
            role = node.role()
            if role == "push button":
                x, y, w, h = node.extents()
                ok = (node.name(), self.window.to_screen(x + w // 2, y + h // 2))
            elif role == "label" and node.name():
                texts.append(node.name())
            pending.extend(node.children())
        if ok is None:
            raise E2eError("the message box has no button")
        self._open_box = box.path
        self.box_xid = xwindows[0]
        return "\n".join(texts), ok, len(xwindows)

    def app_caption(self):
        return "oskaren"

    def close_message_box(self, point):
        self.desktop.click_at(*point)
        # The next box of a series may already stand in its place.
        wait_until("the message box gone", lambda: all(
            node.path != self._open_box for node in self.root.children()))

    def move_to(self, x, y):
        """Drags the window elsewhere, as a person would to see two windows side by side."""
        before = self.window.dialog.extents()
        self.desktop.xdotool("windowmove", "--sync", self.xid, x, y)
        wait_until(f"{self.name}'s window moved",
                   lambda: self.window.dialog.extents()[:2] != before[:2])

    def alive(self):
        return self.process.poll() is None

    def close_by_close_box(self):
        self.desktop.click_at(*self.desktop.close_box(self.xid))
        try:
            return self.process.wait(timeout=WAIT_S)
        except subprocess.TimeoutExpired:
            raise E2eError(f"{self.name} did not end within {WAIT_S:.0f} s of the close box")
