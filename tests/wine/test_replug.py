"""A replugged adapter under Wine: each driver's device program is pulled
(its pty and the COM port's link go) while the host stand-in keeps the
component, and started again behind the same COM port. The calls made
meanwhile answer the driver's code for a port that cannot be used, and the
first call after the device is back works without Enabled 0 -> 1, TakePort,
Connect or a new host.

The host waits at each step with `wait-file` until the test has pulled or
plugged the device, so nothing here depends on how fast the machine is.

Ports: COM1 rivona (it knows COM1 ... COM4), COM8 kassin, COM9 dislet.
"""

import os
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

RIVONA_PORT, KASSIN_PORT, DISLET_PORT = 1, 8, 9
STEP_MS = 120000   # how long the host waits for the test at one step


def q(text: str) -> str:
    """A quoted script word."""
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class ReplugRun:
    """One host run whose script stops at `pull` and `plug` marks: the test
    pulls or plugs the device there, then lets the script go on."""

    def __init__(self, test: unittest.TestCase, device, name: str):
        self.test, self.env, self.device, self.name = test, current(), device, name
        self.marks = 0

    def gate(self, mark: str) -> str:
        """The script lines that stop at a mark until the test says go."""
        self.marks += 1
        path = Path(self.env.scratch) / f"replug-{self.name}-{self.marks}-{mark}"
        path.unlink(missing_ok=True)
        return f"echo {mark} {self.marks}\nwait-file {q(self.env.win_path(path))} {STEP_MS}\n"

    def run(self, script: str, at_marks, during=None) -> ScriptRun:
        """Runs the script; at the n-th mark calls at_marks[n] (pull, plug,
        ...), then `during` while the script runs on."""
        path = Path(self.env.scratch) / f"replug-{self.name}.txt"
        path.write_text(script, encoding="utf-8")
        host = self.env.wine_start([str(addinhost()), self.env.win_path(path)])
        try:
            for number, (mark, action) in enumerate(at_marks, start=1):
                self.test.assertTrue(host.wait_for_output(f"echo: {mark} {number}", timeout=180), host.output())
                action()
                (Path(self.env.scratch) / f"replug-{self.name}-{number}-{mark}").touch()
            if during:
                during()
        except BaseException:
            host.stop()
            raise
        run = ScriptRun(host.wait(timeout=300))
        self.test.assertNotIn("wait-file: not found", run.text)
        self.test.assertEqual(run.errors(), [], run.text)
        return run


def answers(run: ScriptRun, command: str) -> list[str]:
    """The first answer line of every occurrence of the command, in order."""
    found = [lines[0] if lines else "" for text, lines in run.steps if text == command]
    if not found:
        raise AssertionError(f"{command!r} was not run\n{run.text}")
    return found


