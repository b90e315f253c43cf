"""The host stand-in's own machinery under Wine (host_wine_tests.exe): its
connection object and services, profile store, values and script runner."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402


class HostStandIn(unittest.TestCase):
    def test_host_wine_tests(self):
        env = current()
        result = env.run_gtest(Path(env.win_build) / "testbin" / "host_wine_tests.exe")
        self.assertEqual(result.failed, 0, result.report())
        self.assertGreater(result.passed, 0, result.report())


if __name__ == "__main__":
    unittest.main()
