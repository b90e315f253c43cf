"""Shared Wine environment for the Windows-side tests.

One `WineEnv` per test run: a fresh 32-bit prefix, an Xvfb display, helpers to
run Windows programs, to map COM ports to device programs on a pty, and to
run GoogleTest programs so that every gtest case counts as one test. Every
process it starts is recorded by PID and ended by `close()`, which also runs
at exit and on SIGTERM/SIGINT.

Test modules get the shared instance with `current()`; the runner fixes the
paths with `configure()` before the first call.
"""

from __future__ import annotations

import atexit
import dataclasses
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import xml.etree.ElementTree as ElementTree
from pathlib import Path
from typing import Iterable, Sequence

REPO = Path(__file__).resolve().parents[2]

# winemenubuilder is off so that Wine writes no menu entries or file
# associations into the user's home.
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"

PTY_LINE = re.compile(r"^PTY (/dev/pts/\d+)$")
OUTPUT_LIMIT = 16000  # characters of one stream kept in the transcript
REPORT_TAIL_LINES = 40  # lines of a badly ended gtest program's output in its report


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
# GoogleTest results
# ---------------------------------------------------------------------------


@dataclasses.dataclass
class GTestCase:
    name: str  # "Suite.Case", as gtest prints it
    outcome: str  # "passed", "failed" or "skipped"
    message: str = ""


@dataclasses.dataclass
class GTestResult:
    passed: int
    failed: int
    failed_names: list[str]
    output: str
    skipped: int = 0
    cases: list[GTestCase] = dataclasses.field(default_factory=list)
    returncode: int = 0
    timed_out: bool = False
    exe: str = ""
    source: str = ""  # "xml" or "text": where the case results came from

    @property
    def total(self) -> int:
        return self.passed + self.failed + self.skipped

    @property
    def ok(self) -> bool:
        return self.failed == 0 and self.passed > 0

    def report(self) -> str:
        lines = [f"{self.exe}: {self.passed} passed, {self.failed} failed, "
                 f"{self.skipped} skipped (exit code {self.returncode}"
                 f"{', timed out' if self.timed_out else ''}; results from {self.source})"]
        for case in self.cases:
            if case.outcome == "failed":
                lines.append(f"  FAILED {case.name}")
                lines.extend(f"    | {line}" for line in case.message.splitlines())
        if self.output.strip() and (self.timed_out or self.returncode not in (0, 1)):
            # Ended badly: the last of what it printed tells most.
            tail = self.output.splitlines()[-REPORT_TAIL_LINES:]
            lines.append(f"  last {len(tail)} lines of its output:")
            lines.extend(f"    | {line}" for line in tail)
        return "\n".join(lines)


def parse_gtest_xml(text: str) -> list[GTestCase]:
    """Cases from gtest's --gtest_output=xml report; disabled ones are left out."""
    root = ElementTree.fromstring(text)
    cases = []
    for element in root.iter("testcase"):
        if element.get("status", "run") == "notrun":
            continue
        name = f"{element.get('classname', '')}.{element.get('name', '')}"
        problems = element.findall("failure") + element.findall("error")
        if problems:
            message = "\n".join((p.text or p.get("message") or "").strip() for p in problems)
            cases.append(GTestCase(name, "failed", message))
        elif element.get("result") == "skipped" or element.find("skipped") is not None:
            cases.append(GTestCase(name, "skipped"))
        else:
            cases.append(GTestCase(name, "passed"))
    return cases


_GTEST_RUN = re.compile(r"^\[ RUN      \] (\S+)")
_GTEST_END = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?),?(?: |$)")
_GTEST_DONE = re.compile(r"^\[==========\] \d+ tests? from .* ran\.")


