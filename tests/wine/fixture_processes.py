"""Processes for the Wine fixture: the outcome of a Windows program, the
transcript a failing test shows, device programs on a pty, Windows programs
in the background, and helpers to find, wait for and end processes.
"""

from __future__ import annotations

import os
import re
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Sequence

PTY_LINE = re.compile(r"^PTY (/dev/pts/\d+)$")
OUTPUT_LIMIT = 16000  # characters of one stream kept in the transcript


class FixtureError(RuntimeError):
    """The fixture could not set up what a test asked for."""


# ---------------------------------------------------------------------------
# Results of Windows programs
# ---------------------------------------------------------------------------


def decode_output(data: bytes) -> str:
    """UTF-8 text of a program's output, with Windows line ends made Unix ones."""
    return data.decode("utf-8", errors="replace").replace("\r\n", "\n")


class WineResult(subprocess.CompletedProcess):
    """Outcome of one program run under Wine.

    `stdout`/`stderr` are the raw bytes; `stdout_text`/`stderr_text` the
    decoded text. A run that hit its timeout was killed: `timed_out` is true
    and `returncode` is -SIGKILL.
    """

    def __init__(self, args, returncode, stdout: bytes, stderr: bytes, timed_out=False,
                 seconds=0.0, pid=None):
        super().__init__(args, returncode, stdout, stderr)
        self.pid = pid
        self.timed_out = timed_out
        self.seconds = seconds
        self.stdout_text = decode_output(stdout)
        self.stderr_text = decode_output(stderr)

    @property
    def ok(self) -> bool:
        return self.returncode == 0 and not self.timed_out

    def describe(self) -> str:
        status = "timed out (killed)" if self.timed_out else f"exit code {self.returncode}"
        return (f"$ {' '.join(str(a) for a in self.args)}\n  -> {status} after "
                f"{self.seconds:.1f} s\n"
                f"{_labelled('stdout', self.stdout_text)}{_labelled('stderr', self.stderr_text)}")

    def assert_ok(self, what: str = "") -> "WineResult":
        if not self.ok:
            raise AssertionError(f"{what or 'program'} failed\n{self.describe()}")
        return self


def _labelled(label: str, text: str) -> str:
    if not text:
        return ""
    if len(text) > OUTPUT_LIMIT:
        cut = len(text) - OUTPUT_LIMIT
        text = f"[... {cut} characters cut ...]\n" + text[-OUTPUT_LIMIT:]
    return f"  --- {label} ---\n" + "".join(f"  | {line}\n" for line in text.splitlines())


# ---------------------------------------------------------------------------
# What a test did, shown when it fails
# ---------------------------------------------------------------------------


class Transcript:
    """Notes about the programs a test ran; the runner prints them on failure."""

    def __init__(self):
        self._lock = threading.Lock()
        self._entries: list[str] = []

    def begin(self) -> None:
        with self._lock:
            self._entries = []

    def add(self, text: str) -> None:
        with self._lock:
            self._entries.append(text.rstrip("\n"))

    def text(self) -> str:
        with self._lock:
            return "\n".join(self._entries)


transcript = Transcript()


# ---------------------------------------------------------------------------
# Processes
# ---------------------------------------------------------------------------


