"""A real screen reader on a test's desktop: Orca, speaking through speech-dispatcher, whose
generic output module writes each text it would say as a line of a file instead of sounding
it. No sound device is needed: the module's audio goes to libao's null driver. Orca and
speech-dispatcher run with a home, configuration, data, cache and runtime folder of their own
in the test's temporary folder, so that neither reads nor changes the user's settings.

Run as a program, this file starts Orca as its own launcher does, but without the launcher's
refusal to run beside another Orca of the same user: tests of two builds may run at once."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unicodedata

import desktop as d

# Orca's first words after start-up come within seconds; a loaded machine gets ample time.
START_S = 90.0


def missing_packages():
    """The Debian packages a screen-reader test needs and the machine lacks."""
    missing = []
    if shutil.which("orca") is None:
        missing.append("orca")
    if shutil.which("speech-dispatcher") is None or \
            not os.access("/usr/lib/speech-dispatcher-modules/sd_generic", os.X_OK):
        missing.append("speech-dispatcher")
    return missing


def comparable(text):
    """Text as said: the synthesiser's side turns full-width punctuation into ASCII, and splits
    and joins at will, so the forms are folded and every blank dropped."""
    return re.sub(r"\s+", "", unicodedata.normalize("NFKC", text))


class ScreenReader:
    """Orca and its speech server; what Orca said so far is in spoken()."""

    def __init__(self, desktop, bus, processes, workdir, artefacts):
        # A folder of its own: each test of a class starts a screen reader in the same workdir.
        home = tempfile.mkdtemp(prefix="screen-reader-", dir=workdir)
        folders = {name: os.path.join(home, name) for name in ("config", "data", "cache", "run")}
        for folder in folders.values():
            os.makedirs(folder, mode=0o700, exist_ok=True)
        self.speech_file = os.path.join(artefacts, "spoken.txt")
        if not re.fullmatch(r"[\w./-]+", self.speech_file):
            raise d.E2eError(f"a speech file path unfit for a shell command: {self.speech_file}")
        open(self.speech_file, "w").close()
        speechd_dir = os.path.join(folders["config"], "speech-dispatcher")
        os.makedirs(os.path.join(speechd_dir, "modules"))
        with open(os.path.join(speechd_dir, "speechd.conf"), "w") as conf:
            conf.write('AddModule "to-file" "sd_generic" "to-file.conf"\n'
                       'DefaultModule to-file\n'
                       'AudioOutputMethod "libao"\n'
                       f'LogDir "{artefacts}"\n')
        with open(os.path.join(speechd_dir, "modules", "to-file.conf"), "w") as conf:
            # The module hands the text in $DATA, quoted for the shell.
            conf.write(f'GenericExecuteSynth "printf \'%s\\\\n\' \'$DATA\' >> {self.speech_file}"\n'
                       'GenericLanguage "en" "en" "utf-8"\n'
                       'GenericLanguage "zh" "zh" "utf-8"\n'
                       'AddVoice "en" "MALE1" "file"\n')
        with open(os.path.join(home, ".libao"), "w") as conf:
            conf.write("default_driver=null\n")
        socket = os.path.join(folders["run"], "speechd.sock")
        env = desktop.env(**bus.env_for_apps)
        env.pop("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", None)
        env.update(HOME=home, XDG_CONFIG_HOME=folders["config"], XDG_DATA_HOME=folders["data"],
                   XDG_CACHE_HOME=folders["cache"], XDG_RUNTIME_DIR=folders["run"],
                   SPEECHD_ADDRESS="unix_socket:" + socket)
        with open(os.path.join(artefacts, "speech-dispatcher.out"), "w") as log:
            # Its own server on its own socket, never shut down for want of clients mid-test.
            self._speechd = processes.start(
                ["speech-dispatcher", "--run-single", "--timeout", "0",
                 "--communication-method", "unix_socket", "--socket-path", socket,
                 "--config-dir", speechd_dir, "--pid-file", os.path.join(home, "speechd.pid")],
                env=env, stdout=log, stderr=subprocess.STDOUT)
        d.wait_until("speech-dispatcher listening", lambda: self._alive(self._speechd,
                                                                           "speech-dispatcher")
                     and os.path.exists(socket))
        # Orca notes there each event it takes and each thing it does.
        self._debug_file = os.path.join(artefacts, "orca-debug.txt")
        with open(os.path.join(artefacts, "orca.out"), "w") as log:
            self._orca = processes.start(
                [self._orca_python(), os.path.abspath(__file__),
                 os.path.join(home, "orca-settings"), self._debug_file],
                env=env, stdout=log, stderr=subprocess.STDOUT)
        # Orca says that it is on once it listens and its speech works.
        d.wait_until("Orca's first words", lambda: self._alive(self._orca, "Orca")
                     and self.spoken(), timeout=START_S)

    @staticmethod
    def _orca_python():
        """The interpreter Orca is installed for, from its launcher's first line."""
        with open(shutil.which("orca")) as launcher:
            first = launcher.readline()
        return first[2:].strip().split()[0] if first.startswith("#!") else "/usr/bin/python3"

    @staticmethod
    def _alive(process, name):
        if process.poll() is not None:
            raise d.E2eError(f"{name} ended with {process.returncode}")
        return True

    def spoken(self):
        """Every line said so far."""
        with open(self.speech_file, encoding="utf-8", errors="replace") as said:
            return said.read().splitlines()

    def times_said(self, text):
        """How often text was said, wherever the speech split it."""
        return comparable("".join(self.spoken())).count(comparable(text))

    def wait_quiet(self, quiet_s=1.0, timeout=d.WAIT_S):
        """Waits until Orca has taken every event sent so far, as a person who listens to the end
        before the next key: Orca writes nothing to its log for a while."""
        last = [os.path.getsize(self._debug_file), time.monotonic()]

        def quiet():
            size = os.path.getsize(self._debug_file)
            if size != last[0]:
                last[:] = [size, time.monotonic()]
            return time.monotonic() - last[1] >= quiet_s

        d.wait_until("Orca done with what it was told", quiet, timeout)

    def wait_said(self, text, timeout=d.WAIT_S):
        d.wait_until(f"Orca saying {text!r}", lambda: self.times_said(text) > 0, timeout)


def run_orca(settings_dir, debug_file):
    """Orca's own start-up, as its launcher runs it."""
    from orca import debug
    debug.debugLevel = debug.LEVEL_INFO
    debug.debugFile = open(debug_file, "w")
    from orca import orca
    manager = orca.getSettingsManager()
    manager.activate(settings_dir, {})
    sys.path.insert(0, manager.getPrefsDir())
    return orca.main()


if __name__ == "__main__":
    sys.exit(run_orca(*sys.argv[1:]))