def parse_gtest_text(output: str) -> list[GTestCase]:
    """Cases from gtest's console output, for runs that wrote no XML report.

    A case that started but never finished (the program crashed or was
    killed) counts as failed.
    """
    cases = []
    running = None
    body: list[str] = []
    for raw in output.splitlines():
        line = raw.rstrip("\r")
        if _GTEST_DONE.match(line):
            break
        started = _GTEST_RUN.match(line)
        if started:
            if running:
                cases.append(GTestCase(running, "failed", "\n".join(body)))
            running, body = started.group(1), []
            continue
        ended = _GTEST_END.match(line)
        if ended and running and ended.group(2) == running:
            outcome = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}[ended.group(1)]
            cases.append(GTestCase(running, outcome, "\n".join(body) if outcome == "failed" else ""))
            running, body = None, []
            continue
        if running:
            body.append(line)
    if running:
        body.append("(the case did not finish: the program crashed or was killed)")
        cases.append(GTestCase(running, "failed", "\n".join(body)))
    return cases


def summarize_gtest(exe: str, output: str, xml_text: str | None, returncode: int,
                    timed_out: bool) -> GTestResult:
    """Turns one gtest run into per-case counts.

    The XML report is preferred; without one the console output is read. A run
    that ends badly without a failed case (crash outside a case, timeout,
    nothing run at all) gets one failed pseudo-case named after the program,
    so the failure is counted.
    """
    cases: list[GTestCase] = []
    source = "text"
    if xml_text:
        try:
            cases = parse_gtest_xml(xml_text)
            source = "xml"
        except ElementTree.ParseError:
            cases = []
    if source == "text":
        cases = parse_gtest_text(output)
    exe_name = Path(exe).name
    has_failure = any(c.outcome == "failed" for c in cases)
    if timed_out:
        cases.append(GTestCase(f"{exe_name} (timed out)", "failed", "the program was killed"))
    elif returncode != 0 and not has_failure:
        cases.append(GTestCase(f"{exe_name} (exit code {returncode})", "failed",
                               "the program ended badly outside any test case"))
    elif not cases:
        cases.append(GTestCase(f"{exe_name} (no test case ran)", "failed",
                               "check the program and the gtest filter"))
    failed = [c.name for c in cases if c.outcome == "failed"]
    return GTestResult(
        passed=sum(c.outcome == "passed" for c in cases),
        failed=len(failed),
        failed_names=failed,
        output=output,
        skipped=sum(c.outcome == "skipped" for c in cases),
        cases=cases,
        returncode=returncode,
        timed_out=timed_out,
        exe=str(exe),
        source=source,
    )


class GTestTally:
    """Every recorded gtest result of the run, in order.

    The runner marks the tally before each test method and counts the gtest
    cases recorded while that method ran.
    """

    def __init__(self):
        self._lock = threading.Lock()
        self._results: list[GTestResult] = []

    def record(self, result: GTestResult) -> None:
        with self._lock:
            self._results.append(result)

    def mark(self) -> int:
        with self._lock:
            return len(self._results)

    def since(self, mark: int) -> list[GTestResult]:
        with self._lock:
            return list(self._results[mark:])


gtest_tally = GTestTally()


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


# ---------------------------------------------------------------------------
# X display
# ---------------------------------------------------------------------------