def pid_alive(pid: int) -> bool:
    """True while the process exists and is not a zombie."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            state = stat.read().rsplit(b")", 1)[1].split()[0]
    except (OSError, IndexError):
        return False
    return state not in (b"Z", b"X")


def processes_with_env(name: str, value: str) -> list[int]:
    """PIDs of live processes whose environment has NAME=VALUE."""
    wanted = f"{name}={value}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as environ:
                variables = environ.read().split(b"\0")
        except OSError:
            continue
        if wanted in variables and pid_alive(int(entry)):
            found.append(int(entry))
    return found


def locale_installed(name: str) -> bool:
    """True when the C library has locale NAME (as `locale -a` lists it)."""
    def normal(text: str) -> str:
        return text.lower().replace("utf-8", "utf8")
    if normal(name) in ("c", "posix", "c.utf8"):
        return True
    try:
        listed = subprocess.run(["locale", "-a"], capture_output=True, text=True,
                                timeout=30).stdout.split()
    except (OSError, subprocess.TimeoutExpired):
        return True  # cannot tell: let Wine try
    return normal(name) in {normal(entry) for entry in listed}


def _kill_group(proc: subprocess.Popen, grace: float = 3.0) -> None:
    """Ends a process started in its own session, and everything in its group."""
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except OSError:
            pass
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass


def _wait_until(condition, timeout: float, interval: float = 0.05) -> bool:
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(interval)


class Device:
    """A Linux device program on a pty; its first output line names the pty.

    Whatever it prints after that line is collected by a thread, so its pipe
    never fills.
    """

    def __init__(self, argv: Sequence[str], name: str, stderr_path: Path,
                 start_timeout: float = 15.0, env: dict | None = None):
        self.name = name
        self.argv = [str(a) for a in argv]
        self.pty: str | None = None
        self._stderr_path = stderr_path
        self._chunks: list[bytes] = []
        self._lock = threading.Lock()
        self._first_line: list[bytes] = []
        self._have_first_line = threading.Event()
        self._stderr_file = open(stderr_path, "wb")
        try:
            # stdin stays open so that tests can type commands to the device.
            self.proc = subprocess.Popen(self.argv, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=self._stderr_file,
                                         start_new_session=True, env=env)
        except OSError as error:
            self._stderr_file.close()
            raise FixtureError(f"device {name}: cannot start {self.argv[0]}: {error}") from error
        self._reader = threading.Thread(target=self._read, name=f"device-{name}", daemon=True)
        self._reader.start()
        self._await_pty(start_timeout)

    def command(self, line: str) -> None:
        """Writes one line to the device program's standard input."""
        if self.proc.stdin is None or self.proc.poll() is not None:
            raise FixtureError(f"device {self.name} is not running")
        self.proc.stdin.write(line.encode("utf-8") + b"\n")
        self.proc.stdin.flush()

    def _read(self) -> None:
        stream = self.proc.stdout
        first = stream.readline()
        self._first_line.append(first)
        self._have_first_line.set()
        while True:
            chunk = stream.read1(65536)
            if not chunk:
                break
            with self._lock:
                self._chunks.append(chunk)

    def _await_pty(self, timeout: float) -> None:
        if not self._have_first_line.wait(timeout):
            self.stop()
            raise FixtureError(f"device {self.name}: no PTY line within {timeout:.0f} s"
                               f"\n{self.describe()}")
        line = self._first_line[0].decode("utf-8", errors="replace").rstrip("\r\n")
        match = PTY_LINE.match(line)
        if not match:
            self.stop()
            raise FixtureError(f"device {self.name}: first line was {line!r}, "
                               f"expected 'PTY /dev/pts/N'\n{self.describe()}")
        self.pty = match.group(1)

    @property
    def pid(self) -> int:
        return self.proc.pid

    def running(self) -> bool:
        return self.proc.poll() is None

    def output(self) -> str:
        """What the program printed after its PTY line, so far."""
        with self._lock:
            data = b"".join(self._chunks)
        return data.decode("utf-8", errors="replace")

    def errors(self) -> str:
        try:
            return self._stderr_path.read_text(encoding="utf-8", errors="replace")
        except OSError:
            return ""

    def wait_for_output(self, text: str, timeout: float = 30.0) -> bool:
        """Waits until the output contains TEXT; False when it did not in time."""
        return _wait_until(lambda: text in self.output(), timeout)

    def describe(self) -> str:
        state = "running" if self.running() else f"exit code {self.proc.returncode}"
        return (f"device {self.name} ({' '.join(self.argv)}), pty {self.pty}, {state}\n"
                f"{_labelled('output', self.output())}{_labelled('stderr', self.errors())}")

    def stop(self) -> None:
        """Ends the program (SIGTERM, then SIGKILL) and notes its output."""
        was_running = self.running()
        _kill_group(self.proc)
        self._reader.join(timeout=5)
        if not self._stderr_file.closed:
            self._stderr_file.close()
        if self.proc.stdout and not self._reader.is_alive():
            self.proc.stdout.close()
        if self.proc.stdin:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
        if was_running or self.pty:
            transcript.add(self.describe())


class WineProcess:
    """A Windows program running in the background under Wine."""

    def __init__(self, proc: subprocess.Popen, args: list[str], stdout_path: Path,
                 stderr_path: Path, started: float, on_end):
        self.proc = proc
        self.args = args
        self._stdout_path = stdout_path
        self._stderr_path = stderr_path
        self._started = started
        self._on_end = on_end
        self.result: WineResult | None = None

    @property
    def pid(self) -> int:
        return self.proc.pid

    def running(self) -> bool:
        return self.proc.poll() is None

    def output(self) -> str:
        """Its standard output so far, decoded."""
        return decode_output(self._stdout_path.read_bytes())

    def wait_for_output(self, text: str, timeout: float = 60.0) -> bool:
        """Waits until the output contains TEXT; False when it did not in time
        or the program ended without printing it."""
        def seen_or_ended():
            return text in self.output() or not self.running()
        return _wait_until(seen_or_ended, timeout) and text in self.output()

    def wait(self, timeout: float = 120.0) -> WineResult:
        """Waits for the end; past the timeout the program is killed."""
        timed_out = False
        try:
            self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            _kill_group(self.proc, grace=0)
        return self._finish(timed_out)

    def stop(self) -> WineResult:
        """Kills the program and returns what it had printed."""
        if self.result:
            return self.result
        _kill_group(self.proc, grace=0)
        return self._finish(False)

    def _finish(self, timed_out: bool) -> WineResult:
        if self.result is None:
            self.result = WineResult(["wine", *self.args], self.proc.returncode,
                                     self._stdout_path.read_bytes(),
                                     self._stderr_path.read_bytes(), timed_out,
                                     time.monotonic() - self._started, self.proc.pid)
            self._on_end(self)
            transcript.add(self.result.describe())
        return self.result
