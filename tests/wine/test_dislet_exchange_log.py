"""dislet.dll's exchange log under Wine: switched on by the environment
variable DISLET_EXCHANGE_LOG, the host stand-in's calls and the display's
frames and replies land in <folder>\\dislet.log; a folder that does not exist
changes nothing; the file rotates at DISLET_EXCHANGE_LOG_LIMIT_KB."""

import os
import re
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from exchangelog import log_lines  # noqa: E402
from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost, device_frames  # noqa: E402

PORT = 3
CONNECTED = f"""profile-set AddInDisplay "NumPort:0" {PORT}
profile-set AddInDisplay "CodeTable:0" 11
create AddIn.AddInDisplay
init
proc Connect
"""
# A few display commands: a text, a cursor the display refuses, a clear, a
# text and the read-back, then the line closed.
COMMANDS = (CONNECTED + 'proc AddString "Привет"\nproc SetCursor 5\nget CodeError\nproc Clear 1 40\n'
            'proc PutString "Касса 1"\nproc GetString\nget String\nproc Disconnect\nshutdown\nrelease\n')


def dll() -> Path:
    return Path(current().dist) / "dislet.dll"


def run_with(script: str, extra_env: dict | None = None, timeout: float = 180) -> ScriptRun:
    """Runs a stand-in script as hostscript.run_script does, with more environment."""
    env = current()
    handle, path = tempfile.mkstemp(suffix=".txt", dir=env.scratch)
    with os.fdopen(handle, "w", encoding="utf-8") as out:
        out.write(script)
    result = env.wine([str(addinhost()), env.win_path(path)], timeout=timeout, extra_env=extra_env)
    if not result.ok:
        raise AssertionError(f"addinhost.exe failed\n{result.describe()}")
    return ScriptRun(result)


def in_order(test: unittest.TestCase, lines: list[str], expected: list[str]) -> None:
    """Each expected line is there, after the one before it."""
    at = 0
    for want in expected:
        try:
            at = lines.index(want, at) + 1
        except ValueError:
            test.fail(f"missing (or out of order): {want!r}\n" + "\n".join(lines))


