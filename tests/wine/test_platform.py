"""Win32 platform adapters under Wine: platform_wine_tests.exe talks to
zv-echo-device through the Win32 serial port, runs SetTimer timers under the
message pump, round-trips Cyrillic ini texts and checks the owners of Win32
handles; one case holds a port whose echo device is pulled and plugged back."""

import os
import shutil
import sys
import threading
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import fixture  # noqa: E402
from fixture import current  # noqa: E402

ECHO_PORT = 5
UNAVAILABLE_PORT = 6
PLUGGABLE_PORT = 10
PLUGGABLE_CASE = "Win32SerialPort.APtyWhoseDeviceEndedIsADeviceGoneAndOpensAgainOnceItIsBack"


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
        result = env.run_gtest(exe, extra, gtest_filter=f"-{PLUGGABLE_CASE}")
        if isinstance(result, tuple):  # (passed, failed, output)
            passed, failed, output = result
            report, skipped = output, output.count("[  SKIPPED ]")
        else:
            passed, failed, report, skipped = result.passed, result.failed, result.report(), result.skipped
        self.assertEqual(failed, 0, report)
        self.assertGreater(passed, 0, report)
        self.assertEqual(skipped, 0, f"cases were skipped (device port not passed?)\n{report}")

    def test_a_port_whose_device_went_away(self):
        """The echo device is pulled and plugged back while the case holds
        its port; the case and this test take turns through files."""
        env = current()
        echo = Path(env.native_build) / "sim" / "echo" / "zv-echo-device"
        exe = Path(env.win_build) / "testbin" / "platform_wine_tests.exe"
        device = env.attach_pluggable_device(PLUGGABLE_PORT, [str(echo)], name="echo-pluggable")
        turns = Path(env.scratch) / "platform-pluggable"
        shutil.rmtree(turns, ignore_errors=True)
        turns.mkdir()
        problems = []

        def take_turns():
            try:
                for wait_for, action, then in (("opened", device.unplug, "pulled"),
                                               ("checked", device.plug_in, "plugged"),
                                               ("reopened", device.unplug, "pulled-again")):
                    if not fixture._wait_until(lambda: (turns / wait_for).exists(), 120):
                        problems.append(f"the case never made {wait_for}")
                        return
                    action()
                    (turns / then).touch()
            except Exception as error:  # reported below
                problems.append(repr(error))

        helper = threading.Thread(target=take_turns, daemon=True)
        helper.start()
        try:
            result = env.run_gtest(exe, {"ZV_PLUGGABLE_PORT": str(PLUGGABLE_PORT),
                                         "ZV_PLUGGABLE_DIR": env.win_path(turns)}, gtest_filter=PLUGGABLE_CASE)
        finally:
            helper.join(timeout=30)
            device.stop()
        self.assertEqual(problems, [])
        self.assertEqual((result.passed, result.failed, result.skipped), (1, 0, 0), result.report())


if __name__ == "__main__":
    unittest.main()