class KassinReplug(unittest.TestCase):
    """kassin: 41 and PortAccess 0 while the register is away; then the next
    call, or the next tick of the poll, opens the same port again."""

    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "kassin.dll") == 0
        sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
        cls.register = env.attach_pluggable_device(KASSIN_PORT, [str(sim), "--quiet"], name="kassin-replug")

    @classmethod
    def tearDownClass(cls):
        cls.register.stop()

    def setUp(self):
        self.register.plug_in()

    def start(self) -> str:
        return "".join(f'profile-set "Sample AddIn Profile Name" "{key}" {value}\n' for key, value in
                       (("Enabled:", 1), ("Port:", KASSIN_PORT), ("BaudRate:", 0), ("DeviceNumber:", 0))) + \
            "create AddIn.kassin\ninit\n"

    def test_calls_answer_41_while_the_register_is_away_and_work_once_it_is_back(self):
        run = ReplugRun(self, self.register, "kassin-calls")
        check = "proc CheckLink\nget LastError\nget PortAccess\n"
        script = (self.start() + "get PortAccess\n" + check + run.gate("pull") + check + check +
                  "pump 1000\nget PortAccess\n" + run.gate("plug") + check + "get Enabled\nget ErrorDescription\n"
                  "shutdown\nrelease\n")
        result = run.run(script, [("pull", self.register.unplug), ("plug", self.register.plug_in)])
        self.assertEqual(answers(result, "get PortAccess")[:2], ["get: S_OK VT_I4 1"] * 2, result.text)
        self.assertEqual(answers(result, "get LastError"),
                         ["get: S_OK VT_I4 0", "get: S_OK VT_I4 41", "get: S_OK VT_I4 41", "get: S_OK VT_I4 0"],
                         result.text)
        self.assertEqual(answers(result, "get PortAccess")[2:],
                         ["get: S_OK VT_I4 0", "get: S_OK VT_I4 0", "get: S_OK VT_I4 0", "get: S_OK VT_I4 1"],
                         result.text)
        self.assertEqual(result.answer("get Enabled"), "get: S_OK VT_I4 1")
        self.assertEqual(result.answer("get ErrorDescription"), 'get: S_OK VT_BSTR "Нет ошибок"')
        self.assertIn("link check", self.register.output(), "the register back got the call")

    def test_the_poll_opens_the_port_again_and_a_barcode_arrives_without_a_call(self):
        run = ReplugRun(self, self.register, "kassin-poll")
        script = (self.start() + "proc CheckLink\nget LastError\n" + run.gate("pull") + "pump 1500\n"
                  "get PortAccess\n" + run.gate("plug") + "pump 2000\nget PortAccess\n" + run.gate("scan") +
                  "pump 2000\nevents\nproc CheckLink\nget LastError\nshutdown\nrelease\n")
        result = run.run(script, [("pull", self.register.unplug), ("plug", self.register.plug_in),
                                  ("scan", lambda: self.register.device.command("barcode 460123456789"))])
        self.assertEqual(answers(result, "get PortAccess"), ["get: S_OK VT_I4 0", "get: S_OK VT_I4 1"],
                         "the poll found the loss, then opened the port\n" + result.text)
        self.assertEqual(result.answers("events"), ["events: 1", 'event: "zelvar15" "BarCod" "4601234567893"'],
                         result.text)
        self.assertEqual(answers(result, "get LastError"), ["get: S_OK VT_I4 0"] * 2, result.text)


class DisletReplug(unittest.TestCase):
    """dislet: code 1 and Enabled 0 while the display is away, then the
    display shows text again without a new Connect."""

    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "dislet.dll") == 0
        sim = Path(env.native_build) / "sim" / "display" / "zv-display-sim"
        cls.display = env.attach_pluggable_device(DISLET_PORT, [str(sim), "--reply-delay", "20"],
                                                  name="dislet-replug")

    @classmethod
    def tearDownClass(cls):
        cls.display.stop()

    def test_writes_answer_code_1_while_unplugged_and_the_display_shows_text_once_it_is_back(self):
        run = ReplugRun(self, self.display, "dislet")
        writes = 20
        lost = "".join(f'proc ВывестиСтроку "lost {i}"\nget КодОшибки\n' for i in range(writes))
        script = (f'profile-set AddInDisplay "NumPort:0" {DISLET_PORT}\nprofile-set AddInDisplay "CodeTable:0" 11\n'
                  "create AddIn.AddInDisplay\ninit\nproc Соединить\nget Включен\n"
                  'proc ВывестиСтроку "before"\nget КодОшибки\n' + run.gate("pull") + lost +
                  "get ОписаниеОшибки\nget Включен\nproc ПолучитьСтроку\nget КодОшибки\n" + run.gate("plug") +
                  'proc ВывестиСтроку "Снова на связи"\nget КодОшибки\nget Включен\n'
                  "proc ПолучитьСтроку\nget КодОшибки\nget Строка\nshutdown\nrelease\n")
        result = run.run(script, [("pull", self.display.unplug), ("plug", self.display.plug_in)])
        codes = answers(result, "get КодОшибки")
        self.assertEqual(codes[0], "get: S_OK VT_I4 0", result.text)
        self.assertEqual(codes[1:1 + writes], ["get: S_OK VT_I4 1"] * writes, "every write while unplugged")
        self.assertEqual(codes[1 + writes], "get: S_OK VT_I4 1", "the read-back while unplugged")
        self.assertEqual(codes[2 + writes:], ["get: S_OK VT_I4 0"] * 2, result.text)
        self.assertEqual(result.answer("get ОписаниеОшибки"), 'get: S_OK VT_BSTR "Ошибка соединения"')
        self.assertEqual(answers(result, "get Включен"),
                         ["get: S_OK VT_I4 1", "get: S_OK VT_I4 0", "get: S_OK VT_I4 1"], result.text)
        self.assertTrue(result.answer("get Строка").startswith('get: S_OK VT_BSTR "Снова на связи'), result.text)
        self.display.device.command("screen")
        self.assertTrue(self.display.device.wait_for_output("Снова на связи", timeout=30), self.display.output())
        self.assertNotIn("lost", self.display.output(), "the display back got only what came after it")


