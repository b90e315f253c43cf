"""Win32 platform adapters under Wine: platform_wine_tests.exe talks to
zv-echo-device through the Win32 serial port, runs SetTimer timers under the
message pump, round-trips Cyrillic ini texts and checks the owners of Win32
handles."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402

ECHO_PORT = 5
UNAVAILABLE_PORT = 6


class PlatformWineTests(unittest.TestCase):
    def test_platform_wine_tests(self):
        env = current()
        echo = Path(env.native_build) / "sim" / "echo" / "zv-echo-device"
        exe = Path(env.win_build) / "testbin" / "platform_wine_tests.exe"
        self.assertTrue(echo.is_file(), f"{echo} is missing: build the native tree first")
        dev = env.start_device([str(echo)])
        extra = {"ZV_ECHO_PORT": str(ECHO_PORT)}
        if hasattr(env, "map_com_ports") and getattr(env, "scratch", None):
            # COM6 -> a directory: a port that exists but cannot be opened.
            unavailable = Path(env.scratch) / "platform-unavailable-com6"
            unavailable.mkdir(exist_ok=True)
            env.map_com_ports({ECHO_PORT: dev.pty, UNAVAILABLE_PORT: unavailable})
            extra["ZV_UNAVAILABLE_PORT"] = str(UNAVAILABLE_PORT)
        else:
            env.map_com_port(ECHO_PORT, dev.pty)
        result = env.run_gtest(exe, extra)
        if isinstance(result, tuple):  # (passed, failed, output)
            passed, failed, output = result
            report, skipped = output, output.count("[  SKIPPED ]")
        else:
            passed, failed, report, skipped = result.passed, result.failed, result.report(), result.skipped
        self.assertEqual(failed, 0, report)
        self.assertGreater(passed, 0, report)
        self.assertEqual(skipped, 0, f"cases were skipped (device port not passed?)\n{report}")


if __name__ == "__main__":
    unittest.main()
