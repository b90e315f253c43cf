"""Self-tests of the Wine fixture, of the runner's counting and of the
exchange log's reader.

The Windows programs they drive (fixture_selftest/probe.cpp and
sample_gtest.cpp) are built here with mingw, into <win-build>/fixture_selftest
when that folder exists, else into a temporary folder.
"""

from __future__ import annotations

import atexit
import json
import os
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

import exchangelog
import fixture
import run_wine_tests

HERE = Path(__file__).resolve().parent
SELFTEST = HERE / "fixture_selftest"
ECHO_DEVICE = SELFTEST / "echo_device.py"
PORTS_KEY = r"HKLM\Software\Wine\Ports"
ERROR_FILE_NOT_FOUND = 2
CXX = "i686-w64-mingw32-g++-posix"
GTEST_SOURCE = Path("/usr/src/googletest/googletest")


# ---------------------------------------------------------------------------
# Building the self-test programs
# ---------------------------------------------------------------------------

_built: dict[str, Path] = {}


def _output_dir(win_build: Path) -> Path:
    if win_build.is_dir():
        folder = win_build / "fixture_selftest"
    else:
        folder = Path(tempfile.mkdtemp(prefix="fixture-selftest-"))
        atexit.register(shutil.rmtree, folder, True)
    folder.mkdir(exist_ok=True)
    return folder


def _stale(target: Path, sources: list[Path]) -> bool:
    return not target.exists() or any(s.stat().st_mtime > target.stat().st_mtime for s in sources)


def _compile_all(jobs: list[tuple[Path, list[Path], list[str]]]) -> None:
    """Runs the compiler jobs that are out of date, side by side."""
    running = []
    for target, sources, argv in jobs:
        if _stale(target, sources):
            running.append((target, subprocess.Popen(argv, stdout=subprocess.PIPE,
                                                     stderr=subprocess.STDOUT)))
    for target, proc in running:
        output, _ = proc.communicate(timeout=280)
        if proc.returncode != 0:
            target.unlink(missing_ok=True)
            raise RuntimeError(f"building {target.name} failed:\n{output.decode(errors='replace')}")


def selftest_programs(win_build: Path) -> dict[str, Path]:
    """Paths of probe.exe, sample_gtest.exe and selftest_com.dll, built when
    out of date."""
    if _built:
        return _built
    if shutil.which(CXX) is None:
        raise RuntimeError(f"{CXX} is missing (Debian package g++-mingw-w64-i686-posix)")
    if not (GTEST_SOURCE / "src" / "gtest-all.cc").exists():
        raise RuntimeError(f"{GTEST_SOURCE} is missing (Debian package googletest)")
    out = _output_dir(win_build)
    probe, sample, com = out / "probe.exe", out / "sample_gtest.exe", out / "selftest_com.dll"
    gtest_object = out / "gtest-all.o"
    common = [CXX, "-std=c++17", "-O1", "-Wall", "-Wextra"]
    gtest_flags = ["-I", str(GTEST_SOURCE / "include"), "-I", str(GTEST_SOURCE)]
    _compile_all([
        (probe, [SELFTEST / "probe.cpp"],
         common + ["-static", "-o", str(probe), str(SELFTEST / "probe.cpp"),
                   "-lshell32", "-lgdi32", "-luser32"]),
        (com, [SELFTEST / "selftest_com.cpp"],
         common + ["-shared", "-static", "-Wl,--kill-at", "-o", str(com),
                   str(SELFTEST / "selftest_com.cpp"), "-ladvapi32"]),
        (gtest_object, [GTEST_SOURCE / "src" / "gtest-all.cc"],
         [CXX, "-std=c++17", "-O1", *gtest_flags, "-c", "-o", str(gtest_object),
          str(GTEST_SOURCE / "src" / "gtest-all.cc")]),
    ])
    _compile_all([
        (sample, [SELFTEST / "sample_gtest.cpp", gtest_object],
         common + gtest_flags + ["-static", "-o", str(sample), str(SELFTEST / "sample_gtest.cpp"),
                                 str(gtest_object)]),
    ])
    _built.update(probe=probe, sample_gtest=sample, selftest_com=com)
    return _built


# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------


def count_pixels(png: Path, rgb: tuple[int, int, int]) -> int:
    """Number of pixels of exactly this colour in an image."""
    ppm = subprocess.run([fixture.convert_program(), str(png), "-depth", "8", "ppm:-"], capture_output=True,
                         check=True, timeout=120).stdout
    gap = rb"(?:\s|#[^\n]*\n)+"  # white space and comment lines
    header = re.match(rb"P6" + gap + rb"(\d+)" + gap + rb"(\d+)" + gap + rb"(\d+)\s", ppm)
    width, height = int(header.group(1)), int(header.group(2))
    pixels = ppm[header.end():header.end() + width * height * 3]
    wanted = bytes(rgb)
    return sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] == wanted)


