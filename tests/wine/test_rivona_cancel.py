"""rivona.dll's Отмена under Wine, pressed through the host stand-in's
on-window actions: before the transfer it cancels (101, nothing printed);
after the print request it can no longer undo the register, so the dialog
no longer offers it and the answer is what the register did (1, or 0 with
31), never 101.

Ports: COM3 has a register whose cashier asks 0.5 s into each wait, that
prints a line every 1.5 s (a receipt of this module takes about 24 s) and
that would print the receipt again on a repeated run write; COM4 a register
whose cashier does nothing unless told (stdin "request").
"""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

SLOW, MANUAL = 3, 4
BODY = [("ХЛЕБ БЕЛЫЙ", 25.5, 2, 1), ("МОЛОКО", 40, 1, 2), ("СЫР", 310.4, 0.25, 3)]
HEADER = [("МАГАЗИН", 1), ("КАССА 1", 0)]
FOOTER = [("СПАСИБО", 0)]
WAIT_TEXT = '"        Для запроса и вывода чека\\r\\nнажмите на ККМ клавиши \\"ФЦ\\" и \\"ВВ\\""'
DIALOG = '"Информация "'
# The on-window actions of the print after its request, counted from when
# the script arms them: the first holds the dialog (it has no button 999)
# until HOLD_MS, the press of Отмена then waits for an enabled Отмена until
# PRESS_MS, and the close box comes after it. The register's print lasts
# about 24 s from the print request, which comes a few seconds into the wait.
HOLD_MS, PRESS_MS = 12000, 15000


def q(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class RivonaCancel(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "rivona.dll") == 0
        sim = Path(env.native_build) / "sim" / "zelvar12" / "zv-zelvar12-sim"
        cls.slow = env.start_device([str(sim), "--cashier-after-ms", "500", "--print-line-ms", "1500",
                                     "--repeated-run", "prints-again"], name="zelvar12-slow-print")
        cls.manual = env.start_device([str(sim)], name="zelvar12-cancel-manual")
        env.map_com_ports({SLOW: cls.slow.pty, MANUAL: cls.manual.pty})
        cls.tables = Path(env.scratch) / "rivona-cancel-tables"
        cls.tables.mkdir(parents=True, exist_ok=True)
        write_receipt(cls.tables, body=BODY, header=HEADER, footer=FOOTER)

    @classmethod
    def tearDownClass(cls):
        cls.slow.stop()
        cls.manual.stop()

    def start(self, port: int, actions: str, name: str):
        script = Path(self.env.scratch) / f"rivona-cancel-{name}.txt"
        script.write_text(f"create AddIn.Rivona\ninit\nset NomerPort {port}\n"
                          f"set PathDBF {q(self.env.win_path(self.tables) + chr(92))}\n"
                          f"func TakePort\n{actions}func PrnCheck 500\nfunc GetFrErr\nfunc GetFrErrMsg\n"
                          "func FreePort\nshutdown\nrelease\n", encoding="utf-8")
        return self.env.wine_start([str(addinhost()), self.env.win_path(script)])

    @staticmethod
    def receipts(device, since: int) -> int:
        return device.output()[since:].count("RECEIPT BEGIN")

    def test_cancel_after_the_print_request_leaves_the_registers_outcome(self):
        since = len(self.slow.output())
        started = time.monotonic()
        host = self.start(SLOW, f"on-window Информация press #999 within {HOLD_MS}\n"
                                f"on-window Информация press Отмена within {PRESS_MS}\n"
                                "on-window Информация close within 60000\n", "after-print-request")
        # The register runs "ВВ" before the first action acts on the dialog
        # (the actions are armed after the host started).
        printed_at = None
        while time.monotonic() - started < 120 and host.running():
            if "EVENT KEYS ВВ" in self.slow.output()[since:]:
                printed_at = time.monotonic() - started
                break
            time.sleep(0.05)
        run = ScriptRun(host.wait(timeout=180))
        self.assertEqual(run.errors(), [], run.text)
        self.assertIsNotNone(printed_at, run.text)
        self.assertLess(printed_at, HOLD_MS / 1000, "the print request came before Отмена was tried")
        answers = run.answers("func PrnCheck 500")
        self.assertEqual(answers[:3], [
            f'on-window: {DIALOG} has no button "#999" within {HOLD_MS} ms (buttons: "Отмена")',
            f'on-window: {DIALOG} has no enabled button "Отмена" within {PRESS_MS} ms (buttons: "Отмена")',
            f'on-window: {DIALOG} closed text "Печать чека…"',
        ], run.text)
        result, code = answers[3], run.answer("func GetFrErr")
        self.assertIn((result, code), [("func: S_OK VT_I4 1", "func: S_OK VT_I4 0"),
                                       ("func: S_OK VT_I4 0", "func: S_OK VT_I4 31")], run.text)
        self.assertNotEqual(code, "func: S_OK VT_I4 101")
        self.assertTrue(self.slow.wait_for_output("RECEIPT END", timeout=10))
        self.assertEqual(self.receipts(self.slow, since), 1, self.slow.output()[since:])

    def test_cancel_before_the_transfer_prints_nothing(self):
        since = len(self.manual.output())
        host = self.start(MANUAL, "on-window Информация press Отмена within 60000\n", "before-transfer")
        run = ScriptRun(host.wait(timeout=120))
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answers("func PrnCheck 500"),
                         [f"on-window: {DIALOG} pressed \"Отмена\" text {WAIT_TEXT}", "func: S_OK VT_I4 0"], run.text)
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 101")
        self.assertEqual(run.answer("func GetFrErrMsg"), 'func: S_OK VT_BSTR "Вывод чека отменен"')
        # The cashier asks after the cancel: nobody waits any more.
        self.manual.command("request")
        time.sleep(1.5)
        self.manual.command("echo done")
        self.assertTrue(self.manual.wait_for_output("OK echo done", timeout=10))
        self.assertEqual(self.receipts(self.manual, since), 0)
        self.assertNotIn("REQUEST seen", self.manual.output()[since:])


if __name__ == "__main__":
    unittest.main()
