"""Shared Wine environment for the Windows-side tests.

One `WineEnv` per test run: a fresh 32-bit prefix, an Xvfb display, helpers to
run Windows programs, to map COM ports to device programs on a pty, and to
run GoogleTest programs so that every gtest case counts as one test. Every
process it starts is recorded by PID and ended by `close()`, which also runs
at exit and on SIGTERM/SIGINT.

Test modules get the shared instance with `current()`; the runner fixes the
paths with `configure()` before the first call.

The code lives in one module per job; this module gathers their names:
  fixture_gtest      GoogleTest results: cases from XML or console output, the tally
  fixture_processes  program results, the transcript, device programs, processes
  fixture_display    the Xvfb display and screenshots
  fixture_wine       WineEnv, the registry and COM ports, the shared instance
"""

from __future__ import annotations

from fixture_display import XServer, convert_program
from fixture_gtest import (REPORT_TAIL_LINES, GTestCase, GTestResult, GTestTally, gtest_tally,
                           parse_gtest_text, parse_gtest_xml, summarize_gtest)
from fixture_processes import (OUTPUT_LIMIT, PTY_LINE, Device, FixtureError, Transcript,
                               WineProcess, WineResult, decode_output, locale_installed,
                               pid_alive, processes_with_env, transcript)
from fixture_wine import (DLL_OVERRIDES, REPO, PluggableDevice, WineEnv, close_all, configure, current,
                          live_devices, parse_reg_query, shared, shared_if_started)

# Helpers that tests use as fixture._wait_until and so on.
from fixture_processes import _kill_group, _labelled, _wait_until  # noqa: F401

__all__ = [
    "DLL_OVERRIDES", "OUTPUT_LIMIT", "PTY_LINE", "REPO", "REPORT_TAIL_LINES",
    "Device", "FixtureError", "GTestCase", "GTestResult", "GTestTally", "PluggableDevice", "Transcript",
    "WineEnv", "WineProcess", "WineResult", "XServer",
    "close_all", "configure", "convert_program", "current", "decode_output", "gtest_tally",
    "live_devices", "locale_installed", "parse_gtest_text", "parse_gtest_xml",
    "parse_reg_query", "pid_alive", "processes_with_env", "shared", "shared_if_started",
    "summarize_gtest", "transcript",
]
