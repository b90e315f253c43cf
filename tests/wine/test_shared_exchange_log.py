"""Two host processes writing kassin.dll's exchange log into one folder under
Wine: each runs 300 sales on its own simulated register, both at once, with
rotation at 16 KiB and without. Each rotated file is kept (hard-linked) as it
appears, so that the whole history can be read back. Every file starts with
the byte-order mark and has no other, stays within the limit, begins with a
writer's header, and every line in it is whole; the host's call lines of the
two processes are exactly those each writes alone (run alone first), each
once, and each writer's sales come in its order. The header read back from a
fresh and from a rotated file names the driver, its version, the library,
the process and the settings."""

import collections
import os
import re
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from exchangelog import BYTE_ORDER_MARK, read_log  # noqa: E402
from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402

PROFILE = "Sample AddIn Profile Name"
SWITCH = "KASSIN_EXCHANGE_LOG"
SALES = 300
NO_ROTATION_KB = 1024 * 1024   # the largest limit: 600 sales fit
WRITERS = {"A": 2, "B": 3}   # writer -> its register's COM port
REPO = Path(__file__).resolve().parents[2]


def project_version() -> str:
    found = re.search(r"project\(\s*\w+\s+VERSION\s+(\d+\.\d+\.\d+)",
                      (REPO / "CMakeLists.txt").read_text(encoding="utf-8"))
    return found.group(1) + ".0"


def sales_script(writer: str, port: int) -> str:
    """Mode, then SALES receipts of one sale each, named A000, A001, ..."""
    lines = [f'profile-set "{PROFILE}" "{key}" {value}' for key, value in
             (("Enabled:", 1), ("Port:", port), ("BaudRate:", 0), ("DeviceNumber:", 0))]
    lines += ["create AddIn.kassin", "init", f"set Порт {port}", "set ПарольОператора 1",
              "proc ВключитьРежим", "get ПоследняяОшибка"]
    for i in range(SALES):
        lines += ["set Цена 2", f'set Наименование "{writer}{i:03d}"', "proc УстановитьЦену",
                  "get ПоследняяОшибка", "set Отдел 1", "proc УстановитьОтдел", "get ПоследняяОшибка",
                  "proc ЗакрытьЧек", "get ПоследняяОшибка"]
    lines += ["shutdown", "release"]
    return "\n".join(lines) + "\n"


class RotatedFiles(threading.Thread):
    """Links each new kassin.1.log into KEEP as it appears (its inode then
    outlives the next rotation); history() lists every file, oldest first."""

    def __init__(self, folder: Path, keep: Path):
        super().__init__(daemon=True)
        self.folder, self.keep = folder, keep
        self.kept: list[Path] = []
        self.inodes: set[int] = set()
        self.stopping = threading.Event()

    def look(self):
        previous = self.folder / "kassin.1.log"
        try:
            inode = previous.stat().st_ino
        except FileNotFoundError:
            return
        if inode in self.inodes:
            return
        target = self.keep / f"kept-{len(self.kept):04d}.log"
        try:
            os.link(previous, target)
        except FileNotFoundError:
            return
        self.inodes.add(target.stat().st_ino)
        self.kept.append(target)

    def run(self):
        while not self.stopping.is_set():
            self.look()
            time.sleep(0.002)

    def history(self) -> list[Path]:
        self.stopping.set()
        self.join()
        self.look()
        return self.kept + [self.folder / "kassin.log"]


