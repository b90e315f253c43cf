"""The Windows simulator programs (dist/tools/zv-*-sim.exe) under Wine, the way
an integrator uses them on Windows with a virtual null-modem pair: socat makes
a pair of ptys whose ends are COM ports, the driver (through the host
stand-in) opens one, the simulator the other, and one sale goes through each
driver end to end.

    rivona  COM2 <-> COM31  zv-zelvar12-sim.exe  (its cashier asks for the receipt)
    kassin  COM6 <-> COM32  zv-zelvar15-sim.exe
    dislet  COM7 <-> COM33  zv-display-sim.exe

(rivona takes COM1 to COM4 only, dislet COM1 to COM9; a simulator takes any).
"""

import os
import re
import subprocess
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import FixtureError, _wait_until, current, transcript  # noqa: E402
from hostscript import device_frames, run_script  # noqa: E402
import peimage  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

SOCAT_PTY = re.compile(r"PTY is (/dev/pts/\d+)")
RIVONA, KASSIN, DISLET = (2, 31), (6, 32), (7, 33)   # (driver's port, simulator's port)
KASSIN_PROFILE = "Sample AddIn Profile Name"


class NullModem:
    """Two ptys joined by socat: what one end writes, the other reads. The
    test holds both ends open too, so that socat never sees a hang-up while a
    program closes and reopens its port."""

    def __init__(self, env, name: str):
        self.log = Path(env.scratch) / f"socat-{name}.log"
        self.log_file = open(self.log, "wb")
        self.proc = subprocess.Popen(["socat", "-d", "-d", "pty,raw,echo=0", "pty,raw,echo=0"],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=self.log_file)
        self.held: list[int] = []
        if not _wait_until(lambda: len(self._ptys()) >= 2 or self.proc.poll() is not None, 15):
            self.close()
            raise FixtureError(f"socat printed no two ptys:\n{self.log.read_text(errors='replace')}")
        self.ends = self._ptys()[:2]
        if len(self.ends) < 2:
            self.close()
            raise FixtureError(f"socat ended:\n{self.log.read_text(errors='replace')}")
        self.held = [os.open(end, os.O_RDWR | os.O_NOCTTY) for end in self.ends]

    def _ptys(self) -> list[str]:
        return SOCAT_PTY.findall(self.log.read_text(errors="replace"))

    def close(self) -> None:
        for fd in self.held:
            os.close(fd)
        self.held = []
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)
        self.log_file.close()


def tool(name: str) -> Path:
    return Path(current().dist) / "tools" / name


