"""rivona.dll's exchange log under Wine: switched on by the registry value
HKCU\\Software\\Zelvar\\rivona\\ExchangeLog, overridden by the environment
variable RIVONA_EXCHANGE_LOG, and harmless when its folder does not exist.

A sale goes through the host stand-in to a register simulator on a pty
(COM3, its cashier asks for each receipt 1.5 s into the wait, its traffic on
stderr). The log's lines are checked by content; a run whose log cannot be
opened is compared with a run without a log: the stand-in's answers, the
blocks written into the register and the printed receipt must be the same.
"""

import os
import re
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from exchangelog import log_lines  # noqa: E402
from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

PORT = 3
KEY = r"HKCU\Software\Zelvar\rivona"
BODY = [("ХЛЕБ БЕЛЫЙ", 25.5, 2, 1), ("МОЛОКО", 40, 1, 2), ("СЫР", 310.4, 0.25, 3)]
HEADER = [("МАГАЗИН", 1), ("КАССА 1", 0)]
FOOTER = [("СПАСИБО", 0)]
SALE = "func TakePort\nset LinesCount 1\nfunc PrnCheck 500\nfunc GetFrErr\nfunc GetFrErrMsg\nproc FreePort\n"
# ЗЕЛВАР-12 firmware 2.3: where the PC's minutes go into the register clock.
KEY_BUFFER, CONTROL_BYTE, SET_MINUTES = 0xF39F, 0xF595, 0x56
TRAFFIC = re.compile(r": ->dev \[\d+\]((?: [0-9A-F]{2})*)")
CLOCK_LINE = re.compile(r"\d\d\.\d\d\.\d\d \d\d:\d\d")


