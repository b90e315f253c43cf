"""rivona's device layer on the real Win32 serial path under Wine.

rivona_wine_tests.exe (tests/wine/rivona) opens the simulated register
ЗЕЛВАР-12 (zv-zelvar12-sim on a pty, mapped to COM3), identifies it, reads
its register number, prints a receipt and waits for the cashier through the
SetTimer poll, with the real port settings and time-outs; a
silent register on COM4 shows the 25 attempts in real time, and COM2, mapped
to a directory, a port that cannot be opened. Each gtest case counts as one
test.
"""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402

REGISTER_PORT = 3
SILENT_PORT = 4
UNAVAILABLE_PORT = 2
REGISTER_NUMBER = "12345678"


class RivonaLinkWineTests(unittest.TestCase):
    def test_rivona_link(self):
        env = current()
        sim = Path(env.native_build) / "sim" / "zelvar12" / "zv-zelvar12-sim"
        exe = Path(env.win_build) / "testbin" / "rivona_wine_tests.exe"
        self.assertTrue(sim.is_file(), f"{sim} is missing: build the native tree first")
        register = env.start_device([str(sim), "--firmware", "2.3", "--register-number", REGISTER_NUMBER,
                                     "--cashier-after-ms", "300"], name="zelvar12")
        silent = env.start_device([str(sim), "--silent"], name="zelvar12-silent")
        unavailable = Path(env.scratch) / "rivona-unavailable-com2"
        unavailable.mkdir(exist_ok=True)
        env.map_com_ports({REGISTER_PORT: register.pty, SILENT_PORT: silent.pty,
                           UNAVAILABLE_PORT: unavailable})
        result = env.run_gtest(exe, {
            "ZV_ZELVAR12_PORT": str(REGISTER_PORT),
            "ZV_ZELVAR12_VERSION": "23",
            "ZV_ZELVAR12_NUMBER": REGISTER_NUMBER,
            "ZV_ZELVAR12_SILENT_PORT": str(SILENT_PORT),
            "ZV_ZELVAR12_UNAVAILABLE_PORT": str(UNAVAILABLE_PORT),
        }, timeout=240)
        report = result.report()
        self.assertEqual(result.failed, 0, report)
        self.assertGreater(result.passed, 0, report)
        self.assertEqual(result.skipped, 0, f"cases were skipped (ports not passed?)\n{report}")
        # The register saw the line that SetCommState made (Wine shows 10416 as
        # 38400 on a pty), without XON/XOFF flow control.
        self.assertTrue(register.wait_for_output("RECEIPT END 2", timeout=10), register.output())
        output = register.output()
        self.assertIn("EVENT LINE 38400 8N1", output)
        self.assertIn("xonxoff=off", output)
        self.assertIn("RECEIPT END 1 purchases=3 total=190.90", output)
        self.assertIn("| МОЛОКО ПАСТЕРИЗОВАННОЕ", output)
        self.assertIn("EVENT REQUEST ФЦ ВВ", output)
        self.assertIn("RECEIPT END 2 purchases=1 total=99.00", output)


if __name__ == "__main__":
    unittest.main()