class WindowsSimulators(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        for dll in ("rivona.dll", "kassin.dll", "dislet.dll"):
            assert env.regsvr32(Path(env.dist) / dll) == 0, dll
        cls.pairs = []
        cls.sims = {}
        try:
            mapping = {}
            for name, (driver, sim) in (("rivona", RIVONA), ("kassin", KASSIN), ("dislet", DISLET)):
                pair = NullModem(env, name)
                cls.pairs.append(pair)
                mapping[driver], mapping[sim] = pair.ends
            # Restarts the wineserver: the simulators start after it.
            env.map_com_ports(mapping)
            cls.sims["rivona"] = env.wine_start([str(tool("zv-zelvar12-sim.exe")), "--com", str(RIVONA[1]),
                                                 "--cashier-after-ms", "1500"])
            cls.sims["kassin"] = env.wine_start([str(tool("zv-zelvar15-sim.exe")), "--com", str(KASSIN[1]),
                                                 "--quiet"])
            cls.sims["dislet"] = env.wine_start([str(tool("zv-display-sim.exe")), "--com", str(DISLET[1])])
            for name, (_, port) in (("rivona", RIVONA), ("kassin", KASSIN), ("dislet", DISLET)):
                first = f"PORT COM{port}\n"
                if not cls.sims[name].wait_for_output(first, timeout=60) \
                        or not cls.sims[name].output().startswith(first):
                    raise FixtureError(f"{name}: no first line {first!r}:\n{cls.sims[name].stop().describe()}")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for sim in cls.sims.values():
            transcript.add(sim.stop().describe())
        for pair in cls.pairs:
            pair.close()

    def sim_output(self, name: str, text: str, timeout: float = 20) -> str:
        """The simulator's output once it holds TEXT."""
        sim = self.sims[name]
        self.assertTrue(sim.wait_for_output(text, timeout=timeout),
                        f"{name}: no {text!r} in its output:\n{sim.output()}")
        return sim.output()

    def test_the_programs_import_only_system_dlls_and_no_get_tick_count_64(self):
        for name in ("zv-zelvar12-sim.exe", "zv-zelvar15-sim.exe", "zv-display-sim.exe"):
            with self.subTest(name):
                imports = peimage.PeImage(tool(name)).imports()
                self.assertEqual({i.dll for i in imports}, {"kernel32.dll", "msvcrt.dll"})
                names = {i.name for i in imports}
                self.assertNotIn("GetTickCount64", names)
                self.assertIn("SetCommState", names)   # it serves a COM port

    def test_usage_names_the_com_port_and_a_port_that_cannot_open_is_told(self):
        env = self.env
        usage = env.wine([str(tool("zv-zelvar15-sim.exe")), "--help"], timeout=60)
        self.assertEqual(usage.returncode, 0, usage.describe())
        self.assertIn("--com N [--baud N] [--no-pace] [--verbose]", usage.stdout_text)
        self.assertIn("--line-fault KIND", usage.stdout_text)
        missing = env.wine([str(tool("zv-display-sim.exe"))], timeout=60)
        self.assertEqual(missing.returncode, 2, missing.describe())
        self.assertIn("--com N is required", missing.stderr_text)
        pty_link = env.wine([str(tool("zv-zelvar12-sim.exe")), "--com", "9", "--pty-link", "x"], timeout=60)
        self.assertEqual(pty_link.returncode, 2, pty_link.describe())
        self.assertIn("--pty-link", pty_link.stderr_text)
        closed = env.wine([str(tool("zv-zelvar12-sim.exe")), "--com", "99"], timeout=60)
        self.assertEqual(closed.returncode, 1, closed.describe())
        self.assertIn("serial: cannot open COM99", closed.stderr_text)

    def test_rivona_prints_a_receipt_on_the_windows_register(self):
        tables = Path(self.env.scratch) / "winsim-rivona"
        write_receipt(tables, body=[("ХЛЕБ БЕЛЫЙ", 25.5, 2, 1), ("МОЛОКО", 40, 1, 2)],
                      header=[("МАГАЗИН", 1)], footer=[("СПАСИБО", 0)])
        folder = self.env.win_path(tables) + "\\"
        run = run_script(f"create AddIn.Rivona\ninit\nset NomerPort {RIVONA[0]}\n"
                         f'set PathDBF "{folder.replace(chr(92), chr(92) * 2)}"\n'
                         "func TakePort\nset LinesCount 1\nfunc PrnCheck 100\nfunc GetFrErr\n"
                         "shutdown\nrelease\n", timeout=240)
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func PrnCheck 100"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 0", run.text)
        output = self.sim_output("rivona", "RECEIPT END")
        self.assertIn("ZELVAR12 version byte 23", output)
        receipt = output[output.index("RECEIPT BEGIN"):]
        self.assertIn("| М А Г А З И Н", receipt)
        self.assertIn("| ХЛЕБ БЕЛЫЙ", receipt)
        self.assertIn("| МОЛОКО", receipt)
        self.assertIn("НАЛИЧНЫМИ", receipt)
        self.assertIn("| СПАСИБО", receipt)
        self.assertRegex(receipt, r"RECEIPT END 1 purchases=2 total=91\.00")  # 51.00 + 40.00

    def test_kassin_sells_and_closes_the_receipt_on_the_windows_register(self):
        profile = "".join(f'profile-set "{KASSIN_PROFILE}" "{key}" {value}\n' for key, value in
                          (("Enabled:", 1), ("Port:", KASSIN[0]), ("BaudRate:", 0), ("DeviceNumber:", 0)))
        run = run_script(profile + "create AddIn.kassin\ninit\n"
                         "set ПарольОператора 1\nproc ВключитьРежим\nget LastError\n"
                         'set Цена 12.34\nset Наименование "Хлеб"\nproc УстановитьЦену\n'
                         "set Количество 2\nproc SetQuantity\nset Отдел 1\nproc SetDepartment\n"
                         "set Наличные 30\nproc ЗакрытьЧекСоСдачей\nget LastError\nget ErrorDescription\n"
                         "shutdown\nrelease\n", timeout=240)
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answer("get LastError"), "get: S_OK VT_I4 0", run.text)
        self.assertEqual(run.answer("get LastError", 1), "get: S_OK VT_I4 0", run.text)
        output = self.sim_output("kassin", "close, cash")
        self.assertIn("ZELVAR-15 device 0 at 57600 baud", output)
        self.assertRegex(output, r'execute 02 price 12\.340 "Хлеб +" -> 00')
        self.assertRegex(output, r"execute 0D close, cash 30\.000: \d+ record\(s\), total 24\.68 -> 00")

    def test_dislet_puts_a_line_on_the_windows_display(self):
        run = run_script(f'profile-set AddInDisplay "NumPort:0" {DISLET[0]}\n'
                         'profile-set AddInDisplay "CodeTable:0" 11\n'
                         "create AddIn.AddInDisplay\ninit\nproc Connect\n"
                         'proc PutString "Касса 1"\nget CodeError\nshutdown\nrelease\n')
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answer("proc Connect"), "proc: S_OK", run.text)
        self.assertEqual(run.answer("get CodeError"), "get: S_OK VT_I4 0", run.text)
        screen = "DISPLAY |Касса 1" + " " * 33 + "|"
        output = self.sim_output("dislet", screen)
        self.assertIn(screen, output.splitlines())
        self.assertEqual(device_frames(output)[:2], ["04 01 49 3A 4E 17", "04 01 43 31 58 17"])


if __name__ == "__main__":
    unittest.main()