def q(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def to_device(stderr: str) -> bytes:
    """The bytes the computer sent, from the simulator's traffic lines."""
    return bytes(int(h, 16) for m in TRAFFIC.finditer(stderr) for h in m.group(1).split())


def writes(stream: bytes) -> list[tuple[int, int, bytes]]:
    """The writes of a stream of request frames: (command, address, data) for
    each working-memory or internal write whose data phase followed. A retry
    repeats its write and a no-answer leaves out the data: consecutive
    repeats are one write. The PC's minutes put into the register clock are
    left out (they differ from run to run, and near a full hour nothing is
    written)."""
    frame = b"\xF0" * 6
    found = []
    i = 0
    while i + 13 <= len(stream):
        if stream[i:i + 6] != frame:
            i += 1
            continue
        command, low, high, length = stream[i + 6:i + 10]
        i += 13
        if command == 0x01 or (command == 0x03 and high == 0x01):
            if stream[i:i + 6] == frame:
                continue  # refused: the data phase never went
            entry = (command, low | (high << 8) if command == 0x01 else low, bytes(stream[i:i + length]))
            i += length
            if not found or found[-1] != entry:
                found.append(entry)
    out = []
    skip = 0
    for n, entry in enumerate(found):
        if skip:
            skip -= 1
            continue
        following = found[n + 1:n + 3]
        if (entry[:2] == (0x01, KEY_BUFFER) and len(following) == 2
                and following[0] == (0x01, CONTROL_BYTE, bytes([SET_MINUTES]))
                and following[1] == (0x01, CONTROL_BYTE, b"\x00")):
            skip = 2
            continue
        out.append(entry)
    return out


def receipt_text(output: str) -> list[str]:
    """The printed receipts of a stretch of simulator output, without the
    lines that carry the time or the receipt's number."""
    lines = []
    for line in output.splitlines():
        if line.startswith("RECEIPT BEGIN") or CLOCK_LINE.search(line):
            continue
        if line.startswith("RECEIPT END"):
            line = re.sub(r"^RECEIPT END \d+", "RECEIPT END", line)
        if line.startswith("RECEIPT") or line.startswith("|"):
            lines.append(line)
    return lines


class RivonaExchangeLog(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "rivona.dll") == 0
        sim = Path(env.native_build) / "sim" / "zelvar12" / "zv-zelvar12-sim"
        cls.register = env.start_device([str(sim), "--cashier-after-ms", "1500", "--verbose"],
                                        name="zelvar12-log")
        env.map_com_ports({PORT: cls.register.pty})
        cls.tables = Path(env.scratch) / "rivona-log-tables"
        cls.tables.mkdir(parents=True, exist_ok=True)
        write_receipt(cls.tables, body=BODY, header=HEADER, footer=FOOTER)

    @classmethod
    def tearDownClass(cls):
        cls.register.stop()

    def setUp(self):
        self.env.reg_delete(KEY, "ExchangeLog")

    def tearDown(self):
        # Other tests in this prefix run without a log.
        self.env.reg_delete(KEY, "ExchangeLog")

    def folder(self, name: str) -> Path:
        path = Path(self.env.scratch) / "rivona-log" / self.id().split(".")[-1] / name
        path.mkdir(parents=True, exist_ok=True)
        return path

    def sale(self, extra_env: dict | None = None) -> dict:
        """One sale through the stand-in: its answers, the writes the register
        took and the receipt it printed."""
        out_before, err_before = len(self.register.output()), len(self.register.errors())
        script = Path(self.env.scratch) / f"rivona-log-{self.id().split('.')[-1]}.txt"
        script.write_text(f"create AddIn.Rivona\ninit\nset NomerPort {PORT}\n"
                          f"set PathDBF {q(self.env.win_path(self.tables) + chr(92))}\n"
                          f"{SALE}shutdown\nrelease\n", encoding="utf-8")
        result = self.env.wine([str(addinhost()), self.env.win_path(script)], timeout=240, extra_env=extra_env)
        self.assertTrue(result.ok, result.describe())
        run = ScriptRun(result)
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answer("func PrnCheck 500"), "func: S_OK VT_I4 1", run.text)
        self.assertTrue(self.register.wait_for_output("RECEIPT END", timeout=10))
        time.sleep(0.5)  # the rest of the receipt and the last traffic lines
        return {
            "answers": run.steps,
            "writes": writes(to_device(self.register.errors()[err_before:])),
            "receipt": receipt_text(self.register.output()[out_before:]),
        }

    def assert_sale_logged(self, lines: list[str]):
        text = "\n".join(lines)
        self.assertIn('= ПечатьЧека/PrnCheck("500")', lines, text)
        self.assertIn("= ПечатьЧека/PrnCheck -> 1, error 0", lines, text)
        self.assertIn("= ПолучитьНомерОшибки/GetFrErr -> 0", lines, text)
        self.assertIn("= set КоличествоСтрок/LinesCount = \"1\"", lines, text)
        # A request by its address and name with its attempt, and the reply decoded.
        self.assertIn("> F0 F0 F0 F0 F0 F0 04 FA F2 01 0F 0F F0 | read block 0xF2FA CommaModeByte, 1 byte, attempt 1",
                      lines, text)
        self.assertIn("< 23 01 24 | check right: firmware 2.3", lines, text)
        self.assertRegex(text, r"(?m)^> F0 F0 F0 F0 F0 F0 01 D9 F3 09 0F 0F 0B \| write block 0xF3D9 PriceArea, "
                               r"9 bytes, attempt \d+$")
        self.assertRegex(text, r"(?m)^> 00 00 02 55 00 00 00 20 00 \| purchase 1 price 25\.50, quantity 2\.000$")
        self.assertRegex(text, r'(?m)^> 01 .* \| purchase 3 name "СЫР"$')
        self.assertRegex(text, r'(?m)^> 02 .* \| header line 1 wide "МАГАЗИН"$')
        # The payment records counted before and after the print.
        before = re.search(r"(?m)^! payment records before the print: (\d+)$", text)
        after = re.search(r"(?m)^! payment records after the print: (\d+) \((\d+) new for 3 purchase\(s\)\): "
                          r"print confirmed$", text)
        self.assertIsNotNone(before, text)
        self.assertIsNotNone(after, text)
        self.assertEqual(int(after.group(1)) - int(before.group(1)), int(after.group(2)))
        self.assertGreaterEqual(int(after.group(2)), 3)
        self.assertRegex(text, r'(?m)^! keys "ВВ" done after \d+ ms$')
        # The call line comes before the exchanges it caused, its answer after.
        call = lines.index('= ПечатьЧека/PrnCheck("500")')
        answer = lines.index("= ПечатьЧека/PrnCheck -> 1, error 0")
        waiting = lines.index("! waiting for the cashier's request, a poll every 400 ms")
        self.assertLess(call, waiting)
        self.assertLess(waiting, answer)

    def test_the_registry_value_switches_the_log_on(self):
        folder = self.folder("registry")
        self.env.reg_add(KEY, "ExchangeLog", self.env.win_path(folder))
        self.sale()
        self.assertEqual(sorted(p.name for p in folder.iterdir()), ["rivona.log"])
        self.assert_sale_logged(log_lines(folder / "rivona.log"))

    def test_the_environment_variable_overrides_the_registry(self):
        by_registry, by_environment = self.folder("registry"), self.folder("environment")
        self.env.reg_add(KEY, "ExchangeLog", self.env.win_path(by_registry))
        with self.subTest("another folder"):
            self.sale({"RIVONA_EXCHANGE_LOG": self.env.win_path(by_environment)})
            self.assertEqual(list(by_registry.iterdir()), [])
            self.assert_sale_logged(log_lines(by_environment / "rivona.log"))
        with self.subTest("off"):
            for path in by_environment.iterdir():
                path.unlink()
            self.sale({"RIVONA_EXCHANGE_LOG": "off"})
            self.assertEqual(list(by_registry.iterdir()), [])
            self.assertEqual(list(by_environment.iterdir()), [])

    def test_a_log_folder_that_does_not_exist_changes_nothing(self):
        without = self.sale()
        base = Path(self.env.scratch) / "rivona-log"
        base.mkdir(parents=True, exist_ok=True)
        missing = base / "no such folder"
        self.assertFalse(missing.exists())
        self.env.reg_add(KEY, "ExchangeLog", self.env.win_path(base) + "\\no such folder\\deeper")
        with_missing = self.sale()
        self.assertFalse(missing.exists(), "nothing was created")
        self.assertEqual(with_missing["answers"], without["answers"])
        self.assertGreater(len(without["writes"]), 40, without["writes"])
        self.assertEqual(with_missing["writes"], without["writes"])
        self.assertIn("RECEIPT END purchases=3 total=168.60", without["receipt"])
        self.assertEqual(with_missing["receipt"], without["receipt"])


if __name__ == "__main__":
    unittest.main()