class RivonaReplug(unittest.TestCase):
    """rivona: code 2 while the register is away; the next request opens the
    same port again without TakePort, and a print waiting meanwhile prints."""

    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "rivona.dll") == 0
        sim = Path(env.native_build) / "sim" / "zelvar12" / "zv-zelvar12-sim"
        cls.register = env.attach_pluggable_device(RIVONA_PORT, [str(sim)], name="rivona-replug")

    @classmethod
    def tearDownClass(cls):
        cls.register.stop()

    def setUp(self):
        self.register.plug_in()
        ini = Path(self.env.prefix) / "drive_c" / "windows" / "Rivona22.ini"
        ini.unlink(missing_ok=True)
        self.tables = Path(self.env.scratch) / "replug-tables" / self.id().split(".")[-1]
        self.tables.mkdir(parents=True, exist_ok=True)
        write_receipt(self.tables, body=[("ХЛЕБ", 25.5, 2, 1)], header=[("МАГАЗИН", 1)], footer=[("СПАСИБО", 0)])

    def start(self) -> str:
        folder = self.env.win_path(self.tables) + "\\"
        return (f"create AddIn.Rivona\ninit\nset NomerPort {RIVONA_PORT}\nset PathDBF {q(folder)}\n"
                "func TakePort\n")

    def test_calls_answer_2_while_the_register_is_away_and_work_once_it_is_back(self):
        run = ReplugRun(self, self.register, "rivona-calls")
        calls = "func GetKkmNumber\nfunc GetFrErr\n"
        script = (self.start() + calls + run.gate("pull") + calls + "func LockKKM\nfunc GetFrErr\n" + calls +
                  run.gate("plug") + "func LockKKM\nfunc UnlockKKM\n" + calls + "func GetFrErrMsg\n"
                  "shutdown\nrelease\n")
        result = run.run(script, [("pull", self.register.unplug), ("plug", self.register.plug_in)])
        self.assertEqual(result.answer("func TakePort"), "func: S_OK VT_I4 1", result.text)
        self.assertEqual(answers(result, "func GetKkmNumber"), ["func: S_OK VT_I4 1", "func: S_OK VT_I4 0",
                                                                "func: S_OK VT_I4 0", "func: S_OK VT_I4 1"],
                         result.text)
        self.assertEqual(answers(result, "func LockKKM"), ["func: S_OK VT_I4 0", "func: S_OK VT_I4 1"], result.text)
        self.assertEqual(result.answer("func UnlockKKM"), "func: S_OK VT_I4 1", result.text)
        self.assertEqual(answers(result, "func GetFrErr"),
                         ["func: S_OK VT_I4 0", "func: S_OK VT_I4 2", "func: S_OK VT_I4 2", "func: S_OK VT_I4 2",
                          "func: S_OK VT_I4 2"], "a success keeps the last failure\n" + result.text)
        self.assertEqual(result.answer("func GetFrErrMsg"), 'func: S_OK VT_BSTR "Ошибка интерфейса с ККМ."')

    def test_a_print_waiting_while_the_register_is_away_prints_once_it_is_back(self):
        run = ReplugRun(self, self.register, "rivona-print")
        script = self.start() + "func PrnCheck 100\nfunc GetFrErr\nshutdown\nrelease\n"

        def pull_and_plug_during_the_wait():
            helper = Path(self.env.win_build) / "testbin" / "rivona_ui_helper.exe"
            shown = self.env.wine([str(helper), "show", "60000"], timeout=120)   # the wait is on
            self.assertEqual(shown.returncode, 0, shown.stdout_text)
            self.register.unplug()
            time.sleep(2)   # some ticks of the wait find no register (how many does not matter)
            self.register.plug_in()
            self.register.device.command("request")   # the cashier, at the register that is back

        result = run.run(script, [], during=pull_and_plug_during_the_wait)
        self.assertEqual(result.answer("func PrnCheck 100"), "func: S_OK VT_I4 1", result.text)
        self.assertTrue(self.register.device.wait_for_output("RECEIPT END", timeout=60), self.register.output())
        self.assertIn("ИТОГ              =51.00", self.register.output(), "the register that came back printed it")


if __name__ == "__main__":
    unittest.main()