class DisletExchangeLog(unittest.TestCase):
    """A display simulator on COM3 that refuses the cursor command."""

    def setUp(self):
        self.env = current()
        self.assertEqual(self.env.regsvr32(dll()), 0)
        self.display = None
        self.fresh_display()

    def fresh_display(self):
        """A display just switched on: blank screen, nothing logged yet."""
        if self.display:
            self.display.stop()
        sim = Path(self.env.native_build) / "sim" / "display" / "zv-display-sim"
        self.display = self.env.attach_device(PORT, [str(sim), "--reply-delay", "20", "--nak", "P"])

    def tearDown(self):
        self.display.stop()

    def folder(self) -> Path:
        return Path(tempfile.mkdtemp(prefix="dislet-log-", dir=self.env.scratch))

    def device_lines(self, expected_frames: int) -> list[str]:
        """What the simulator printed (commands and screens), once at least
        `expected_frames` commands are there."""
        def lines():
            return self.display.output().splitlines()
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and len(device_frames("\n".join(lines()))) < expected_frames:
            time.sleep(0.1)
        time.sleep(0.3)  # anything more that would arrive
        return [line for line in lines() if line.startswith(("CMD ", "DISPLAY "))]

    def test_the_calls_the_frames_and_the_replies_are_logged(self):
        folder = self.folder()
        run = run_with(COMMANDS, {"DISLET_EXCHANGE_LOG": self.env.win_path(folder)})
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answer("get CodeError"), "get: S_OK VT_I4 5")
        lines = log_lines(folder / "dislet.log")
        in_order(self, lines, [
            "= Соединить/Connect()",
            "! port COM3 opened, 9600 8N1",
            "> 04 01 49 3A 4E 17 | code table 11 Russia",
            "< 06 | ACK",
            "> 04 01 43 31 58 17 | clear 1..40",
            "< 06 | ACK",
            "= Соединить/Connect -> error 0",
            '= ДобавитьСтроку/AddString("Привет")',
            '> 8F E0 A8 A2 A5 E2 | text "Привет" at position 1',
            "= ДобавитьСтроку/AddString -> error 0",
            '= УстановитьКурсор/SetCursor("5")',
            "> 04 01 50 35 17 | cursor 5",
            "< 15 | NAK (command P) -> error 5: Ошибка установки курсора",
            "= УстановитьКурсор/SetCursor -> error 5: Ошибка установки курсора",
            '= Очистить/Clear("1", "40")',
            "> 04 01 43 31 58 17 | clear 1..40",
            "< 06 | ACK",
            '= ВывестиСтроку/PutString("Касса 1")',
            '> 8A A0 E1 E1 A0 20 31 | text "Касса 1" at position 1',
            "= ПолучитьСтроку/GetString()",
            "> 04 01 54 17 | read back",
            "= ПолучитьСтроку/GetString -> error 0",
            "= Разъединить/Disconnect()",
            "! port COM3 closed",
            "= Разъединить/Disconnect -> error 0",
        ])
        # The read-back's line shows the text that String then held.
        string = run.answer("get String")
        self.assertTrue(string.startswith('get: S_OK VT_BSTR "Касса 1'), string)
        shown = string[len("get: S_OK VT_BSTR "):]
        read_back = [line for line in lines if line.startswith("< ") and "read back" in line]
        self.assertEqual(len(read_back), 1, "\n".join(lines))
        self.assertTrue(read_back[0].startswith("< 8A A0 E1 E1 A0 20 31 20"), read_back[0])
        self.assertTrue(read_back[0].endswith(f"| read back 40 of 40 bytes: text {shown} appended"), read_back[0])
        self.assertFalse((folder / "dislet.1.log").exists())

    def test_a_log_folder_that_does_not_exist_changes_nothing(self):
        missing = Path(self.env.scratch) / "no-such-folder" / "log"
        runs = {}
        for name, extra in (("no log", None),
                            ("missing folder", {"DISLET_EXCHANGE_LOG": self.env.win_path(missing)}),
                            ("log on", {"DISLET_EXCHANGE_LOG": self.env.win_path(self.folder())})):
            self.fresh_display()
            run = run_with(COMMANDS, extra)
            runs[name] = (run.text, self.device_lines(7))
        self.assertFalse(missing.parent.exists(), "nothing was made for the log")
        text, device = runs["no log"]
        self.assertIn("proc: S_OK", text)
        self.assertEqual(len(device_frames("\n".join(device))), 7, device)
        for name in ("missing folder", "log on"):
            with self.subTest(name):
                self.assertEqual(runs[name][0], text, "the stand-in's output")
                self.assertEqual(runs[name][1], device, "the bytes and the screens at the display")

    def test_the_log_rotates_at_its_limit_without_cutting_a_line(self):
        folder = self.folder()
        calls = 80
        body = "".join(f'proc AddString "Строка {i:03d} {"Ж" * 29}"\n' for i in range(calls))
        run = run_with(CONNECTED + body + "release\n",
                       {"DISLET_EXCHANGE_LOG": self.env.win_path(folder), "DISLET_EXCHANGE_LOG_LIMIT_KB": "16"})
        self.assertEqual(run.errors(), [], run.text)
        current_file, previous_file = folder / "dislet.log", folder / "dislet.1.log"
        self.assertTrue(previous_file.exists(), sorted(p.name for p in folder.iterdir()))
        for path in (previous_file, current_file):
            self.assertLessEqual(path.stat().st_size, 16 * 1024, path.name)
        lines = log_lines(previous_file) + log_lines(current_file)
        # The calls kept are the newest ones, none lost between the files,
        # each with its text sent and its outcome.
        numbers = [int(m.group(1)) for m in
                   (re.match(r'= ДобавитьСтроку/AddString\("Строка (\d{3}) ', line) for line in lines) if m]
        self.assertEqual(numbers, list(range(calls - len(numbers), calls)))
        self.assertGreater(len(numbers), 20)
        sent = [int(m.group(1)) for m in (re.search(r'\| text "Строка (\d{3}) Ж+" at position', line)
                                          for line in lines) if m]
        self.assertEqual(sent[-len(numbers):], numbers)
        outcomes = [line for line in lines if line == "= ДобавитьСтроку/AddString -> error 0"]
        self.assertGreaterEqual(len(outcomes), len(numbers))


if __name__ == "__main__":
    unittest.main()
