#!/usr/bin/env python3
"""Runs the Wine test modules (tests/wine/test_*.py) in one shared Wine prefix.

    python3 tests/wine/run_wine_tests.py --native-build build/native \
        --win-build build/win32 --dist dist [--keep] [-k PATTERN]

Counting: a unittest method is one test, except that a method that ran
GoogleTest programs through `WineEnv.run_gtest` counts as its gtest cases
instead (and as nothing itself). When such a method fails although none of
its gtest cases did (a crash, a missing program, an assertion of its own), it
adds one failed test under its own name, so that no failure goes uncounted.

The last line is `wine: N tests, P passed, F failed` (`, S skipped` follows
when some were skipped). The exit code is non-zero when anything failed or
errored, or when no test ran.
"""

from __future__ import annotations

import argparse
import dataclasses
import sys
import time
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
if str(HERE) not in sys.path:
    sys.path.insert(0, str(HERE))

import fixture  # noqa: E402  (needs the path above)


@dataclasses.dataclass
class Counts:
    passed: int = 0
    failed: int = 0
    skipped: int = 0
    failed_names: list[str] = dataclasses.field(default_factory=list)

    @property
    def total(self) -> int:
        return self.passed + self.failed + self.skipped

    def add(self, other: "Counts") -> None:
        self.passed += other.passed
        self.failed += other.failed
        self.skipped += other.skipped
        self.failed_names.extend(other.failed_names)


SLOW_TEST_SECONDS = 5.0  # tests at least this long show their time

FAILING_OUTCOMES = ("failed", "error", "unexpected_success")


def count_test(name: str, outcome: str, gtest_results: list[fixture.GTestResult]) -> Counts:
    """What one unittest method adds to the totals.

    OUTCOME is "passed", "failed", "error", "skipped", "expected_failure" or
    "unexpected_success"; GTEST_RESULTS are the gtest runs it recorded.
    """
    cases = [case for result in gtest_results for case in result.cases]
    if not cases:
        if outcome == "skipped":
            return Counts(skipped=1)
        if outcome in FAILING_OUTCOMES:
            return Counts(failed=1, failed_names=[name])
        return Counts(passed=1)
    counts = Counts(
        passed=sum(case.outcome == "passed" for case in cases),
        failed=sum(case.outcome == "failed" for case in cases),
        skipped=sum(case.outcome == "skipped" for case in cases),
        failed_names=[case.name for case in cases if case.outcome == "failed"],
    )
    if outcome in FAILING_OUTCOMES and counts.failed == 0:
        counts.failed += 1
        counts.failed_names.append(name)
    return counts


def totals_line(counts: Counts) -> str:
    line = f"wine: {counts.total} tests, {counts.passed} passed, {counts.failed} failed"
    if counts.skipped:
        line += f", {counts.skipped} skipped"
    return line


class CountingResult(unittest.TextTestResult):
    """Prints each test as unittest's verbose mode does, counts gtest cases
    recorded by the fixture, and adds the fixture's transcript to failures."""

    def __init__(self, stream, descriptions, verbosity):
        super().__init__(stream, descriptions, verbosity)
        self.counts = Counts()
        self._in_test = False
        self._outcome = "passed"
        self._mark = 0
        self._failures_before = 0
        self._errors_before = 0

    def startTest(self, test):
        self._in_test = True
        self._outcome = "passed"
        self._mark = fixture.gtest_tally.mark()
        self._failures_before = len(self.failures)
        self._errors_before = len(self.errors)
        fixture.transcript.begin()
        self._began = time.monotonic()
        super().startTest(test)

    def _set_outcome(self, outcome: str) -> None:
        if self._outcome not in FAILING_OUTCOMES:
            self._outcome = outcome

    def addSuccess(self, test):
        super().addSuccess(test)

    def addFailure(self, test, err):
        super().addFailure(test, err)
        self._mirrorOutput = False  # captured output is shown once, in the report at the end
        self._outside_test(test, "failed")

    def addError(self, test, err):
        super().addError(test, err)
        self._mirrorOutput = False
        self._outside_test(test, "error")

    def addSkip(self, test, reason):
        super().addSkip(test, reason)
        self._set_outcome("skipped")

    def addExpectedFailure(self, test, err):
        super().addExpectedFailure(test, err)
        self._set_outcome("expected_failure")

    def addUnexpectedSuccess(self, test):
        super().addUnexpectedSuccess(test)
        self._set_outcome("unexpected_success")

    def addSubTest(self, test, subtest, err):
        super().addSubTest(test, subtest, err)
        if err is not None:
            failed = issubclass(err[0], test.failureException)
            self._set_outcome("failed" if failed else "error")

    def _outside_test(self, test, outcome: str) -> None:
        if self._in_test:
            self._set_outcome(outcome)
        else:
            # setUpClass/setUpModule errors arrive without startTest.
            self.counts.add(Counts(failed=1, failed_names=[str(test)]))
            self._attach_transcript(len(self.failures) - 1 if outcome == "failed" else None,
                                    len(self.errors) - 1 if outcome == "error" else None, [])

    @staticmethod
    def _details(gtest_results: list[fixture.GTestResult], shown: str = "") -> str:
        """The failed gtest cases (unless SHOWN has them already) and the
        transcript of what the test ran."""
        parts = [result.report() for result in gtest_results
                 if result.failed and result.report() not in shown]
        text = fixture.transcript.text()
        if text:
            parts.append("--- what the test ran under Wine ---\n" + text)
        devices = fixture.live_devices()
        if devices:
            parts.append("--- device programs still running ---\n"
                         + "\n".join(device.describe() for device in devices))
        return "\n".join(parts)

    def _attach_transcript(self, failure_index, error_index, gtest_results) -> None:
        for entries, index in ((self.failures, failure_index), (self.errors, error_index)):
            if index is not None and 0 <= index < len(entries):
                test, message = entries[index]
                details = self._details(gtest_results, shown=message)
                if details:
                    entries[index] = (test, message + "\n" + details + "\n")

    def stopTest(self, test):
        super().stopTest(test)
        self._in_test = False
        gtest_results = fixture.gtest_tally.since(self._mark)
        counts = count_test(test.id(), self._outcome, gtest_results)
        seconds = time.monotonic() - self._began
        if seconds >= SLOW_TEST_SECONDS:
            self.stream.writeln(f"    took {seconds:.1f} s")
        self.counts.add(counts)
        for result in gtest_results:
            self.stream.writeln(f"    gtest {Path(result.exe).name}: {result.total} cases, "
                                f"{result.passed} passed, {result.failed} failed, "
                                f"{result.skipped} skipped")
            for name in result.failed_names:
                self.stream.writeln(f"      FAILED {name}")
        new_failure = len(self.failures) > self._failures_before
        new_error = len(self.errors) > self._errors_before
        if new_failure or new_error:
            self._attach_transcript(len(self.failures) - 1 if new_failure else None,
                                    len(self.errors) - 1 if new_error else None, gtest_results)
        elif counts.failed:
            # gtest cases failed but the method did not say so: still show why.
            self.failures.append((test, "gtest cases failed\n" + self._details(gtest_results)
                                  + "\n"))
        self.stream.flush()