def command_line(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
            return cmdline.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def echoed(device: fixture.Device) -> str:
    """Hex of all bytes the echo device reports it echoed, joined."""
    return "".join(re.findall(r"ECHO ([0-9a-f]+)", device.output()))


def read_line(stream, timeout: float) -> bytes:
    """One line from a pipe, or b'' when none came in time."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            return b""
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            return data
        data += chunk
    return data


# A few requests of the X protocol, enough to leave a mark on the root window
# and to read it back: an X server that resets itself forgets it.
X_WM_NAME, X_STRING = 39, 31  # predefined atoms


def _x_receive(sock: socket.socket, n: int) -> bytes:
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise OSError("the X server closed the connection")
        data += chunk
    return data


def _x_connect(number: int) -> tuple[socket.socket, int]:
    """A connection to display NUMBER and the id of its root window."""
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    sock.settimeout(30)
    try:
        sock.connect(f"/tmp/.X11-unix/X{number}")
        sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        head = _x_receive(sock, 8)
        setup = _x_receive(sock, struct.unpack_from("<H", head, 6)[0] * 4)
        if head[0] != 1:
            raise OSError("the X server refused the connection")
    except BaseException:
        sock.close()
        raise
    vendor_length = struct.unpack_from("<H", setup, 16)[0]
    first_screen = 32 + (vendor_length + 3) // 4 * 4 + 8 * setup[21]
    return sock, struct.unpack_from("<I", setup, first_screen)[0]


def _x_get_root_name(sock: socket.socket, root: int) -> bytes:
    sock.sendall(struct.pack("<BBHIIIII", 20, 0, 6, root, X_WM_NAME, 0, 0, 256))  # GetProperty
    reply = _x_receive(sock, 32)
    if reply[0] != 1:
        raise OSError(f"X error {reply[1]}")
    value = _x_receive(sock, struct.unpack_from("<I", reply, 4)[0] * 4)
    return value[:struct.unpack_from("<I", reply, 16)[0]]


def x_set_root_name(number: int, name: bytes) -> bytes:
    """Sets WM_NAME of the root window; returns it as read back on the same
    connection (the change is done once the answer comes)."""
    sock, root = _x_connect(number)
    with sock:
        pad = b"\0" * (-len(name) % 4)
        sock.sendall(struct.pack("<BBHIIIB3xI", 18, 0, 6 + (len(name) + len(pad)) // 4, root,
                                 X_WM_NAME, X_STRING, 8, len(name)) + name + pad)  # ChangeProperty
        return _x_get_root_name(sock, root)


def x_root_name(number: int) -> bytes:
    sock, root = _x_connect(number)
    with sock:
        return _x_get_root_name(sock, root)


SAMPLE_XML = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="6" failures="1" disabled="1" errors="0" name="AllTests">
  <testsuite name="Codes" tests="3" failures="1" disabled="0" skipped="1" errors="0">
    <testcase name="Reads" status="run" result="completed" classname="Codes" />
    <testcase name="Writes" status="run" result="completed" classname="Codes">
      <failure message="short" type=""><![CDATA[codes.cpp:12
Expected equality of these values:
  written
    Which is: 3]]></failure>
    </testcase>
    <testcase name="Later" status="run" result="skipped" classname="Codes">
      <skipped message="not yet"><![CDATA[not yet]]></skipped>
    </testcase>
  </testsuite>
  <testsuite name="Sizes/Table" tests="3" failures="0" disabled="1" skipped="0" errors="0">
    <testcase name="Fits/0" value_param="1" status="run" result="completed" classname="Sizes/Table" />
    <testcase name="Fits/1" value_param="2" status="run" result="completed" classname="Sizes/Table" />
    <testcase name="DISABLED_Huge" status="notrun" result="suppressed" classname="Sizes/Table" />
  </testsuite>
</testsuites>
"""

CRASHED_OUTPUT = """[==========] Running 3 tests from 1 test suite.
[----------] 3 tests from Port
[ RUN      ] Port.Opens
[       OK ] Port.Opens (0 ms)
[ RUN      ] Port.Rejects
port.cpp:40: Failure
Value of: opened
  Actual: true
Expected: false
[  FAILED  ] Port.Rejects (1 ms)
[ RUN      ] Port.Reads
about to read
"""

FINISHED_OUTPUT = """[==========] Running 2 tests from 1 test suite.
[ RUN      ] Table/Fits.Row/0
[       OK ] Table/Fits.Row/0 (0 ms)
[ RUN      ] Table/Fits.Row/1
table.cpp:9: Failure
[  FAILED  ] Table/Fits.Row/1, where GetParam() = 4 (0 ms)
[==========] 2 tests from 1 test suite ran. (1 ms total)
[  PASSED  ] 1 test.
[  FAILED  ] 1 test, listed below:
[  FAILED  ] Table/Fits.Row/1, where GetParam() = 4
"""


# ---------------------------------------------------------------------------
# Reading results (no Wine needed)
# ---------------------------------------------------------------------------


class GTestReportReading(unittest.TestCase):
    def test_xml_report_gives_one_result_per_case(self):
        cases = fixture.parse_gtest_xml(SAMPLE_XML)
        outcomes = {case.name: case.outcome for case in cases}
        self.assertEqual(outcomes, {
            "Codes.Reads": "passed",
            "Codes.Writes": "failed",
            "Codes.Later": "skipped",
            "Sizes/Table.Fits/0": "passed",
            "Sizes/Table.Fits/1": "passed",
        })
        failure = next(case for case in cases if case.outcome == "failed")
        self.assertIn("Which is: 3", failure.message)

    def test_summary_of_xml_report_counts_cases(self):
        result = fixture.summarize_gtest("codes.exe", "", SAMPLE_XML, 1, False)
        self.assertEqual((result.passed, result.failed, result.skipped), (3, 1, 1))
        self.assertEqual(result.failed_names, ["Codes.Writes"])
        self.assertEqual(result.source, "xml")
        self.assertFalse(result.ok)

    def test_console_output_of_a_crashed_run_fails_the_unfinished_case(self):
        cases = fixture.parse_gtest_text(CRASHED_OUTPUT.replace("\n", "\r\n"))
        self.assertEqual([(c.name, c.outcome) for c in cases],
                         [("Port.Opens", "passed"), ("Port.Rejects", "failed"),
                          ("Port.Reads", "failed")])
        self.assertIn("Actual: true", cases[1].message)
        self.assertIn("about to read", cases[2].message)

    def test_console_summary_lines_are_not_counted_twice(self):
        cases = fixture.parse_gtest_text(FINISHED_OUTPUT)
        self.assertEqual([(c.name, c.outcome) for c in cases],
                         [("Table/Fits.Row/0", "passed"), ("Table/Fits.Row/1", "failed")])

    def test_broken_xml_falls_back_to_console_output(self):
        result = fixture.summarize_gtest("t.exe", FINISHED_OUTPUT, "<testsuites><testcase", 1, False)
        self.assertEqual(result.source, "text")
        self.assertEqual((result.passed, result.failed), (1, 1))

    def test_bad_end_without_failed_case_counts_one_failure(self):
        cases = {
            "exit code": fixture.summarize_gtest("t.exe", "", SAMPLE_XML.replace(
                "<failure", "<ignored").replace("</failure>", "</ignored>"), 3, False),
            "timeout": fixture.summarize_gtest("t.exe", "", None, -9, True),
            "nothing ran": fixture.summarize_gtest("t.exe", "", None, 0, False),
        }
        for label, result in cases.items():
            with self.subTest(label):
                self.assertGreaterEqual(result.failed, 1)
                self.assertTrue(any(name.startswith("t.exe") for name in result.failed_names),
                                result.failed_names)
                self.assertFalse(result.ok)

    def test_clean_run_is_ok(self):
        passing = SAMPLE_XML.replace("<failure", "<ignored").replace("</failure>", "</ignored>")
        result = fixture.summarize_gtest("t.exe", "", passing, 0, False)
        self.assertTrue(result.ok)
        self.assertEqual((result.passed, result.failed, result.skipped), (4, 0, 1))


class ExchangeLogReading(unittest.TestCase):
    """The drivers' exchange log as the exchange-log tests read it."""

    STAMP = "2026-12-21 10:00:01.103 "

    def padded(self, mark: str, hex_bytes: str, what: str) -> str:
        return f"{self.STAMP}{mark} {hex_bytes.ljust(exchangelog.HEX_COLUMN)} {what}"

    def test_a_line_loses_its_stamp_and_its_padding(self):
        long_block = " ".join(["AB"] * 20) + " ... (400 bytes)"
        cases = [
            (self.padded(">", "00 00 00 01 07 FC 01 FA", "read settings 0x07FC password flag"),
             "> 00 00 00 01 07 FC 01 FA | read settings 0x07FC password flag"),
            (self.padded("<", "", "echo right (not shown)"), "< | echo right (not shown)"),
            (self.padded(">", "00 ** ** 12", "mode password"), "> 00 ** ** 12 | mode password"),
            (f"{self.STAMP}< {long_block} tape block", f"< {long_block} | tape block"),
            (f'{self.STAMP}= ПечатьЧека/PrnCheck("500")', '= ПечатьЧека/PrnCheck("500")'),
            (f"{self.STAMP}! no acknowledgement in 50 ms", "! no acknowledgement in 50 ms"),
        ]
        for line, expected in cases:
            with self.subTest(expected):
                self.assertEqual(exchangelog.entry(line), expected)

    def test_a_line_the_log_does_not_write_is_refused(self):
        cases = {
            "column one short": f"{self.STAMP}> {'1F'.ljust(exchangelog.HEX_COLUMN - 1)} acknowledged",
            "column one long": f"{self.STAMP}> {'1F'.ljust(exchangelog.HEX_COLUMN + 1)} acknowledged",
            "no stamp": "> 1F acknowledged",
            "unknown mark": f"{self.STAMP}? something",
            "a lone CR": f"{self.STAMP}! half\rline",
        }
        for label, line in cases.items():
            with self.subTest(label), self.assertRaises(AssertionError):
                exchangelog.entry(line)

    def test_a_file_without_its_mark_or_its_last_crlf_is_refused(self):
        line = f"{self.STAMP}! note".encode("utf-8")
        folder = Path(tempfile.mkdtemp(prefix="log-reading-"))
        try:
            path = folder / "x.log"
            path.write_bytes(exchangelog.BYTE_ORDER_MARK + line + b"\r\n" + line + b"\r\n")
            self.assertEqual(exchangelog.log_lines(path), ["! note", "! note"])
            for label, data in (("no mark", line + b"\r\n"),
                                ("no last CRLF", exchangelog.BYTE_ORDER_MARK + line)):
                with self.subTest(label), self.assertRaises(AssertionError):
                    path.write_bytes(data)
                    exchangelog.log_lines(path)
        finally:
            shutil.rmtree(folder)

    def test_headers_are_read_apart_from_the_lines(self):
        def header(settings: str) -> bytes:
            return "".join(f"{self.STAMP}# {line}\r\n" for line in (
                "driver kassin, file version 1.2.0.0", "library C:\\Zelvar\\kassin.dll",
                "process 42, C:\\1Cv77\\BIN\\1cv7s.exe", f"settings {settings}")).encode("utf-8")
        note = f"{self.STAMP}! note\r\n".encode("utf-8")
        folder = Path(tempfile.mkdtemp(prefix="log-reading-"))
        try:
            path = folder / "x.log"
            path.write_bytes(exchangelog.BYTE_ORDER_MARK + header("COM3") + note + note + header("COM4") + note)
            headers, lines = exchangelog.read_log(path)
            self.assertEqual(lines, ["! note"] * 3)
            self.assertEqual([(h.before, h["settings"]) for h in headers], [(0, "COM3"), (2, "COM4")])
            self.assertEqual(headers[0]["driver"], "kassin, file version 1.2.0.0")
            self.assertEqual(headers[0]["library"], "C:\\Zelvar\\kassin.dll")
            self.assertEqual(headers[0]["process"], "42, C:\\1Cv77\\BIN\\1cv7s.exe")
            self.assertEqual(exchangelog.log_lines(path), ["! note"] * 3)
            whole = header("COM3")
            cut = whole[:whole.rindex(f"{self.STAMP}# settings".encode("utf-8"))]
            swapped = whole.split(b"\r\n")
            swapped[0], swapped[1] = swapped[1], swapped[0]
            for label, data in (("cut short", cut + note), ("ends inside", cut),
                                ("out of order", b"\r\n".join(swapped) + note)):
                with self.subTest(label), self.assertRaises(AssertionError):
                    path.write_bytes(exchangelog.BYTE_ORDER_MARK + data)
                    exchangelog.read_log(path)
        finally:
            shutil.rmtree(folder)


class RegQueryReading(unittest.TestCase):
    OUTPUT = ("\nHKEY_LOCAL_MACHINE\\Software\\Wine\\Ports\n"
              "    (Default)    REG_SZ    \n"
              "    COM7    REG_SZ    /dev/pts/3\n"
              "    Speed    REG_DWORD    0x2580\n"
              "    Name    REG_SZ    two    spaced words\n\n")

    def test_named_values_are_found(self):
        self.assertEqual(fixture.parse_reg_query(self.OUTPUT, "COM7"), "/dev/pts/3")
        self.assertEqual(fixture.parse_reg_query(self.OUTPUT, "com7"), "/dev/pts/3")
        self.assertEqual(fixture.parse_reg_query(self.OUTPUT, "Speed"), "0x2580")
        self.assertEqual(fixture.parse_reg_query(self.OUTPUT, "Name"), "two    spaced words")

    def test_default_value_and_missing_value(self):
        self.assertEqual(fixture.parse_reg_query(self.OUTPUT, None), "")
        self.assertIsNone(fixture.parse_reg_query(self.OUTPUT, "COM8"))


# ---------------------------------------------------------------------------
# The fixture's modules and its X server (Xvfb, no Wine needed)
# ---------------------------------------------------------------------------


class FixtureModules(unittest.TestCase):
    def test_every_name_the_tests_and_the_demo_use_is_exported(self):
        sources = [*HERE.glob("*.py"), *(fixture.REPO / "tools" / "demo").glob("*.py")]
        used = set()
        for source in sources:
            if source.name.startswith("fixture"):
                continue
            text = source.read_text(encoding="utf-8")
            used |= {(source.name, name) for name in re.findall(r"\bfixture\.(\w+)", text)
                     if name != "py"}
            for names in re.findall(r"^\s*from fixture import ([\w, ]+)", text, re.MULTILINE):
                used |= {(source.name, name.strip()) for name in names.split(",")}
        self.assertIn(("test_fixture.py", "WineEnv"), used)
        missing = sorted(f"{module}: fixture.{name}" for module, name in used
                         if not hasattr(fixture, name))
        self.assertEqual(missing, [])


class XServerOfItsOwn(unittest.TestCase):
    """Xvfb servers started here, with no Wine program as a client."""

    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="fixture-xserver-"))
        self.servers: list[fixture.XServer] = []
        self.addCleanup(shutil.rmtree, self.folder, True)

    def tearDown(self):
        for server in self.servers:
            server.stop()

    def server(self) -> fixture.XServer:
        server = fixture.XServer(self.folder / f"xvfb-{len(self.servers)}.log")
        self.servers.append(server)
        return server

    def test_the_display_keeps_its_state_when_the_last_client_leaves(self):
        # A server that resets itself then also drops a client connecting
        # meanwhile: a screenshot right after a window's program ended failed so.
        server = self.server()
        server.start()
        self.assertEqual(x_set_root_name(server.number, b"fixture mark"), b"fixture mark")
        time.sleep(1.0)  # a reset would be over by now
        self.assertEqual(x_root_name(server.number), b"fixture mark")

    def test_a_number_another_server_takes_at_the_same_time_is_left_to_it(self):
        held = self.server()
        held.start()
        # The later server found the number free just before the other took it.
        later = self.server()
        later.FIRST_DISPLAY = held.number
        later._taken = lambda number: number != held.number and fixture.XServer._taken(number)
        later.start()
        self.assertNotEqual(later.number, held.number)
        self.assertIsNone(held.proc.poll())
        self.assertIsNone(later.proc.poll())
        with open(f"/tmp/.X{later.number}-lock") as lock:
            self.assertEqual(int(lock.read().strip()), later.proc.pid)
        self.assertEqual(x_set_root_name(later.number, b"later"), b"later")
        self.assertEqual(x_root_name(held.number), b"")


