"""Unloading the component libraries under Wine (unload_probe.exe loads a
library by hand): a process that ends while an object, its settings page and
an open port are still alive exits at once with code 0, because DllMain does
nothing at process exit; a FreeLibrary after the last object is released
runs the clean-up (the port is closed, the page's window class goes) and the
library can be loaded and used again."""

import os
import sys
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402

RIVONA = ("rivona.dll", "{3362670F-A987-4E65-A053-15FDD74714D8}", "{BF07E256-53EA-4F5F-9155-E64AD07DED73}")
KASSIN = ("kassin.dll", "{1ED2DEA0-0909-11D6-B961-0050BF4A2D5F}", "{ED3045F0-25AE-11D1-A4CB-004095E1DAEA}")
DISLET = ("dislet.dll", "{563D8100-F13D-11D8-A83E-008048B5716A}", "{6A50A2A0-F140-11D8-A83E-008048B5716A}")

RIVONA_PORT = 4   # rivona maps only COM1..COM4
KASSIN_PORT = 9

# Generous: a process that hangs in its detach is killed long after this.
EXIT_TIMEOUT = 60


def probe() -> Path:
    return Path(current().win_build) / "testbin" / "unload_probe.exe"


class Unload(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        native = Path(env.native_build) / "sim"
        cls.rivona_register = env.start_device([str(native / "zelvar12" / "zv-zelvar12-sim")], name="unload-zelvar12")
        cls.kassin_register = env.start_device([str(native / "zelvar15" / "zv-zelvar15-sim"), "--quiet"],
                                               name="unload-zelvar15")
        env.map_com_ports({RIVONA_PORT: cls.rivona_register.pty, KASSIN_PORT: cls.kassin_register.pty})

    @classmethod
    def tearDownClass(cls):
        cls.rivona_register.stop()
        cls.kassin_register.stop()

    def run_probe(self, library, *steps: str) -> list[str]:
        name, clsid, page = library
        dll = self.env.win_path(Path(self.env.dist) / name)
        result = self.env.wine([str(probe()), dll, clsid, page, *steps], timeout=EXIT_TIMEOUT)
        self.assertFalse(result.timed_out, f"the process did not end\n{result.describe()}")
        self.assertEqual(result.returncode, 0, result.describe())
        lines = result.stdout_text.splitlines()
        self.assertEqual(lines[-1:], ["end"], result.describe())
        return lines

    def assertStep(self, lines: list[str], expected: str) -> None:
        self.assertIn(expected, lines, "\n".join(lines))

    # -- process exit with everything alive ---------------------------------

    def test_rivona_exits_with_the_port_taken_and_the_page_open(self):
        lines = self.run_probe(RIVONA, "create", "set", "NomerPort", str(RIVONA_PORT), "func", "TakePort", "page",
                               "pump", "300", "exit")
        self.assertStep(lines, "func TakePort: 0x00000000 1")
        self.assertStep(lines, "page: 0x00000000")

    def test_kassin_exits_with_the_port_open_and_the_poll_running(self):
        lines = self.run_probe(KASSIN, "create", "set", "Port", str(KASSIN_PORT), "set", "Enabled", "1",
                               "proc", "CheckLink", "get", "LastError", "get", "PortAccess", "page",
                               "pump", "500", "exit")
        self.assertStep(lines, "get LastError: 0x00000000 0")
        self.assertStep(lines, "get PortAccess: 0x00000000 1")
        self.assertStep(lines, "page: 0x00000000")

    def test_dislet_exits_with_its_object_and_page_alive(self):
        lines = self.run_probe(DISLET, "create", "page", "pump", "200", "exit")
        self.assertStep(lines, "page: 0x00000000")

    # -- FreeLibrary after the last release -----------------------------------

    def free_and_reload(self, library, *use: str) -> list[str]:
        return self.run_probe(library, "create", *use, "page", "pump", "300", "release", "free",
                              "load", "create", *use, "page", "release", "free")

    def assertFreedTwice(self, lines: list[str]) -> None:
        self.assertEqual([line for line in lines if line.startswith("release:")],
                         ["release: DllCanUnloadNow 0x00000000"] * 2, "\n".join(lines))
        self.assertEqual([line for line in lines if line.startswith("free:")],
                         ["free: ok, module unloaded, page class gone"] * 2, "\n".join(lines))

    def test_rivona_frees_its_process_objects_and_loads_again(self):
        lines = self.free_and_reload(RIVONA, "set", "NomerPort", str(RIVONA_PORT), "func", "TakePort")
        self.assertEqual(lines.count("func TakePort: 0x00000000 1"), 2,
                         "the reloaded library takes the port again\n" + "\n".join(lines))
        self.assertFreedTwice(lines)

    def test_kassin_frees_its_link_and_loads_again(self):
        lines = self.free_and_reload(KASSIN, "set", "Port", str(KASSIN_PORT), "set", "Enabled", "1",
                                     "proc", "CheckLink", "get", "LastError")
        self.assertEqual(lines.count("get LastError: 0x00000000 0"), 2, "\n".join(lines))
        self.assertFreedTwice(lines)

    def test_dislet_frees_and_loads_again(self):
        self.assertFreedTwice(self.free_and_reload(DISLET))


if __name__ == "__main__":
    unittest.main()
