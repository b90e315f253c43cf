"""Runs host stand-in scripts (addinhost.exe) under the shared Wine prefix
and splits what they print into the answers of each command."""

import os
import re
import tempfile
from pathlib import Path

from fixture import current


class ScriptRun:
    """The output of one script: per command, the lines it answered."""

    def __init__(self, result):
        self.result = result
        self.text = result.stdout_text
        self.steps: list[tuple[str, list[str]]] = []
        for line in self.text.splitlines():
            if line.startswith("> "):
                self.steps.append((line[2:], []))
            elif self.steps:
                self.steps[-1][1].append(line)

    def answers(self, command: str, occurrence: int = 0) -> list[str]:
        """The lines printed for the given command text (its n-th occurrence)."""
        found = [answers for text, answers in self.steps if text == command]
        if len(found) <= occurrence:
            raise AssertionError(f"command {command!r} was not run\n{self.text}")
        return found[occurrence]

    def answer(self, command: str, occurrence: int = 0) -> str:
        lines = self.answers(command, occurrence)
        if not lines:
            raise AssertionError(f"command {command!r} printed nothing\n{self.text}")
        return lines[0]

    def errors(self) -> list[str]:
        return [line for line in self.text.splitlines() if line.startswith("error:")]


def addinhost() -> Path:
    return Path(current().dist) / "addinhost.exe"


def run_script(script: str, options=(), timeout: float = 180) -> ScriptRun:
    """Writes the script to a file and runs it with addinhost.exe."""
    env = current()
    handle, path = tempfile.mkstemp(suffix=".txt", dir=env.scratch)
    with os.fdopen(handle, "w", encoding="utf-8") as out:
        out.write(script)
    result = env.wine([str(addinhost()), *options, env.win_path(path)], timeout=timeout)
    if not result.ok:
        raise AssertionError(f"addinhost.exe failed\n{result.describe()}")
    return ScriptRun(result)


FRAME = re.compile(r"^CMD (.*?) \[([0-9A-F ]*)\]")


def device_frames(output: str) -> list[str]:
    """The byte groups a simulator logged as `CMD name [HH HH ...]`, in order."""
    frames = []
    for line in output.splitlines():
        m = FRAME.match(line)
        if m:
            frames.append(m.group(2))
    return frames