# ---------------------------------------------------------------------------
# The runner's counting (no Wine needed)
# ---------------------------------------------------------------------------


def _gtest(passed: int, failed: int) -> fixture.GTestResult:
    cases = [fixture.GTestCase(f"S.P{i}", "passed") for i in range(passed)]
    cases += [fixture.GTestCase(f"S.F{i}", "failed") for i in range(failed)]
    return fixture.GTestResult(passed, failed, [c.name for c in cases if c.outcome == "failed"],
                               "", cases=cases, exe="s.exe")


class RunnerCounting(unittest.TestCase):
    def counts(self, outcome, results=()):
        c = run_wine_tests.count_test("m.C.test_x", outcome, list(results))
        return c.passed, c.failed, c.skipped

    def test_plain_methods_count_once(self):
        self.assertEqual(self.counts("passed"), (1, 0, 0))
        self.assertEqual(self.counts("expected_failure"), (1, 0, 0))
        self.assertEqual(self.counts("failed"), (0, 1, 0))
        self.assertEqual(self.counts("error"), (0, 1, 0))
        self.assertEqual(self.counts("unexpected_success"), (0, 1, 0))
        self.assertEqual(self.counts("skipped"), (0, 0, 1))

    def test_gtest_wrapper_counts_its_cases_instead_of_itself(self):
        self.assertEqual(self.counts("passed", [_gtest(3, 0), _gtest(2, 0)]), (5, 0, 0))
        self.assertEqual(self.counts("failed", [_gtest(3, 2)]), (3, 2, 0))

    def test_wrapper_failing_on_its_own_adds_one_failure(self):
        counts = run_wine_tests.count_test("m.C.test_x", "error", [_gtest(4, 0)])
        self.assertEqual((counts.passed, counts.failed), (4, 1))
        self.assertEqual(counts.failed_names, ["m.C.test_x"])

    def test_totals_line(self):
        line = run_wine_tests.totals_line(run_wine_tests.Counts(passed=5, failed=2))
        self.assertEqual(line, "wine: 7 tests, 5 passed, 2 failed")
        line = run_wine_tests.totals_line(run_wine_tests.Counts(passed=1, skipped=2))
        self.assertEqual(line, "wine: 3 tests, 1 passed, 0 failed, 2 skipped")


