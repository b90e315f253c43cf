"""Long runs that must stay flat: each driver created, initialised, given one
logged call, shut down and released 10,000 times in one host process with
its exchange log on (rotating at 16 KiB, so that the log's files turn over
many times meanwhile) and, for comparison, off. What the process holds, as
the host stand-in's `process` command reports it: the slot a new handle gets
and the mapped views are the same after the last cycle as after the first
thousand; the private memory grows no more with the log than without it
(under Wine it grows by itself, with or without the log, a little each
cycle); the component's references to the host are all given back."""

import os
import re
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from exchangelog import log_lines  # noqa: E402
from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402

CYCLES = 10_000
CHECKPOINT = 1_000
# Private memory the log may add over 9,000 cycles (heap fragmentation):
# a leak of 64 bytes a cycle passes it.
MEMORY_SLACK_KIB = 512

# driver -> (ProgID, one call that writes log lines without a device)
DRIVERS = {
    "rivona": ("AddIn.Rivona", "set NomerPort 1"),
    "dislet": ("AddIn.AddInDisplay", 'proc ВывестиСтроку "x"'),
    "kassin": ("AddIn.kassin", "set Цена 2"),
}
PROCESS = re.compile(r"process: next handle (\d+), private memory (\d+) KiB, mapped (\d+) KiB")


def cycles_script(progid: str, call: str) -> str:
    cycle = f"create {progid}\ninit\n{call}\nshutdown\nrelease\n"
    return ("process\n" + cycle * CHECKPOINT + "process\n" + cycle * (CYCLES - CHECKPOINT) + "process\nrefs\n")


class StressCycles(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.env = current()
        for dll in ("rivona.dll", "dislet.dll", "kassin.dll"):
            assert cls.env.regsvr32(Path(cls.env.dist) / dll) == 0

    def cycles(self, driver: str, log_on: bool):
        """(start, after CHECKPOINT, after CYCLES) of one run, and the log's folder."""
        env = self.env
        progid, call = DRIVERS[driver]
        folder = Path(tempfile.mkdtemp(prefix=f"stress-{driver}-", dir=env.scratch))
        handle, script = tempfile.mkstemp(suffix=f"-{driver}.txt", dir=env.scratch)
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(cycles_script(progid, call))
        variable = driver.upper() + "_EXCHANGE_LOG"
        extra = {variable: env.win_path(folder) if log_on else "off", variable + "_LIMIT_KB": "16"}
        result = env.wine([str(addinhost()), "--no-echo", env.win_path(script)], timeout=1200, extra_env=extra)
        self.assertTrue(result.ok, result.describe()[-3000:])
        run = ScriptRun(result)
        self.assertEqual(run.errors(), [])
        use = [tuple(int(n) for n in m.groups()) for m in PROCESS.finditer(run.text)]
        self.assertEqual(len(use), 3, run.text[-2000:])
        refs = [line for line in run.text.splitlines() if line.startswith("refs ") and " held" in line]
        self.assertTrue(refs, run.text[-2000:])
        for line in refs:
            self.assertRegex(line, r": 0 held", line)
        print(f"  {driver}, log {'on' if log_on else 'off'}: at the start {use[0]}, after {CHECKPOINT} cycles "
              f"{use[1]}, after {CYCLES} {use[2]} (next handle, private KiB, mapped KiB)")
        return use, folder

    def test_ten_thousand_cycles_per_driver_with_the_log_on_stay_flat(self):
        for driver in DRIVERS:
            with self.subTest(driver):
                (_, off_checkpoint, off_end), _ = self.cycles(driver, log_on=False)
                (_, checkpoint, end), folder = self.cycles(driver, log_on=True)
                self.assertLessEqual(end[0], checkpoint[0] + 8, "handles leak")
                self.assertLessEqual(end[2], checkpoint[2], "mapped views leak")
                grown, grown_off = end[1] - checkpoint[1], off_end[1] - off_checkpoint[1]
                self.assertLessEqual(grown, grown_off + MEMORY_SLACK_KIB,
                                     f"private memory: +{grown} KiB with the log, +{grown_off} KiB without")
                # The log was written all along and turned over.
                self.assertEqual(sorted(p.name for p in folder.iterdir()), [f"{driver}.1.log", f"{driver}.log"])
                self.assertTrue(log_lines(folder / f"{driver}.log"))


if __name__ == "__main__":
    unittest.main()
