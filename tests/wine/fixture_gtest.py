"""GoogleTest results for the Wine fixture: the cases of one run of a gtest
program, read from its XML report or, when it wrote none (a crash, a kill),
from its console output, and the tally of every run of the test session.
"""

from __future__ import annotations

import dataclasses
import re
import threading
import xml.etree.ElementTree as ElementTree
from pathlib import Path

REPORT_TAIL_LINES = 40  # lines of a badly ended gtest program's output in its report


@dataclasses.dataclass
class GTestCase:
    name: str  # "Suite.Case", as gtest prints it
    outcome: str  # "passed", "failed" or "skipped"
    message: str = ""


@dataclasses.dataclass
class GTestResult:
    passed: int
    failed: int
    failed_names: list[str]
    output: str
    skipped: int = 0
    cases: list[GTestCase] = dataclasses.field(default_factory=list)
    returncode: int = 0
    timed_out: bool = False
    exe: str = ""
    source: str = ""  # "xml" or "text": where the case results came from

    @property
    def total(self) -> int:
        return self.passed + self.failed + self.skipped

    @property
    def ok(self) -> bool:
        return self.failed == 0 and self.passed > 0

    def report(self) -> str:
        lines = [f"{self.exe}: {self.passed} passed, {self.failed} failed, "
                 f"{self.skipped} skipped (exit code {self.returncode}"
                 f"{', timed out' if self.timed_out else ''}; results from {self.source})"]
        for case in self.cases:
            if case.outcome == "failed":
                lines.append(f"  FAILED {case.name}")
                lines.extend(f"    | {line}" for line in case.message.splitlines())
        if self.output.strip() and (self.timed_out or self.returncode not in (0, 1)):
            # Ended badly: the last of what it printed tells most.
            tail = self.output.splitlines()[-REPORT_TAIL_LINES:]
            lines.append(f"  last {len(tail)} lines of its output:")
            lines.extend(f"    | {line}" for line in tail)
        return "\n".join(lines)


def parse_gtest_xml(text: str) -> list[GTestCase]:
    """Cases from gtest's --gtest_output=xml report; disabled ones are left out."""
    root = ElementTree.fromstring(text)
    cases = []
    for element in root.iter("testcase"):
        if element.get("status", "run") == "notrun":
            continue
        name = f"{element.get('classname', '')}.{element.get('name', '')}"
        problems = element.findall("failure") + element.findall("error")
        if problems:
            message = "\n".join((p.text or p.get("message") or "").strip() for p in problems)
            cases.append(GTestCase(name, "failed", message))
        elif element.get("result") == "skipped" or element.find("skipped") is not None:
            cases.append(GTestCase(name, "skipped"))
        else:
            cases.append(GTestCase(name, "passed"))
    return cases


_GTEST_RUN = re.compile(r"^\[ RUN      \] (\S+)")
_GTEST_END = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+?),?(?: |$)")
_GTEST_DONE = re.compile(r"^\[==========\] \d+ tests? from .* ran\.")


def parse_gtest_text(output: str) -> list[GTestCase]:
    """Cases from gtest's console output, for runs that wrote no XML report.

    A case that started but never finished (the program crashed or was
    killed) counts as failed.
    """
    cases = []
    running = None
    body: list[str] = []
    for raw in output.splitlines():
        line = raw.rstrip("\r")
        if _GTEST_DONE.match(line):
            break
        started = _GTEST_RUN.match(line)
        if started:
            if running:
                cases.append(GTestCase(running, "failed", "\n".join(body)))
            running, body = started.group(1), []
            continue
        ended = _GTEST_END.match(line)
        if ended and running and ended.group(2) == running:
            outcome = {"OK": "passed", "FAILED": "failed", "SKIPPED": "skipped"}[ended.group(1)]
            cases.append(GTestCase(running, outcome, "\n".join(body) if outcome == "failed" else ""))
            running, body = None, []
            continue
        if running:
            body.append(line)
    if running:
        body.append("(the case did not finish: the program crashed or was killed)")
        cases.append(GTestCase(running, "failed", "\n".join(body)))
    return cases


def summarize_gtest(exe: str, output: str, xml_text: str | None, returncode: int,
                    timed_out: bool) -> GTestResult:
    """Turns one gtest run into per-case counts.

    The XML report is preferred; without one the console output is read. A run
    that ends badly without a failed case (crash outside a case, timeout,
    nothing run at all) gets one failed pseudo-case named after the program,
    so the failure is counted.
    """
    cases: list[GTestCase] = []
    source = "text"
    if xml_text:
        try:
            cases = parse_gtest_xml(xml_text)
            source = "xml"
        except ElementTree.ParseError:
            cases = []
    if source == "text":
        cases = parse_gtest_text(output)
    exe_name = Path(exe).name
    has_failure = any(c.outcome == "failed" for c in cases)
    if timed_out:
        cases.append(GTestCase(f"{exe_name} (timed out)", "failed", "the program was killed"))
    elif returncode != 0 and not has_failure:
        cases.append(GTestCase(f"{exe_name} (exit code {returncode})", "failed",
                               "the program ended badly outside any test case"))
    elif not cases:
        cases.append(GTestCase(f"{exe_name} (no test case ran)", "failed",
                               "check the program and the gtest filter"))
    failed = [c.name for c in cases if c.outcome == "failed"]
    return GTestResult(
        passed=sum(c.outcome == "passed" for c in cases),
        failed=len(failed),
        failed_names=failed,
        output=output,
        skipped=sum(c.outcome == "skipped" for c in cases),
        cases=cases,
        returncode=returncode,
        timed_out=timed_out,
        exe=str(exe),
        source=source,
    )


class GTestTally:
    """Every recorded gtest result of the run, in order.

    The runner marks the tally before each test method and counts the gtest
    cases recorded while that method ran.
    """

    def __init__(self):
        self._lock = threading.Lock()
        self._results: list[GTestResult] = []

    def record(self, result: GTestResult) -> None:
        with self._lock:
            self._results.append(result)

    def mark(self) -> int:
        with self._lock:
            return len(self._results)

    def since(self, mark: int) -> list[GTestResult]:
        with self._lock:
            return list(self._results[mark:])


gtest_tally = GTestTally()
