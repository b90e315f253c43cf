"""The host stand-in's README example, run as written against the ЗЕЛВАР-15
simulator on the port it names: an example that does not run misleads the
first integrator who copies it."""

import os
import re
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402
from hostscript import run_script  # noqa: E402

README = Path(__file__).resolve().parents[2] / "tools" / "host" / "README.md"


def example_script() -> str:
    """The indented block under "### Example", without the indentation."""
    text = README.read_text(encoding="utf-8")
    section = text.split("### Example", 1)[1].split("\n## ", 1)[0]
    lines = [line[4:] for line in section.splitlines() if line.startswith("    ")]
    assert lines, "no example block"
    return "\n".join(lines) + "\n"


class HostReadmeExample(unittest.TestCase):
    def test_the_example_sells_on_the_port_it_names(self):
        env = current()
        script = example_script()
        port = int(re.search(r'"Port:" (\d+)', script).group(1))
        self.assertEqual(env.regsvr32(Path(env.dist) / "kassin.dll"), 0)
        sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
        device = env.attach_device(port, [str(sim)], name="readme-example")
        try:
            run = run_script(script, timeout=300)
        finally:
            device.stop()
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answer("get ПоследняяОшибка"), "get: S_OK VT_I4 0", run.text)
        self.assertEqual(run.answer("get ПоследняяОшибка", 1), "get: S_OK VT_I4 0", run.text)
        out = device.output()
        self.assertIn('execute 02 price 12.340 "Хлеб ржаной', out, device.describe())
        self.assertIn("execute 0D close, cash 50.000: 1 record(s), total 12.34 -> 00", out, device.describe())


if __name__ == "__main__":
    unittest.main()