class SharedExchangeLog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "kassin.dll") == 0
        sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
        cls.registers = {w: env.start_device([str(sim), "--clock", "01.07.24 10:09", "--quiet"],
                                             name=f"kassin-shared-log-{w}") for w in WRITERS}
        env.map_com_ports({port: cls.registers[w].pty for w, port in WRITERS.items()})
        cls.scripts = {}
        for writer, port in WRITERS.items():
            handle, path = tempfile.mkstemp(suffix=f"-{writer}.txt", dir=env.scratch)
            with os.fdopen(handle, "w", encoding="utf-8") as out:
                out.write(sales_script(writer, port))
            cls.scripts[writer] = env.win_path(path)
        cls.alone = {}
        # What each writes alone, both at once, each into its own folder.
        folders = {w: Path(tempfile.mkdtemp(prefix=f"kassin-alone-{w}-", dir=env.scratch)) for w in WRITERS}
        cls.run_hosts({w: folders[w] for w in WRITERS}, limit_kb=NO_ROTATION_KB)
        for writer, folder in folders.items():
            assert sorted(p.name for p in folder.iterdir()) == ["kassin.log"], list(folder.iterdir())
            cls.alone[writer] = read_log(folder / "kassin.log")[1]

    @classmethod
    def tearDownClass(cls):
        for register in cls.registers.values():
            register.stop()

    @classmethod
    def run_hosts(cls, folders: dict, limit_kb: int, watch=None) -> dict:
        """Both hosts at once, each logging into its folder; their outputs."""
        env = cls.env
        if watch:
            watch.start()
        processes = {}
        for writer in WRITERS:
            extra = {SWITCH: env.win_path(folders[writer]), SWITCH + "_LIMIT_KB": str(limit_kb)}
            processes[writer] = env.wine_start([str(addinhost()), cls.scripts[writer]], extra_env=extra)
        runs = {}
        for writer, process in processes.items():
            result = process.wait(timeout=600)
            if not result.ok:
                raise AssertionError(result.describe())
            run = ScriptRun(result)
            failed = [a for _, answers in run.steps for a in answers
                      if a.startswith("get: S_OK VT_I4") and a != "get: S_OK VT_I4 0"]
            if run.errors() or failed:
                raise AssertionError(f"writer {writer}: {run.errors()} {failed[:5]}\n{run.text[-2000:]}")
            runs[writer] = run
        return runs

    def shared_run(self, limit_kb: int):
        folder = Path(tempfile.mkdtemp(prefix="kassin-shared-", dir=self.env.scratch))
        keep = Path(tempfile.mkdtemp(prefix="kassin-kept-", dir=self.env.scratch))
        watch = RotatedFiles(folder, keep)
        self.run_hosts({w: folder for w in WRITERS}, limit_kb, watch)
        return folder, watch.history()

    def check_history(self, files: list[Path], limit: int):
        """Every file whole; the lines of all of them, the headers of each."""
        lines, headers = [], []
        for path in files:
            data = path.read_bytes()
            self.assertLessEqual(len(data), limit, path.name)
            self.assertTrue(data.startswith(BYTE_ORDER_MARK), path.name)
            self.assertEqual(data.count(BYTE_ORDER_MARK), 1, f"one byte-order mark in {path.name}")
            file_headers, file_lines = read_log(path)   # raises on a torn line
            self.assertTrue(file_headers and file_headers[0].before == 0, f"{path.name} starts with a header")
            lines += file_lines
            headers.append(file_headers)
        return lines, headers

    def check_calls(self, lines: list[str]):
        """The host's call lines: exactly those of the two writers alone,
        each writer's sales once each and in its order."""
        calls = collections.Counter(line for line in lines if line.startswith("= "))
        expected = collections.Counter()
        for writer in WRITERS:
            expected.update(line for line in self.alone[writer] if line.startswith("= "))
        missing, extra = expected - calls, calls - expected
        self.assertEqual((dict(missing), dict(extra)), ({}, {}), "call lines lost or doubled")
        for writer in WRITERS:
            names = [m.group(1) for m in (re.fullmatch(rf'= set Наименование/Name = "({writer}\d+)"', line)
                                          for line in lines) if m]
            self.assertEqual(names, [f"{writer}{i:03d}" for i in range(SALES)], writer)

    def test_two_hosts_without_rotation_lose_tear_and_double_nothing(self):
        folder, files = self.shared_run(limit_kb=NO_ROTATION_KB)
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["kassin.log"])
        lines, headers = self.check_history(files, NO_ROTATION_KB * 1024)
        self.check_calls(lines)
        # Nothing else lost either: as many lines as the two wrote alone,
        # give or take a retry that a busy machine made in one run only.
        alone = sum(len(self.alone[w]) for w in WRITERS)
        self.assertLess(abs(len(lines) - alone), alone // 100, (len(lines), alone))
        self.assertEqual({h["settings"] for h in headers[0]},
                         {"COM2, 57600 baud, device 000000", "COM3, 57600 baud, device 000000"},
                         "each writer's header")

    def test_two_hosts_with_rotation_at_16_kib_keep_every_line_once_within_the_limit(self):
        folder, files = self.shared_run(limit_kb=16)
        self.assertGreater(len(files), SALES // 5, "rotated many times")
        leftovers = sorted(p.name for p in folder.iterdir() if p.name not in ("kassin.log", "kassin.1.log"))
        self.assertEqual(leftovers, [], "a file moved aside goes when its last writer lets it go")
        lines, headers = self.check_history(files, 16 * 1024)
        self.check_calls(lines)
        # The header read back from the first (fresh) file and from a rotated one.
        for label, file_headers in (("fresh", headers[0]), ("rotated", headers[len(headers) // 2])):
            with self.subTest(label):
                self.check_header(file_headers[0])
        pids = {h["process"].split(",")[0] for file_headers in headers for h in file_headers}
        self.assertEqual(len(pids), 2, f"two processes wrote: {pids}")

    def check_header(self, header):
        self.assertEqual(header["driver"], f"kassin, file version {project_version()}")
        self.assertEqual(header["library"].lower(), self.env.win_path(Path(self.env.dist) / "kassin.dll").lower())
        match = re.fullmatch(r"(\d+), (.*)", header["process"])
        self.assertTrue(match and int(match.group(1)) > 0, header["process"])
        self.assertTrue(match.group(2).lower().endswith("\\addinhost.exe"), header["process"])
        self.assertRegex(header["settings"], r"COM[23], 57600 baud, device 000000")


if __name__ == "__main__":
    unittest.main()