def parse_args(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(description="Run the Wine tests in a fresh prefix.")
    parser.add_argument("--native-build", default="build/native",
                        help="native (Linux) build folder: device simulators")
    parser.add_argument("--win-build", default="build/win32",
                        help="cross (mingw i686) build folder: DLLs and test programs")
    parser.add_argument("--dist", default="dist", help="folder of the shipped DLLs")
    parser.add_argument("--keep", action="store_true",
                        help="keep the Wine prefix and the programs' output files")
    parser.add_argument("--lang", default="C.UTF-8",
                        help="locale of the Wine programs (sets Wine's ANSI/OEM code pages)")
    parser.add_argument("-k", dest="patterns", action="append", default=[],
                        help="run only tests whose name matches (as unittest -k); repeatable")
    parser.add_argument("--tests-dir", default=str(HERE), help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def name_patterns(patterns: list[str]) -> list[str] | None:
    return [p if "*" in p else f"*{p}*" for p in patterns] or None


def main(argv: list[str] | None = None) -> int:
    options = parse_args(sys.argv[1:] if argv is None else argv)
    began = time.monotonic()
    tests_dir = Path(options.tests_dir).resolve()
    if str(tests_dir) not in sys.path:
        sys.path.insert(0, str(tests_dir))
    fixture.configure(repo=fixture.REPO, native_build=Path(options.native_build).resolve(),
                      win_build=Path(options.win_build).resolve(),
                      dist=Path(options.dist).resolve(), keep=options.keep, lang=options.lang)

    loader = unittest.TestLoader()
    loader.testNamePatterns = name_patterns(options.patterns)
    suite = loader.discover(str(tests_dir), pattern="test_*.py", top_level_dir=str(tests_dir))

    stream = unittest.runner._WritelnDecorator(sys.stdout)
    result = CountingResult(stream, descriptions=True, verbosity=2)
    result.buffer = True
    try:
        result.startTestRun()
        suite.run(result)
        result.stopTestRun()
        result.printErrors()
    finally:
        shared = fixture.shared_if_started()
        fixture.close_all()

    stream.writeln("")
    if shared is not None:
        if options.keep:
            stream.writeln(f"wine: prefix kept in {shared.prefix}, program output in "
                           f"{shared.scratch}")
        timings = shared.timings
        stream.writeln(f"wine: prefix created in {timings.get('prefix', 0):.1f} s "
                       f"(Xvfb {timings.get('xvfb', 0):.1f} s)")
    stream.writeln(f"wine: whole run {time.monotonic() - began:.1f} s")
    if result.counts.failed_names:
        stream.writeln("wine: failed: " + ", ".join(result.counts.failed_names))
    stream.writeln(totals_line(result.counts))
    sys.stdout.flush()
    ran = result.counts.passed + result.counts.failed
    return 0 if result.counts.failed == 0 and ran > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
