"""The Wine environment of the fixture: a fresh 32-bit prefix with its own
wineserver and X display, programs run under it, the registry, COM ports
mapped to device programs, GoogleTest programs counted per case, and the one
shared instance of a test run with its clean-up at exit and on signals.
"""

from __future__ import annotations

import atexit
import os
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path
from typing import Iterable, Sequence

from fixture_display import XServer
from fixture_gtest import GTestCase, GTestResult, gtest_tally, summarize_gtest
from fixture_processes import (Device, FixtureError, WineProcess, WineResult, _kill_group,
                               _wait_until, locale_installed, pid_alive, processes_with_env,
                               transcript)

REPO = Path(__file__).resolve().parents[2]

# winemenubuilder is off so that Wine writes no menu entries or file
# associations into the user's home.
DLL_OVERRIDES = "mscoree,mshtml=;winemenubuilder.exe=d"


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

    def save_screenshot(self, name: str) -> Path:
        """Writes a PNG of the whole X screen to <win-build>/screenshots/NAME,
        where the pictures of the windows stay after the run; returns its path."""
        folder = self.win_build / "screenshots"
        folder.mkdir(parents=True, exist_ok=True)
        return self.screenshot(folder / name)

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

    def attach_pluggable_device(self, n: int, argv: Sequence[str | os.PathLike], name: str | None = None,
                                start_timeout: float = 15.0, extra_env: dict | None = None) -> "PluggableDevice":
        """Starts a device program behind a symbolic link and maps COMn to the
        link (one wineserver restart, now): the device can then be unplugged
        and plugged in again while Windows programs run (PluggableDevice)."""
        self._require_started()
        device = PluggableDevice(self, n, argv, name, start_timeout, extra_env)
        self.map_com_port(n, device.link)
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


class PluggableDevice:
    """A device program whose COM port leads to a symbolic link to its pty,
    as a USB-serial adapter that can be pulled and plugged back.

    unplug() ends the program: its pty and the link go, so a Windows program
    holding the port open finds the device gone (Wine answers ERROR_NOT_READY
    on the old pty) and opens fail. plug_in() starts the same program again,
    on a new pty behind the same link: the same COM port opens again, with no
    new mapping and no wineserver restart. The device's state starts afresh.
    """

    def __init__(self, env: "WineEnv", n: int, argv: Sequence[str | os.PathLike], name: str | None,
                 start_timeout: float, extra_env: dict | None):
        self.env = env
        self.number = int(n)
        self.argv = [str(a) for a in argv]
        self.name = name or f"{Path(self.argv[0]).name}-com{self.number}"
        self.link = env.scratch / f"pluggable-com{self.number}"
        self._start_timeout = start_timeout
        self._extra_env = extra_env
        self.device: Device | None = None
        self.plug_in()

    @property
    def plugged(self) -> bool:
        return self.device is not None and self.device.running()

    def plug_in(self) -> Device:
        """Starts the program behind the link; returns it."""
        if self.plugged:
            return self.device
        self.device = self.env.start_device(self.argv + ["--pty-link", str(self.link)], name=self.name,
                                            start_timeout=self._start_timeout, extra_env=self._extra_env)
        if not _wait_until(lambda: os.path.realpath(self.link) == self.device.pty, 10):
            raise FixtureError(f"{self.name}: {self.link} does not lead to {self.device.pty}\n"
                               f"{self.device.describe()}")
        return self.device

    def unplug(self) -> None:
        """Ends the program; its pty and the link are gone afterwards."""
        if self.device is not None:
            self.device.stop()
        if os.path.lexists(self.link):   # a program that was killed leaves its link
            os.unlink(self.link)

    def output(self) -> str:
        """What the program now plugged in printed (empty while unplugged)."""
        return self.device.output() if self.plugged else ""

    def stop(self) -> None:
        self.unplug()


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