class XServer:
    """An Xvfb display on the first free number from FIRST_DISPLAY on."""

    FIRST_DISPLAY = 99
    SCREEN = "1280x1024x24"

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
    def _accepts(number: int) -> bool:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as probe:
            try:
                probe.connect(f"/tmp/.X11-unix/X{number}")
                return True
            except OSError:
                return False

    def start(self, timeout: float = 20.0) -> None:
        if shutil.which("Xvfb") is None:
            raise FixtureError("Xvfb is missing (Debian package xvfb)")
        for number in range(self.FIRST_DISPLAY, self.FIRST_DISPLAY + 100):
            if self._taken(number):
                continue
            log = open(self._log_path, "ab")
            proc = subprocess.Popen(
                ["Xvfb", f":{number}", "-nolisten", "tcp", "-screen", "0", self.SCREEN],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
            log.close()
            ready = _wait_until(lambda: proc.poll() is not None or self._accepts(number), timeout)
            if ready and proc.poll() is None:
                self.number, self.proc = number, proc
                return
            _kill_group(proc, grace=0)  # lost a race for this number: try the next
        raise FixtureError(f"could not start Xvfb; see {self._log_path}")

    def screenshot(self, path: str | os.PathLike) -> Path:
        """Writes the whole screen to PATH (a PNG, or any type convert knows)."""
        path = Path(path)
        convert = "/usr/bin/convert" if os.path.exists("/usr/bin/convert") else "convert"
        xwd = subprocess.Popen(["xwd", "-root", "-silent", "-display", self.display],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        converted = subprocess.run([convert, "xwd:-", str(path)], stdin=xwd.stdout,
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


# ---------------------------------------------------------------------------
# The Wine environment
# ---------------------------------------------------------------------------


_open_envs: list["WineEnv"] = []


class WineEnv:
    """A fresh Wine prefix with its own wineserver and X display."""

    def __init__(self, repo: str | os.PathLike = REPO, native_build: str | os.PathLike | None = None,
                 win_build: str | os.PathLike | None = None, dist: str | os.PathLike | None = None,
                 keep: bool = False, lang: str = "C.UTF-8"):
        self.repo = Path(repo).resolve()
        self.native_build = Path(native_build or self.repo / "build" / "native").resolve()
        self.win_build = Path(win_build or self.repo / "build" / "win32").resolve()
        self.dist = Path(dist or self.repo / "dist").resolve()
        self.keep = keep
        self.lang = lang
        self.root: Path | None = None
        self.prefix: Path | None = None
        self.scratch: Path | None = None
        self.xserver: XServer | None = None
        self.timings: dict[str, float] = {}
        self._server: subprocess.Popen | None = None
        self._devices: list[Device] = []
        self._background: list[WineProcess] = []
        self._running: dict[int, subprocess.Popen] = {}
        self._started_pids: set[int] = set()
        self._win_paths: dict[str, str] = {}
        self._calls = 0
        self._lock = threading.Lock()
        self._closed = False
        self._started = False

    # -- life cycle ---------------------------------------------------------

    def start(self) -> "WineEnv":
        """Creates the prefix (wineboot -i) on a new Xvfb display."""
        if self._started:
            return self
        for tool in ("wine", "wineserver", "winepath"):
            if shutil.which(tool) is None:
                raise FixtureError(f"{tool} is missing (Debian packages wine and wine32:i386)")
        if not locale_installed(self.lang):
            # Without it Wine mangles non-ASCII arguments and environment.
            raise FixtureError(f"locale {self.lang} is not installed (Debian package locales, "
                               f"then generate it with locale-gen)")
        self._started = True
        _open_envs.append(self)
        _install_cleanup_handlers()
        self.root = Path(tempfile.mkdtemp(prefix="wine-tests-"))
        self.prefix = self.root / "prefix"
        self.scratch = self.root / "scratch"
        self.prefix.mkdir()
        self.scratch.mkdir()
        try:
            began = time.monotonic()
            self.xserver = XServer(self.scratch / "xvfb.log")
            self.xserver.start()
            self._started_pids.add(self.xserver.proc.pid)
            self.timings["xvfb"] = time.monotonic() - began

            began = time.monotonic()
            self._run(["wine", "wineboot", "-i"], timeout=300, note=False).assert_ok("wineboot -i")
            self._run(["wineserver", "-w"], timeout=120, note=False)
            self.timings["prefix"] = time.monotonic() - began
            self._start_server()
            # Wine has no "MS Sans Serif" with Cyrillic letters; a metric twin of
            # Arial keeps the settings pages' labels about as wide as on Windows.
            self.wine(["reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v", "MS Sans Serif",
                       "/d", "Liberation Sans", "/f"], timeout=60)
        except BaseException:
            self.close()
            raise
        return self

    def _start_server(self) -> None:
        """Keeps one wineserver for the whole run, so that Wine's services stay up
        between programs and its PID is known."""
        log = open(self.scratch / "wineserver.log", "ab")
        self._server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.environment(),
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        start_new_session=True)
        log.close()
        self._started_pids.add(self._server.pid)
        if not _wait_until(self._server_running, 30, interval=0.1):
            raise FixtureError("wineserver did not start")

    def _server_running(self) -> bool:
        return subprocess.run(["wineserver", "-k0"], env=self.environment(),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=30).returncode == 0

    def restart_server(self) -> None:
        """Stops every Windows program of the prefix and starts a new wineserver,
        which rereads the registry (COM port mappings take effect this way)."""
        self._require_started()
        for process in list(self._background):
            process.stop()
        subprocess.run(["wineserver", "-k"], env=self.environment(), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)
        if self._server:
            try:
                self._server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                _kill_group(self._server, grace=0)
        _wait_until(lambda: not self._server_running(), 30, interval=0.1)
        self._start_server()

    def close(self) -> None:
        """Ends everything this environment started and removes the prefix
        (unless keep was asked for). Safe to call more than once."""
        global _closing
        with self._lock:
            if self._closed:
                return
            self._closed = True
        _closing += 1
        try:
            self._close()
        finally:
            _closing -= 1
        if _closing == 0 and _pending_signal is not None and not _terminating:
            _terminate()

    def _close(self) -> None:
        for device in list(self._devices):
            device.stop()
        for process in list(self._background):
            process.stop()
        for proc in list(self._running.values()):
            _kill_group(proc, grace=0)
        server_dir = None
        if self.prefix and self.prefix.exists():
            server_dir = self._server_dir()
            try:
                subprocess.run(["wineserver", "-k"], env=self.environment(),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            except (OSError, subprocess.TimeoutExpired):
                pass
        if self._server:
            try:
                self._server.wait(timeout=30)
            except subprocess.TimeoutExpired:
                _kill_group(self._server, grace=0)
        self._kill_leftovers()
        if self.xserver:
            self.xserver.stop()
        if self in _open_envs:
            _open_envs.remove(self)
        if not self.keep:
            if server_dir:
                shutil.rmtree(server_dir, ignore_errors=True)
            if self.root:
                shutil.rmtree(self.root, ignore_errors=True)

    def _kill_leftovers(self) -> None:
        """Kills whatever still runs with this prefix in its environment.

        Only processes that carry this prefix's path are matched, so a PID
        that the system gave to someone else meanwhile is never hit.
        """
        if not self.prefix:
            return
        for _ in range(3):
            pids = set(processes_with_env("WINEPREFIX", str(self.prefix)))
            if not pids:
                return
            for pid in pids:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            _wait_until(lambda: not any(pid_alive(p) for p in pids), 10)

    def _server_dir(self) -> Path | None:
        """Debian's Wine keeps the server socket in /tmp/<name>, with the name
        written to <prefix>/wineserver."""
        try:
            name = (self.prefix / "wineserver").read_text().strip()
        except OSError:
            return None
        if not re.fullmatch(r"wine-[A-Za-z0-9]+", name):
            return None
        return Path(tempfile.gettempdir()) / name

    def started_pids(self) -> set[int]:
        """PIDs of every process this environment started itself, ended or not."""
        return set(self._started_pids)

    def _require_started(self) -> None:
        if not self._started:
            self.start()
        if self._closed:
            raise FixtureError("this Wine environment is closed")

    def __enter__(self) -> "WineEnv":
        return self.start()

    def __exit__(self, *exc) -> None:
        self.close()

    # -- running Windows programs ------------------------------------------

    @property
    def display(self) -> str:
        return self.xserver.display if self.xserver else ""

    def environment(self, extra_env: dict | None = None) -> dict:
        """The environment of every program run under this prefix."""
        env = dict(os.environ)
        env.update({
            "WINEPREFIX": str(self.prefix),
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": DLL_OVERRIDES,
            "WINEARCH": "win32",
            "LANG": self.lang,
            "LC_ALL": self.lang,
        })
        if self.xserver and self.xserver.number is not None:
            env["DISPLAY"] = self.xserver.display
        if extra_env:
            env.update({k: str(v) for k, v in extra_env.items()})
        return env

    def _output_files(self, argv: Sequence[str]) -> tuple[Path, Path]:
        with self._lock:
            self._calls += 1
            number = self._calls
        program = argv[1] if argv[0] == "wine" and len(argv) > 1 else argv[0]
        stem = re.sub(r"[^A-Za-z0-9_.-]", "_", Path(program).name)
        base = self.scratch / "calls" / f"{number:04d}-{stem}"
        base.parent.mkdir(exist_ok=True)
        return base.with_suffix(".stdout"), base.with_suffix(".stderr")

    def _popen(self, argv: list[str], input: bytes | str | None, cwd, extra_env):
        stdout_path, stderr_path = self._output_files(argv)
        if input is None:
            stdin = subprocess.DEVNULL
        else:
            input_path = stdout_path.with_suffix(".stdin")
            input_path.write_bytes(input.encode() if isinstance(input, str) else input)
            stdin = open(input_path, "rb")
        # Output goes to files, not pipes: Windows programs a test leaves
        # behind may hold the handles open, and must not block the run.
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            proc = subprocess.Popen(argv, stdin=stdin, stdout=out, stderr=err,
                                    cwd=str(cwd) if cwd else None,
                                    env=self.environment(extra_env), start_new_session=True)
        if stdin is not subprocess.DEVNULL:
            stdin.close()
        self._started_pids.add(proc.pid)
        return proc, stdout_path, stderr_path

    def _run(self, argv: list[str], timeout: float = 120, input=None, cwd=None, extra_env=None,
             note: bool = True) -> WineResult:
        argv = [str(a) for a in argv]
        began = time.monotonic()
        proc, stdout_path, stderr_path = self._popen(argv, input, cwd, extra_env)
        self._running[proc.pid] = proc
        timed_out = False
        try:
            proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            timed_out = True
            _kill_group(proc, grace=0)
        finally:
            self._running.pop(proc.pid, None)
        result = WineResult(argv, proc.returncode, stdout_path.read_bytes(),
                            stderr_path.read_bytes(), timed_out, time.monotonic() - began,
                            proc.pid)
        if note:
            transcript.add(result.describe())
        return result

    def wine(self, args: str | Sequence[str], timeout: float = 120, input: bytes | str | None = None,
             cwd: str | os.PathLike | None = None, extra_env: dict | None = None) -> WineResult:
        """Runs `wine ARGS` and waits; past the timeout the program and its
        process group are killed and the result says timed_out."""
        self._require_started()
        args = [args] if isinstance(args, (str, os.PathLike)) else list(args)
        return self._run(["wine", *args], timeout=timeout, input=input, cwd=cwd,
                         extra_env=extra_env)

    def wine_start(self, args: str | Sequence[str], cwd: str | os.PathLike | None = None,
                   extra_env: dict | None = None) -> WineProcess:
        """Starts `wine ARGS` in the background (e.g. a program showing a window)."""
        self._require_started()
        args = [str(a) for a in ([args] if isinstance(args, (str, os.PathLike)) else args)]
        began = time.monotonic()
        proc, stdout_path, stderr_path = self._popen(["wine", *args], None, cwd, extra_env)
        process = WineProcess(proc, args, stdout_path, stderr_path, began,
                              on_end=self._background_ended)
        self._background.append(process)
        return process

    def _background_ended(self, process: WineProcess) -> None:
        if process in self._background:
            self._background.remove(process)

    def win_path(self, unix_path: str | os.PathLike) -> str:
        """The Windows name of a Unix path (winepath -w)."""
        self._require_started()
        key = str(Path(unix_path).absolute())
        if key not in self._win_paths:
            result = self._run(["winepath", "-w", key], timeout=60, note=False)
            name = result.stdout_text.strip()
            if not result.ok or not name:
                raise FixtureError(f"winepath failed for {key}\n{result.describe()}")
            self._win_paths[key] = name
        return self._win_paths[key]

    def unix_path(self, windows_path: str) -> str:
        """The Unix name of a Windows path (winepath -u)."""
        self._require_started()
        result = self._run(["winepath", "-u", windows_path], timeout=60, note=False)
        if not result.ok:
            raise FixtureError(f"winepath failed for {windows_path}\n{result.describe()}")
        return result.stdout_text.strip()

    def screenshot(self, path: str | os.PathLike) -> Path:
        """Writes a PNG of the whole X screen to PATH."""
        self._require_started()
        return self.xserver.screenshot(path)

    # -- registry and COM registration -------------------------------------

    def regsvr32(self, dll_path: str | os.PathLike, unregister: bool = False,
                 timeout: float = 120) -> int:
        """Registers (or unregisters) a COM DLL silently; returns regsvr32's exit code."""
        args = ["regsvr32", "/s"] + (["/u"] if unregister else []) + [self.win_path(dll_path)]
        return self.wine(args, timeout=timeout).returncode

    def reg_query(self, key: str, value: str | None = None) -> str | None:
        """Data of a registry value (the key's default value when VALUE is None),
        as `reg query` prints it; None when the key or value is missing."""
        args = ["reg", "query", key] + (["/ve"] if value is None else ["/v", value])
        result = self.wine(args, timeout=60)
        if not result.ok:
            return None
        return parse_reg_query(result.stdout_text, value)

    def reg_add(self, key: str, value: str | None, data: str, kind: str = "REG_SZ") -> None:
        args = ["reg", "add", key] + (["/ve"] if value is None else ["/v", value])
        self.wine(args + ["/t", kind, "/d", data, "/f"], timeout=60).assert_ok("reg add")

    def reg_delete(self, key: str, value: str | None = None) -> bool:
        """Deletes a value (or the whole key when VALUE is None); False when missing."""
        args = ["reg", "delete", key] + ([] if value is None else ["/v", value]) + ["/f"]
        return self.wine(args, timeout=60).ok

    # -- serial ports -------------------------------------------------------

    PORTS_KEY = r"HKLM\Software\Wine\Ports"

    def map_com_ports(self, mapping: dict[int, str | os.PathLike]) -> None:
        """Maps COMn to Unix paths, then restarts the wineserver so Wine makes
        its device links from the registry. Running Windows programs end."""
        for number, path in mapping.items():
            self.reg_add(self.PORTS_KEY, f"COM{int(number)}", str(path))
        self.restart_server()

    def map_com_port(self, n: int, path: str | os.PathLike) -> None:
        self.map_com_ports({n: path})

    def unmap_com_port(self, n: int) -> None:
        """Removes the mapping of COMn; opening it then fails with 'not found'."""
        self.reg_delete(self.PORTS_KEY, f"COM{int(n)}")
        self.restart_server()

    def map_unavailable_port(self, n: int) -> None:
        """Maps COMn to a directory, which Wine cannot open as a port: stands
        for a port that exists but cannot be opened (Wine does not enforce
        exclusive opens, so a busy port cannot be made otherwise)."""
        self._require_started()
        directory = self.scratch / f"unavailable-com{int(n)}"
        directory.mkdir(exist_ok=True)
        self.map_com_port(n, directory)

    def start_device(self, argv: Sequence[str | os.PathLike], name: str | None = None,
                     start_timeout: float = 15.0, extra_env: dict | None = None) -> Device:
        """Starts a device program that prints `PTY /dev/pts/N` first."""
        self._require_started()
        name = name or Path(str(argv[0])).name
        safe = re.sub(r"[^A-Za-z0-9_.-]", "_", name)
        with self._lock:
            self._calls += 1
            stderr_path = self.scratch / f"device-{self._calls:04d}-{safe}.stderr"
        env = dict(os.environ, **{k: str(v) for k, v in (extra_env or {}).items()})
        device = Device(argv, name, stderr_path, start_timeout, env)
        self._started_pids.add(device.pid)
        self._devices.append(device)
        return device

    def attach_device(self, n: int, argv: Sequence[str | os.PathLike], name: str | None = None,
                      start_timeout: float = 15.0, extra_env: dict | None = None) -> Device:
        """Starts a device program and maps COMn to its pty."""
        device = self.start_device(argv, name=name, start_timeout=start_timeout,
                                   extra_env=extra_env)
        self.map_com_port(n, device.pty)
        return device

    def live_devices(self) -> list[Device]:
        return [device for device in self._devices if device.running()]

    # -- GoogleTest programs ------------------------------------------------

    def run_gtest(self, exe_path: str | os.PathLike, extra_env: dict | None = None,
                  timeout: float = 300, gtest_filter: str | None = None,
                  args: Iterable[str] = (), record: bool = True) -> GTestResult:
        """Runs a cross-compiled GoogleTest program and counts its cases.

        With record=True (the default) the result goes into the run's tally,
        so the runner counts each gtest case as one test.
        """
        self._require_started()
        exe = Path(exe_path)
        if not exe.is_file():
            missing = GTestCase(f"{exe.name} (program not found)", "failed", str(exe))
            result = GTestResult(passed=0, failed=1, failed_names=[missing.name], output="",
                                 cases=[missing], returncode=127, exe=str(exe), source="none")
        else:
            xml_dir = self.scratch / "gtest"
            xml_dir.mkdir(exist_ok=True)
            xml_name = f"{exe.stem}-{time.monotonic_ns()}.xml"
            xml_path = xml_dir / xml_name
            argv = [str(exe), f"--gtest_output=xml:{self.win_path(xml_dir)}\\{xml_name}", *args]
            if gtest_filter:
                argv.append(f"--gtest_filter={gtest_filter}")
            run = self._run(["wine", *argv], timeout=timeout, cwd=exe.parent,
                            extra_env=extra_env, note=False)
            xml_text = xml_path.read_text(encoding="utf-8", errors="replace") \
                if xml_path.exists() else None
            result = summarize_gtest(str(exe), run.stdout_text + run.stderr_text, xml_text,
                                     run.returncode, run.timed_out)
        if record:
            gtest_tally.record(result)
        return result


def parse_reg_query(output: str, value: str | None) -> str | None:
    """Finds VALUE's data in `reg query` output ("(Default)" when VALUE is None)."""
    wanted = "(Default)" if value is None else value
    for line in output.splitlines():
        if not line.startswith("    "):
            continue
        fields = re.split(r" {4}", line.strip(), maxsplit=2)
        if len(fields) >= 2 and fields[0].lower() == wanted.lower() and fields[1].startswith("REG_"):
            return fields[2] if len(fields) == 3 else ""
    return None


# ---------------------------------------------------------------------------
# The shared instance
# ---------------------------------------------------------------------------


_shared: WineEnv | None = None
_start_error: Exception | None = None
_options: dict = {}
_handlers_installed = False


def configure(**options) -> None:
    """Sets the options (repo, native_build, win_build, dist, keep, lang) of the
    shared environment; call before the first current()."""
    if _shared is not None:
        raise FixtureError("the shared Wine environment already exists")
    _options.clear()
    _options.update({k: v for k, v in options.items() if v is not None})


def _options_from_environment() -> dict:
    names = {"native_build": "WINE_TEST_NATIVE_BUILD", "win_build": "WINE_TEST_WIN_BUILD",
             "dist": "WINE_TEST_DIST"}
    options = {key: os.environ[name] for key, name in names.items() if os.environ.get(name)}
    if os.environ.get("WINE_TEST_KEEP") == "1":
        options["keep"] = True
    return options


def shared() -> WineEnv:
    """The run's shared environment, not started yet if nothing needed Wine
    so far (its paths are set)."""
    global _shared
    if _shared is None:
        options = _options or _options_from_environment()
        _shared = WineEnv(**options)
    return _shared


def current() -> WineEnv:
    """The run's shared environment, started on first use. When starting it
    failed, later calls fail at once with the same reason."""
    global _start_error
    if _start_error is not None:
        raise FixtureError(f"the shared Wine environment could not start: {_start_error}")
    env = shared()
    try:
        return env.start()
    except Exception as error:
        _start_error = error
        raise


def shared_if_started() -> WineEnv | None:
    return _shared if _shared is not None and _shared._started else None


def live_devices() -> list[Device]:
    """Device programs still running, in every open environment."""
    return [device for env in _open_envs for device in env.live_devices()]


def close_all() -> None:
    for env in list(_open_envs):
        env.close()


# A signal that arrives while an environment is closing lets that close
# finish (a half-removed prefix would stay behind), then ends the process.
_closing = 0
_pending_signal: int | None = None
_terminating = False


def _on_signal(signum, frame) -> None:
    global _pending_signal
    _pending_signal = signum
    if _closing == 0 and not _terminating:
        _terminate()


def _terminate() -> None:
    global _terminating
    _terminating = True
    close_all()
    signal.signal(_pending_signal, signal.SIG_DFL)
    os.kill(os.getpid(), _pending_signal)


def _install_cleanup_handlers() -> None:
    global _handlers_installed
    if _handlers_installed:
        return
    _handlers_installed = True
    atexit.register(close_all)
    if threading.current_thread() is threading.main_thread():
        for signum in (signal.SIGTERM, signal.SIGINT):
            signal.signal(signum, _on_signal)
