"""A short receipt per driver through a faulty line on the pty: the
simulators drop one byte of a read reply (--line-fault), the real DLL under
Wine reads again and the receipt comes out right.

COM4: ЗЕЛВАР-12 whose line loses the third byte it sends (a data byte of
the identification read that TakePort makes), cashier at 1.5 s.
COM6: ЗЕЛВАР-15 whose line loses the second byte it sends (the data byte of
the first memory read, SetMode's mode read).
"""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import current  # noqa: E402
from hostscript import run_script  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

RIVONA_PORT, KASSIN_PORT = 4, 6   # rivona knows COM1 ... COM4 only
KASSIN_PROFILE = "Sample AddIn Profile Name"


class LineFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        for name in ("rivona.dll", "kassin.dll"):
            assert env.regsvr32(Path(env.dist) / name) == 0
        native = Path(env.native_build) / "sim"
        cls.zelvar12 = env.start_device(
            [str(native / "zelvar12" / "zv-zelvar12-sim"), "--cashier-after-ms", "1500", "--quiet",
             "--line-fault", "drop:from-device", "--line-fault-at", "2"], name="zelvar12-faulty-line")
        cls.zelvar15 = env.start_device(
            [str(native / "zelvar15" / "zv-zelvar15-sim"), "--quiet",
             "--line-fault", "drop:from-device", "--line-fault-at", "1"], name="zelvar15-faulty-line")
        env.map_com_ports({RIVONA_PORT: cls.zelvar12.pty, KASSIN_PORT: cls.zelvar15.pty})

    @classmethod
    def tearDownClass(cls):
        cls.zelvar12.stop()
        cls.zelvar15.stop()

    def run_host(self, script: str):
        run = run_script(script + "shutdown\nrelease\n", timeout=120)
        self.assertEqual(run.errors(), [], run.text)
        return run

    def test_rivona_reads_again_and_prints_the_receipt(self):
        tables = Path(self.env.scratch) / "line-faults-rivona"
        tables.mkdir(parents=True, exist_ok=True)
        write_receipt(tables, body=[("ХЛЕБ БЕЛЫЙ", 25.5, 2, 1), ("СЫР", 310.4, 0.25, 3)],
                      header=[("МАГАЗИН", 0)], footer=[("СПАСИБО", 0)])
        folder = (self.env.win_path(tables) + "\\").replace("\\", "\\\\")   # a quoted script word
        run = self.run_host(f'create AddIn.Rivona\ninit\nset NomerPort {RIVONA_PORT}\nset PathDBF "{folder}"\n'
                            "func TakePort\nset LinesCount 1\nfunc PrnCheck 200\nfunc GetFrErr\n")
        self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func PrnCheck 200"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 0")
        self.assertTrue(self.zelvar12.wait_for_output("RECEIPT END", timeout=10), self.zelvar12.describe())
        time.sleep(0.3)
        out = self.zelvar12.output()
        self.assertEqual(out.count("RECEIPT END"), 1, "printed once")
        for line in ("| ХЛЕБ БЕЛЫЙ", "| СЫР", "ИТОГ", "=128.60"):
            self.assertIn(line, out, self.zelvar12.describe())
        self.assertIn("drop byte 2 from-device", self.zelvar12.errors(), "the fault hit")

    def test_kassin_reads_again_and_closes_the_receipt(self):
        profile = "".join(f'profile-set "{KASSIN_PROFILE}" "{key}" {value}\n' for key, value in
                          (("Enabled:", 1), ("Port:", KASSIN_PORT), ("BaudRate:", 0), ("DeviceNumber:", 0)))
        steps = ["set ПарольОператора 1", "proc SetMode", "get LastError",
                 "set Цена 12.34", 'set Наименование "Хлеб"', "proc SetPrice", "get LastError",
                 "set Количество 2", "proc SetQuantity", "get LastError",
                 "set Отдел 3", "proc SetDepartment", "get LastError",
                 "set Наличные 30", "proc CloseCheckDelivery", "get LastError"]
        run = self.run_host(profile + "create AddIn.kassin\ninit\n" + "\n".join(steps) + "\n")
        answers = [run.answer("get LastError", i) for i in range(5)]
        self.assertEqual(answers, ["get: S_OK VT_I4 0"] * 5, run.text)
        out = self.zelvar15.output()
        self.assertIn('execute 02 price 12.340 "Хлеб            " -> 00', out, self.zelvar15.describe())
        self.assertEqual(out.count("execute 07 department 3"), 1, "registered once\n" + out)
        self.assertIn("execute 0D close, cash 30.000: 1 record(s), total 24.68", out, self.zelvar15.describe())
        self.assertIn("drop byte 1 from-device", self.zelvar15.errors(), "the fault hit")


if __name__ == "__main__":
    unittest.main()