DEMO_MODULE = '''
import unittest
import fixture

XML = """<testsuites><testsuite name="D">
<testcase name="A" status="run" result="completed" classname="D"/>
<testcase name="B" status="run" result="completed" classname="D"/>
<testcase name="C" status="run" result="completed" classname="D"/>
<testcase name="E" status="run" result="completed" classname="D"><failure>demo-gtest-failure</failure></testcase>
</testsuite></testsuites>"""


class Demo(unittest.TestCase):
    def test_passes(self):
        self.assertTrue(True)

    def test_fails(self):
        print("demo-printed-output")
        fixture.transcript.add("demo-transcript-entry")
        self.assertEqual(1, 2)

    def test_skips(self):
        self.skipTest("demo skip")

    def test_gtest_wrapper(self):
        fixture.gtest_tally.record(fixture.summarize_gtest("demo.exe", "", XML, 1, False))
'''


class RunnerEndToEnd(unittest.TestCase):
    """Runs the runner on a folder of demo tests that need no Wine."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Path(tempfile.mkdtemp(prefix="runner-demo-"))
        (cls.folder / "test_demo.py").write_text(DEMO_MODULE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_runner(self, *args):
        run = subprocess.run([sys.executable, str(HERE / "run_wine_tests.py"),
                              "--tests-dir", str(self.folder), *args],
                             capture_output=True, text=True, timeout=120)
        return run.returncode, run.stdout + run.stderr

    def test_totals_count_gtest_cases_and_failures_show_their_output(self):
        code, output = self.run_runner()
        self.assertEqual(output.rstrip().splitlines()[-1],
                         "wine: 7 tests, 4 passed, 2 failed, 1 skipped", output)
        self.assertNotEqual(code, 0)
        self.assertIn("demo-printed-output", output)
        self.assertIn("demo-transcript-entry", output)
        self.assertIn("D.E", output)
        self.assertIn("test_passes (test_demo.Demo.test_passes) ... ok", output)

    def test_pattern_selects_tests_and_clean_run_exits_zero(self):
        code, output = self.run_runner("-k", "test_passes")
        self.assertEqual(output.rstrip().splitlines()[-1], "wine: 1 tests, 1 passed, 0 failed",
                         output)
        self.assertEqual(code, 0, output)

    def test_run_with_no_test_fails(self):
        code, output = self.run_runner("-k", "no_such_test_anywhere")
        self.assertEqual(output.rstrip().splitlines()[-1], "wine: 0 tests, 0 passed, 0 failed")
        self.assertNotEqual(code, 0)


# ---------------------------------------------------------------------------
# Under Wine, in the shared prefix
# ---------------------------------------------------------------------------


class SharedWineTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = fixture.current()
        cls.programs = selftest_programs(cls.env.win_build)
        cls.probe = cls.programs["probe"]


class ProgramInputAndOutput(SharedWineTestCase):
    CYRILLIC = "Привет, мир! Ёжик № 7"

    def test_cyrillic_text_printed_by_the_program_arrives_unchanged(self):
        result = self.env.wine([self.probe, "utf8"]).assert_ok()
        self.assertEqual(result.stdout, (self.CYRILLIC + "\n").encode("utf-8"))
        self.assertEqual(result.stdout_text, self.CYRILLIC + "\n")

    def test_arguments_reach_the_program_unchanged(self):
        arguments = ["Ёжик в тумане", "plain", "C:\\dir\\file.txt", "№ 5"]
        result = self.env.wine([self.probe, "echo-args", *arguments]).assert_ok()
        self.assertEqual(result.stdout_text.splitlines(), arguments)

    def test_extra_environment_reaches_the_program(self):
        value = "Значение 42"
        result = self.env.wine([self.probe, "getenv", "FIXTURE_VALUE"],
                               extra_env={"FIXTURE_VALUE": value}).assert_ok()
        self.assertEqual(result.stdout_text, f"VALUE {value}\n")
        unset = self.env.wine([self.probe, "getenv", "FIXTURE_VALUE"])
        self.assertEqual((unset.returncode, unset.stdout_text), (1, "UNSET\n"))

    def test_standard_input_reaches_the_program_unchanged(self):
        data = "строка 1\r\nline 2\n".encode("utf-8") + bytes(range(256))
        result = self.env.wine([self.probe, "cat"], input=data).assert_ok()
        self.assertEqual(result.stdout, data)

    def test_exit_code_is_reported(self):
        for code in (0, 7, 200):
            with self.subTest(code=code):
                result = self.env.wine([self.probe, "exit", str(code)])
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.ok, code == 0)

    def test_program_past_its_timeout_is_killed_and_reported(self):
        result = self.env.wine([self.probe, "sleep", "600000"], timeout=5)
        self.assertTrue(result.timed_out)
        self.assertFalse(result.ok)
        self.assertNotEqual(result.returncode, 0)
        self.assertLess(result.seconds, 120)
        self.assertTrue(fixture._wait_until(lambda: not fixture.pid_alive(result.pid), 30))

    def test_process_left_behind_does_not_hold_up_the_call(self):
        result = self.env.wine([self.probe, "spawn-child", "600000"], timeout=120).assert_ok()
        self.assertRegex(result.stdout_text, r"^CHILD \d+\n$")
        self.assertLess(result.seconds, 60)
        children = [pid for pid in fixture.processes_with_env("WINEPREFIX", str(self.env.prefix))
                    if "sleep 600000" in command_line(pid)]
        self.assertTrue(children, "the child should still run; close() ends it")

    def test_win_path_names_unix_files_for_windows(self):
        target = self.env.scratch / "named file.txt"
        target.write_text("x")
        name = self.env.win_path(target)
        self.assertRegex(name, r"^[A-Z]:\\")
        self.assertTrue(name.endswith("\\named file.txt"), name)
        self.assertEqual(self.env.unix_path(name), str(target))


class RegistryAccess(SharedWineTestCase):
    KEY = r"HKCU\Software\FixtureSelfTest\Registry"

    def test_added_value_is_read_back_and_deleted(self):
        self.assertIsNone(self.env.reg_query(self.KEY, "Greeting"))
        self.env.reg_add(self.KEY, "Greeting", "hello there")
        self.assertEqual(self.env.reg_query(self.KEY, "Greeting"), "hello there")
        self.assertTrue(self.env.reg_delete(self.KEY, "Greeting"))
        self.assertIsNone(self.env.reg_query(self.KEY, "Greeting"))

    def test_default_value_and_missing_key(self):
        self.env.reg_add(self.KEY + r"\Default", None, "the default")
        self.assertEqual(self.env.reg_query(self.KEY + r"\Default"), "the default")
        self.assertIsNone(self.env.reg_query(self.KEY + r"\NoSuchKey"))
        self.assertIsNone(self.env.reg_query(self.KEY + r"\NoSuchKey", "Value"))


class ComRegistration(SharedWineTestCase):
    KEY = r"HKCU\Software\FixtureSelfTest\Registered"

    def test_regsvr32_registers_and_unregisters(self):
        dll = self.programs["selftest_com"]
        self.assertEqual(self.env.regsvr32(dll), 0)
        self.assertEqual(self.env.reg_query(self.KEY, "By"), "selftest_com")
        self.assertEqual(self.env.regsvr32(dll, unregister=True), 0)
        self.assertIsNone(self.env.reg_query(self.KEY, "By"))

    def test_regsvr32_of_a_missing_dll_fails(self):
        self.assertNotEqual(self.env.regsvr32(self.env.scratch / "no_such.dll"), 0)

    def test_regsvr32_of_a_dll_without_entry_points_fails(self):
        self.assertNotEqual(self.env.regsvr32(self.probe), 0)


class SerialPorts(SharedWineTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.device = cls.env.attach_device(7, [sys.executable, ECHO_DEVICE], name="echo")
        cls.env.map_unavailable_port(8)
        cls.env.reg_delete(PORTS_KEY, "COM9")

    @classmethod
    def tearDownClass(cls):
        cls.device.stop()

    def test_bytes_written_to_com7_come_back_from_the_device(self):
        payload = bytes([0x00, 0x01, 0x0D, 0x0A, 0x1A, 0x7F, 0x80, 0xFF]) + "Чек".encode("cp1251")
        result = self.env.wine([self.probe, "com-echo", "7", payload.hex()], timeout=120)
        self.assertEqual(result.stdout_text, f"READ {payload.hex()}\n", result.describe())
        self.assertEqual(result.returncode, 0)
        self.assertTrue(fixture._wait_until(lambda: payload.hex() in echoed(self.device), 30),
                        self.device.output())

    def test_registry_holds_the_com7_mapping(self):
        self.assertEqual(self.env.reg_query(PORTS_KEY, "COM7"), self.device.pty)

    def open_error(self, port: int) -> int:
        """GetLastError of CreateFileW on the port; fails the test if it opened."""
        result = self.env.wine([self.probe, "com-open", str(port)])
        self.assertEqual(result.returncode, 2, result.describe())
        match = re.fullmatch(r"OPEN_FAILED (\d+)\n", result.stdout_text)
        self.assertTrue(match, result.describe())
        return int(match.group(1))

    def test_port_mapped_to_a_directory_exists_but_fails_to_open(self):
        self.assertNotEqual(self.open_error(8), ERROR_FILE_NOT_FOUND)

    def test_port_not_mapped_is_not_found(self):
        self.assertEqual(self.open_error(9), ERROR_FILE_NOT_FOUND)


class DeviceStartFailures(SharedWineTestCase):
    def assert_reported(self, mode: str, expected: str, start_timeout: float = 15.0):
        before = {d.pid for d in self.env.live_devices()}
        with self.assertRaises(fixture.FixtureError) as caught:
            self.env.start_device([sys.executable, ECHO_DEVICE, mode], name=mode,
                                  start_timeout=start_timeout)
        self.assertIn(expected, str(caught.exception))
        self.assertEqual({d.pid for d in self.env.live_devices()}, before)

    def test_wrong_first_line_is_reported(self):
        self.assert_reported("--bad-first-line", "'ready'")

    def test_device_that_prints_nothing_is_given_up(self):
        self.assert_reported("--silent", "no PTY line", start_timeout=3)

    def test_device_that_exits_at_once_is_reported(self):
        self.assert_reported("--exit-at-once", "exit code 3")

    def test_device_output_is_collected_after_the_pty_line(self):
        device = self.env.start_device([sys.executable, ECHO_DEVICE], name="echo-direct")
        try:
            with open(device.pty, "r+b", buffering=0) as port:
                port.write(b"ping")
                self.assertTrue(fixture._wait_until(lambda: b"ping".hex() in echoed(device), 30),
                                device.output())
        finally:
            device.stop()
        self.assertFalse(device.running())
        self.assertNotIn("PTY", device.output())


class DisplayAndScreenshots(SharedWineTestCase):
    RED = (255, 0, 0)

    def test_programs_get_the_xvfb_display(self):
        result = self.env.wine([self.probe, "getenv", "DISPLAY"]).assert_ok()
        self.assertEqual(result.stdout_text, f"VALUE {self.env.display}\n")
        self.assertTrue(os.path.exists(f"/tmp/.X{self.env.xserver.number}-lock"))

    def test_window_shows_in_a_screenshot_and_goes_away(self):
        shot = self.env.scratch / "screen.png"
        self.assertEqual(count_pixels(self.env.screenshot(shot), self.RED), 0)
        window = self.env.wine_start([self.probe, "window", *map(str, self.RED), "120000"])
        try:
            self.assertTrue(window.wait_for_output("SHOWN", 60), window.output())
            area = 300 * 200
            shown = fixture._wait_until(
                lambda: count_pixels(self.env.screenshot(shot), self.RED) >= area * 0.9, 60, 0.5)
            self.assertTrue(shown, "the red window did not show on the screenshot")
        finally:
            window.stop()
        gone = fixture._wait_until(
            lambda: count_pixels(self.env.screenshot(shot), self.RED) == 0, 60, 0.5)
        self.assertTrue(gone, "the window stayed on screen after its program ended")


class GTestUnderWine(SharedWineTestCase):
    CASES = {"SampleArithmetic.AddsSmallNumbers", "SampleArithmetic.FailsWhenAsked",
             "SampleControl.SkipsWhenAsked", "SampleControl.CrashesWhenAsked",
             "SampleControl.HangsWhenAsked"}

    def setUp(self):
        self.sample = self.programs["sample_gtest"]

    def test_passing_program_adds_each_case_to_the_tally(self):
        mark = fixture.gtest_tally.mark()
        result = self.env.run_gtest(self.sample)
        self.assertEqual(result.source, "xml")
        self.assertEqual({case.name for case in result.cases}, self.CASES)
        self.assertEqual((result.passed, result.failed, result.skipped), (len(self.CASES), 0, 0))
        self.assertEqual(fixture.gtest_tally.since(mark), [result])

    def test_failures_and_skips_are_counted_per_case(self):
        mark = fixture.gtest_tally.mark()
        result = self.env.run_gtest(self.sample, record=False, extra_env={
            "SAMPLE_GTEST_FAIL": "1", "SAMPLE_GTEST_SKIP": "1"})
        self.assertEqual((result.passed, result.failed, result.skipped),
                         (len(self.CASES) - 2, 1, 1))
        self.assertEqual(result.failed_names, ["SampleArithmetic.FailsWhenAsked"])
        failed = next(c for c in result.cases if c.outcome == "failed")
        self.assertIn("failure requested by SAMPLE_GTEST_FAIL", failed.message)
        self.assertEqual(fixture.gtest_tally.since(mark), [])

    def test_crash_is_read_from_the_console_output(self):
        result = self.env.run_gtest(self.sample, record=False,
                                    extra_env={"SAMPLE_GTEST_CRASH": "1"})
        self.assertEqual(result.source, "text")
        self.assertIn("SampleControl.CrashesWhenAsked", result.failed_names)
        self.assertIn("SampleArithmetic.AddsSmallNumbers",
                      [c.name for c in result.cases if c.outcome == "passed"])
        self.assertNotEqual(result.returncode, 0)

    def test_hanging_program_is_killed_and_counted_as_failed(self):
        result = self.env.run_gtest(self.sample, record=False, timeout=20,
                                    gtest_filter="SampleControl.HangsWhenAsked",
                                    extra_env={"SAMPLE_GTEST_HANG": "1"})
        self.assertTrue(result.timed_out)
        self.assertIn("SampleControl.HangsWhenAsked", result.failed_names)
        self.assertFalse(result.ok)

    def test_filter_selects_cases(self):
        result = self.env.run_gtest(self.sample, record=False, gtest_filter="SampleArithmetic.*")
        self.assertEqual({c.name for c in result.cases},
                         {n for n in self.CASES if n.startswith("SampleArithmetic.")})

    def test_missing_program_counts_as_one_failure(self):
        result = self.env.run_gtest(self.env.scratch / "no_such_test.exe", record=False)
        self.assertEqual((result.passed, result.failed), (0, 1))


# ---------------------------------------------------------------------------
# Fresh prefixes and cleanup, with environments of their own
# ---------------------------------------------------------------------------


EARLIER_RUN = textwrap.dedent("""
    import json, sys, time
    sys.path.insert(0, sys.argv[1])
    import fixture
    probe, echo, marker = sys.argv[2:5]
    env = fixture.WineEnv().start()
    env.reg_add(r"HKCU\\Software\\FixtureSelfTest", "Marker", marker)
    (env.prefix / "drive_c" / "fixture-marker.txt").write_text(marker)
    env.attach_device(7, [sys.executable, echo], name="echo")
    env.wine([probe, "spawn-child", "600000"]).assert_ok()
    env.wine_start([probe, "sleep", "600000"])
    fixture._wait_until(lambda: len(fixture.processes_with_env(
        "WINEPREFIX", str(env.prefix))) >= 3, 60)
    pids = env.started_pids() | set(fixture.processes_with_env("WINEPREFIX", str(env.prefix)))
    print(json.dumps({"root": str(env.root), "prefix": str(env.prefix),
                      "display": env.xserver.number, "xvfb": env.xserver.proc.pid,
                      "pids": sorted(pids),
                      "alive": sorted(p for p in pids if fixture.pid_alive(p))}), flush=True)
    time.sleep(600)
