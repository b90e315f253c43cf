"""The X display of the Wine fixture: an Xvfb server of its own and
screenshots of its screen.
"""

from __future__ import annotations

import os
import shutil
import socket
import subprocess
from pathlib import Path

from fixture_processes import FixtureError, _kill_group, _wait_until


def convert_program() -> str:
    """ImageMagick's convert (Debian package imagemagick)."""
    return "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"


class XServer:
    """An Xvfb display on the first free number from FIRST_DISPLAY on."""

    FIRST_DISPLAY = 99
    SCREEN = "1280x1024x24"
    # -noreset: by default Xvfb resets itself whenever its last client leaves,
    # and drops a client that connects during the reset ("unable to open
    # display"). Wine's desktop process leaves a moment after the last Windows
    # program ends, so a screenshot taken then would fail now and again.
    # -s 0: no screen saver starts during a long run.
    OPTIONS = ("-nolisten", "tcp", "-noreset", "-s", "0")

    def __init__(self, log_path: Path):
        self._log_path = log_path
        self.number: int | None = None
        self.proc: subprocess.Popen | None = None

    @property
    def display(self) -> str:
        return f":{self.number}"

    @staticmethod
    def _taken(number: int) -> bool:
        return (os.path.exists(f"/tmp/.X{number}-lock")
                or os.path.exists(f"/tmp/.X11-unix/X{number}"))

    @staticmethod
    def _lock_owner(number: int) -> int | None:
        """PID written in the display's lock file (the server holding the number)."""
        try:
            return int(Path(f"/tmp/.X{number}-lock").read_text().strip())
        except (OSError, ValueError):
            return None

    @staticmethod
    def _accepts(number: int) -> bool:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(f"/tmp/.X11-unix/X{number}")
                return True
            except OSError:
                return False

    def _serves(self, number: int, pid: int) -> bool:
        """True once server PID holds the number's lock and its socket accepts.

        The socket alone does not tell whose server answers: when another run
        starts an Xvfb on the same number at the same moment, the loser still
        runs for a while and the winner's socket accepts already.
        """
        return self._lock_owner(number) == pid and self._accepts(number)

    def start(self, timeout: float = 20.0) -> None:
        if shutil.which("Xvfb") is None:
            raise FixtureError("Xvfb is missing (Debian package xvfb)")
        for number in range(self.FIRST_DISPLAY, self.FIRST_DISPLAY + 100):
            if self._taken(number):
                continue
            log = open(self._log_path, "ab")
            proc = subprocess.Popen(
                ["Xvfb", f":{number}", *self.OPTIONS, "-screen", "0", self.SCREEN],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
            log.close()
            ready = _wait_until(
                lambda: proc.poll() is not None or self._serves(number, proc.pid), timeout)
            if ready and proc.poll() is None:
                self.number, self.proc = number, proc
                return
            _kill_group(proc, grace=0)  # another server has this number: try the next
        raise FixtureError(f"could not start Xvfb; see {self._log_path}")

    def screenshot(self, path: str | os.PathLike) -> Path:
        """Writes the whole screen to PATH (a PNG, or any type convert knows)."""
        path = Path(path)
        xwd = subprocess.Popen(["xwd", "-root", "-silent", "-display", self.display],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        converted = subprocess.run([convert_program(), "xwd:-", str(path)], stdin=xwd.stdout,
                                   capture_output=True, timeout=120)
        xwd.stdout.close()
        xwd_err = xwd.stderr.read()
        xwd.wait(timeout=30)
        if xwd.returncode != 0 or converted.returncode != 0 or not path.exists():
            raise FixtureError(f"screenshot failed: xwd {xwd.returncode} {xwd_err!r}, "
                               f"convert {converted.returncode} {converted.stderr!r}")
        return path

    def stop(self) -> None:
        if self.proc:
            _kill_group(self.proc)
