"""kassin.dll under Wine reads a loaded control tape through the Win32 port:
GetSumm and a few ReadSale calls against zv-zelvar15-sim on a pty, with the
values checked and the tape read in blocks."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402

PROFILE = "Sample AddIn Profile Name"
TAPE_PORT = 9

# 45 records on the tape (a block of 42 and one of 3), one in progress.
TAPE = """\
tape-number 17 A
shift 01.07.24 08:00
counter 1 100.00
tax 2 10 kind 1
plu 10 54.90 dept 3 name "Молоко" barcode 460123456789
plu 4100 7.50 dept 2 name "Ext"
sale 12.34 dept 2 at 09:05
plu-sale 10 1.5 tax 2
sale 5.00 return at 09:10
plu-sale 4100 2 credit
""" + "sale 1.00 dept 5\n" * 40 + """\
plu-sale 10 2 tax 2
receipt
sale 3.00 dept 4 at 10:09
"""


class ScriptAnswers:
    """What addinhost.exe printed, per command: the lines after `> command`."""

    def __init__(self, text: str):
        self.text = text
        self.steps: list[tuple[str, list[str]]] = []
        for line in text.splitlines():
            if line.startswith("> "):
                self.steps.append((line[2:], []))
            elif self.steps:
                self.steps[-1][1].append(line)

    def values(self, command: str) -> list[str]:
        """The value of every answer to `command` (a `get`): `VT_I4 0`, `VT_BSTR "..."`."""
        out = []
        for text, answers in self.steps:
            if text == command:
                if not answers or not answers[0].startswith("get: S_OK "):
                    raise AssertionError(f"{command}: {answers}\n{self.text}")
                out.append(answers[0][len("get: S_OK "):])
        return out


class KassinTapeTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "kassin.dll") == 0
        tape = Path(env.scratch) / "kassin-tape.txt"
        tape.write_text(TAPE, encoding="utf-8")
        sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
        cls.register = env.start_device([str(sim), "--tape", str(tape)], name="kassin-tape")
        env.map_com_ports({TAPE_PORT: cls.register.pty})

    @classmethod
    def tearDownClass(cls):
        cls.register.stop()

    def run_host(self, body: str) -> ScriptAnswers:
        env = self.env
        script = "".join(f'profile-set "{PROFILE}" "{key}" {value}\n' for key, value in
                         (("Enabled:", 1), ("Port:", TAPE_PORT), ("BaudRate:", 0), ("DeviceNumber:", 0)))
        script += "create AddIn.kassin\ninit\n" + body + "shutdown\nrelease\n"
        path = Path(env.scratch) / "kassin-tape-script.txt"
        path.write_text(script, encoding="utf-8")
        result = env.wine([str(Path(env.dist) / "addinhost.exe"), env.win_path(path)], timeout=300)
        self.assertTrue(result.ok, result.describe())
        run = ScriptAnswers(result.stdout_text)
        self.assertEqual([line for line in run.text.splitlines() if line.startswith("error:")], [], run.text)
        return run

    def test_get_summ_and_read_sale_over_a_loaded_tape(self):
        fields = ["LastError", "SaleNumber", "CheckNumber", "ControlTypeNumber", "DateTimeString", "PLUNumber",
                  "PLUSign", "Credit", "Name", "BarCode", "Price", "Quantity", "Department", "TaxNumber", "Tax",
                  "TaxSign", "Sum"]
        body = "proc GetSumm\nget Cash\nget LastError\nproc ResetReadSale\n"
        body += "proc ReadSale\n" + "".join(f"get {f}\n" for f in fields)
        body += ("proc ReadSale\n" + "".join(f"get {f}\n" for f in fields)) * 4
        run = self.run_host(body)

        cash = run.values("get Cash")
        self.assertEqual(len(cash), 1)
        # 100.00 + 3.00 in progress + 12.34 + (82.35 + 10 % = 90.59) - 5.00 + 40 x 1.00 + (109.80 + 10 % = 120.78);
        # the credit sale of PLU 4100 does not count. Whole hundredths: exactly the double nearest 361.71.
        self.assertEqual(cash[0], "VT_R8 361.71")
        self.assertEqual(run.values("get LastError")[0], "VT_I4 0")

        def sale(i):
            return {f: run.values(f"get {f}")[i + (1 if f == "LastError" else 0)] for f in fields}

        expected = [
            {"LastError": "VT_I4 0", "SaleNumber": "VT_I4 1", "CheckNumber": "VT_I4 1", "ControlTypeNumber": "VT_I4 17",
             "DateTimeString": 'VT_BSTR "01.07.24 9:05"', "PLUNumber": "VT_I4 0", "Credit": "VT_I4 0",
             "Name": 'VT_BSTR ""', "Price": "VT_R8 12.34", "Quantity": "VT_R8 1", "Department": "VT_I4 2",
             "TaxNumber": "VT_I4 0", "Sum": "VT_R8 12.34"},
            {"SaleNumber": "VT_I4 2", "CheckNumber": "VT_I4 1", "DateTimeString": 'VT_BSTR ""', "PLUNumber": "VT_I4 10",
             "PLUSign": "VT_I4 0", "Name": 'VT_BSTR "Молоко     "', "BarCode": 'VT_BSTR "4601234567893"',
             "Price": "VT_R8 54.9", "Quantity": "VT_R8 1.5", "Department": "VT_I4 3", "TaxNumber": "VT_I4 2",
             "Tax": "VT_R8 10", "TaxSign": "VT_I4 1", "Sum": "VT_R8 90.59"},
            {"SaleNumber": "VT_I4 3", "CheckNumber": "VT_I4 2", "DateTimeString": 'VT_BSTR "01.07.24 9:10"',
             "Price": "VT_R8 5", "Quantity": "VT_R8 -1", "Sum": "VT_R8 -5", "Department": "VT_I4 1",
             "TaxNumber": "VT_I4 0", "Tax": "VT_R8 0"},
            {"SaleNumber": "VT_I4 4", "PLUNumber": "VT_I4 4100", "Credit": "VT_I4 1", "Name": 'VT_BSTR "Ext        "',
             "BarCode": 'VT_BSTR ""', "Price": "VT_R8 7.5", "Quantity": "VT_R8 2", "Department": "VT_I4 2",
             "Sum": "VT_R8 15"},
            {"SaleNumber": "VT_I4 5", "CheckNumber": "VT_I4 2", "PLUNumber": "VT_I4 0", "Credit": "VT_I4 0",
             "Price": "VT_R8 1", "Department": "VT_I4 5", "Sum": "VT_R8 1"},
        ]
        for i, want in enumerate(expected):
            got = sale(i)
            for field, value in want.items():
                message = f"ReadSale {i + 1}: {field}\n{run.text}"
                if value.startswith("VT_R8 "):   # 82.35 + 8.24 is 90.58999999999999 in binary
                    self.assertTrue(got[field].startswith("VT_R8 "), message)
                    self.assertAlmostEqual(float(got[field][6:]), float(value[6:]), places=9, msg=message)
                else:
                    self.assertEqual(got[field], value, message)

        # The tape was read in blocks of 42 records, the last block up to the all-zero record's block.
        out = self.register.output()
        self.assertIn("read tape @0080 x252:", out, self.register.describe())
        self.assertIn("read tape @017C x252:", out)
        self.assertNotIn("read tape @0086 x6:", out, "no record read on its own")


if __name__ == "__main__":
    unittest.main()