""")


class FreshPrefixAndCleanup(unittest.TestCase):
    """An earlier run in another process is ended by SIGTERM; then a new
    environment must see nothing of it, and close() must end all it started."""

    MARKER_KEY = r"HKCU\Software\FixtureSelfTest"

    @classmethod
    def setUpClass(cls):
        programs = selftest_programs(fixture.shared().win_build)
        marker = f"run-{os.getpid()}-{time.time_ns()}"
        earlier = subprocess.Popen(
            [sys.executable, "-c", EARLIER_RUN, str(HERE), str(programs["probe"]),
             str(ECHO_DEVICE), marker],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
        try:
            line = read_line(earlier.stdout, 280)
            if not line:
                os.killpg(earlier.pid, signal.SIGKILL)
                earlier.wait()
                raise RuntimeError("the earlier run printed nothing: "
                                   + earlier.stderr.read().decode(errors="replace"))
            cls.earlier = json.loads(line)
            earlier.send_signal(signal.SIGTERM)
            cls.earlier_exit = earlier.wait(timeout=120)
        finally:
            if earlier.poll() is None:
                os.killpg(earlier.pid, signal.SIGKILL)
                earlier.wait()
        cls.earlier_left = [p for p in cls.earlier["pids"] if fixture.pid_alive(p)]
        cls.earlier_prefix_processes = fixture.processes_with_env("WINEPREFIX",
                                                                  cls.earlier["prefix"])

        env = fixture.WineEnv().start()
        try:
            cls.fresh = {
                "prefix": str(env.prefix),
                "registry marker": env.reg_query(cls.MARKER_KEY, "Marker"),
                "file marker": (env.prefix / "drive_c" / "fixture-marker.txt").exists(),
                "COM7": env.reg_query(PORTS_KEY, "COM7"),
            }
            env.attach_device(7, [sys.executable, ECHO_DEVICE], name="echo")
            env.wine([programs["probe"], "spawn-child", "600000"]).assert_ok()
            env.wine_start([programs["probe"], "sleep", "600000"])
            fixture._wait_until(lambda: len(fixture.processes_with_env(
                "WINEPREFIX", str(env.prefix))) >= 3, 60)
            cls.before_close = env.started_pids() | set(
                fixture.processes_with_env("WINEPREFIX", str(env.prefix)))
            cls.alive_before_close = {p for p in cls.before_close if fixture.pid_alive(p)}
            cls.leftover_child = [p for p in cls.alive_before_close
                                  if "sleep 600000" in command_line(p)]
            cls.closed_root = env.root
            cls.closed_prefix = str(env.prefix)
            cls.closed_display = env.xserver.number
            cls.closed_xvfb = env.xserver.proc.pid
        finally:
            env.close()

    def assert_display_removed(self, number: int, xvfb_pid: int) -> None:
        """The Xvfb has ended and its lock file is gone. Other runs on this
        machine take free numbers too: a lock there now must be another
        server's, not a lock that this one left behind."""
        self.assertFalse(fixture.pid_alive(xvfb_pid))
        try:
            with open(f"/tmp/.X{number}-lock") as lock:
                owner = int(lock.read().strip())
        except FileNotFoundError:
            return
        self.assertNotEqual(owner, xvfb_pid, f"the lock of :{number} stayed behind")

    def test_sigterm_ends_every_process_of_the_earlier_run(self):
        self.assertEqual(self.earlier_exit, -signal.SIGTERM)
        self.assertGreaterEqual(len(self.earlier["alive"]), 5, self.earlier)
        self.assertEqual(self.earlier_left, [])
        self.assertEqual(self.earlier_prefix_processes, [])

    def test_sigterm_removes_the_earlier_prefix_and_display(self):
        self.assertFalse(Path(self.earlier["root"]).exists())
        self.assert_display_removed(self.earlier["display"], self.earlier["xvfb"])

    def test_new_prefix_has_nothing_from_the_earlier_run(self):
        self.assertNotEqual(self.fresh["prefix"], self.earlier["prefix"])
        self.assertIsNone(self.fresh["registry marker"])
        self.assertFalse(self.fresh["file marker"])
        self.assertIsNone(self.fresh["COM7"])

    def test_close_ends_every_process_it_started(self):
        self.assertTrue(self.leftover_child, "the Windows child should run before close()")
        self.assertGreaterEqual(len(self.alive_before_close), 5)
        self.assertEqual([p for p in self.alive_before_close if fixture.pid_alive(p)], [])
        self.assertEqual(fixture.processes_with_env("WINEPREFIX", self.closed_prefix), [])

    def test_close_removes_the_prefix_and_display(self):
        self.assertFalse(self.closed_root.exists())
        self.assert_display_removed(self.closed_display, self.closed_xvfb)


if __name__ == "__main__":
    unittest.main()
