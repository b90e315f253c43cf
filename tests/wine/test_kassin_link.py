"""kassin's register link over the Win32 serial path under Wine:
kassin_wine_tests.exe reaches zv-zelvar15-sim on ptys through mapped COM
ports, runs CheckLink, reads the status, registers one sale, switches the
speed, polls a barcode and a print request, records the message boxes of a
faulty register, and shows the real message boxes (closed by the program)."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402

REGISTER_PORT = 2
BARCODE_PORT = 3
PRINT_PORT = 4
FAULTY_PORT = 7


class KassinLinkWineTests(unittest.TestCase):
    def test_kassin_wine_tests(self):
        env = current()
        sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
        exe = Path(env.win_build) / "testbin" / "kassin_wine_tests.exe"
        self.assertTrue(sim.is_file(), f"{sim} is missing: build the native tree first")
        register = env.start_device([str(sim), "--serial", "0012AB0F", "--fm-version", "21",
                                     "--clock", "01.07.24 10:09"], name="zelvar15")
        barcode = env.start_device([str(sim), "--barcode-every", "300", "460123456789", "--quiet"],
                                   name="zelvar15-barcode")
        printer = env.start_device([str(sim), "--print-request-every", "300", "--quiet"],
                                   name="zelvar15-print")
        faulty = env.start_device([str(sim), "--fault", "bad-check", "--fault", "no-write-ack"],
                                  name="zelvar15-faulty")
        env.map_com_ports({REGISTER_PORT: register.pty, BARCODE_PORT: barcode.pty,
                           PRINT_PORT: printer.pty, FAULTY_PORT: faulty.pty})
        result = env.run_gtest(exe, {
            "ZV_ZELVAR15_PORT": str(REGISTER_PORT),
            "ZV_ZELVAR15_BARCODE_PORT": str(BARCODE_PORT),
            "ZV_ZELVAR15_PRINT_PORT": str(PRINT_PORT),
            "ZV_ZELVAR15_FAULTY_PORT": str(FAULTY_PORT),
        }, timeout=600)
        if isinstance(result, tuple):  # (passed, failed, output)
            passed, failed, output = result
            report, skipped = output, output.count("[  SKIPPED ]")
        else:
            passed, failed, report, skipped = result.passed, result.failed, result.report(), result.skipped
        self.assertEqual(failed, 0, report)
        self.assertGreater(passed, 0, report)
        self.assertEqual(skipped, 0, f"cases were skipped (a port not passed?)\n{report}")

        # The simulator printed what it received and executed, readably.
        output = register.output()
        for line in ("link check", "execute 00 password 1: mode 2 -> 00",
                     'execute 02 price 12.340 "Хлеб            " -> 00',
                     'execute 07 department 1: "Хлеб            " 12.34 -> 00 00',
                     "speed 19200 baud", "speed 11520 baud", "speed 57600 baud",
                     "read settings @0014 x1: 70"):
            self.assertIn(line, output, register.describe())
        faulty_output = faulty.output()
        self.assertIn("(wrong acknowledgement: fault)", faulty_output, faulty.describe())


if __name__ == "__main__":
    unittest.main()
