"""rivona.dll after its host was killed mid-receipt: addinhost.exe gets
SIGKILL or SIGTERM once the register reports its keyboard locked for the
transfer, and the cashier, seeing nothing happen, presses "ФЦ" "ВВ" again.
The next session's ВыделитьПорт gives the keyboard back and clears that
press, so its receipt waits for a press of its own; an early press without
a lock left behind still prints at once.

Port: COM3 has a register whose cashier does nothing unless told (stdin
"request"), with 1150 records in its payment memory: the driver's count of
them right after the lock takes a second or more, so the kill lands while
the keyboard is locked and no key sequence runs (a finished key sequence
clears RunByte, and with it the lock).
"""

import os
import signal
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools" / "demo"))

from fixture import current, processes_with_env  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

PORT = 3
RECORDS = 1150
BODY = [("ХЛЕБ БЕЛЫЙ", 25.5, 2, 1), ("МОЛОКО", 40, 1, 2)]
HEADER = [("МАГАЗИН", 1)]
FOOTER = [("СПАСИБО", 0)]


def q(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class RivonaKilledHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        env = cls.env = current()
        assert env.regsvr32(Path(env.dist) / "rivona.dll") == 0
        sim = Path(env.native_build) / "sim" / "zelvar12" / "zv-zelvar12-sim"
        cls.register = env.start_device([str(sim), "--payment-records", str(RECORDS)], name="zelvar12-killed-host")
        env.map_com_ports({PORT: cls.register.pty})
        cls.tables = Path(env.scratch) / "rivona-killed-host-tables"
        cls.tables.mkdir(parents=True, exist_ok=True)
        write_receipt(cls.tables, body=BODY, header=HEADER, footer=FOOTER)
        cls.marks = 0

    @classmethod
    def tearDownClass(cls):
        cls.register.stop()

    def setUp(self):
        self.register.command(f"records {RECORDS}")
        state = self.status()
        self.assertIn(" request no keyboard free ", state, "the register starts free")

    def status(self) -> str:
        """The register's STATUS line, asked now."""
        type(self).marks += 1
        mark = f"killed-host-{self.marks}"
        since = len(self.register.output())
        self.register.command("status")
        self.register.command(f"echo {mark}")
        self.assertTrue(self.register.wait_for_output(f"OK echo {mark}", timeout=30), self.register.output()[since:])
        lines = [line for line in self.register.output()[since:].splitlines() if line.startswith("STATUS")]
        self.assertTrue(lines, self.register.output()[since:])
        return lines[-1] + " "

    def wait_for(self, text: str, since: int, timeout: float) -> bool:
        """Waits until the register prints `text` after output position `since`."""
        deadline = time.monotonic() + timeout
        while text not in self.register.output()[since:]:
            if time.monotonic() > deadline:
                return False
            time.sleep(0.02)
        return True

    def receipts(self, since: int) -> int:
        return self.register.output()[since:].count("RECEIPT END")

    def start_host(self, name: str):
        script = Path(self.env.scratch) / f"rivona-killed-host-{name}.txt"
        script.write_text(f"create AddIn.Rivona\ninit\nset NomerPort {PORT}\n"
                          f"set PathDBF {q(self.env.win_path(self.tables) + chr(92))}\n"
                          "func TakePort\nfunc PrnCheck 100\nfunc GetFrErr\nfunc GetFrErrMsg\n"
                          "proc FreePort\nshutdown\nrelease\n", encoding="utf-8")
        return self.env.wine_start([str(addinhost()), self.env.win_path(script)])

    def wait_dialog_shown(self):
        helper = Path(self.env.win_build) / "testbin" / "rivona_ui_helper.exe"
        shown = self.env.wine([str(helper), "show", "60000"], timeout=120)
        self.assertEqual(shown.returncode, 0, shown.stdout_text)

    def host_process(self, host) -> int:
        """The pid of addinhost.exe that `host` started (its session)."""
        found = []
        for pid in processes_with_env("WINEPREFIX", str(self.env.prefix)):
            try:
                cmdline = Path(f"/proc/{pid}/cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
                session = os.getsid(pid)
            except OSError:
                continue
            if "addinhost.exe" in cmdline and session == host.pid:
                found.append(pid)
        self.assertEqual(len(found), 1, f"addinhost.exe of session {host.pid}: {found}")
        return found[0]

    def test_a_host_killed_mid_receipt_leaves_nothing_for_the_next_session(self):
        for signum in (signal.SIGKILL, signal.SIGTERM):
            with self.subTest(signal=signal.Signals(signum).name):
                self.register.command(f"records {RECORDS}")
                since = len(self.register.output())
                host = self.start_host(f"killed-{signum}")
                self.wait_dialog_shown()
                self.register.command("request")
                self.assertTrue(self.wait_for("EVENT LOCK keyboard", since, timeout=60), self.register.output()[since:])
                os.kill(self.host_process(host), signum)
                ended = host.wait(timeout=60)
                self.assertFalse(ended.timed_out, ended.describe())
                self.assertEqual(self.receipts(since), 0, "killed before the print")
                left = self.status()
                self.assertIn(" keyboard locked ", left, "what the killed host left: " + left)
                # The cashier sees nothing happen and presses again.
                self.register.command("request")
                self.assertIn(" request yes ", self.status())

                # The next session: ВыделитьПорт gives the keyboard back and
                # clears that press; the receipt waits for a new one.
                since = len(self.register.output())
                host = self.start_host(f"after-{signum}")
                self.wait_dialog_shown()
                taken = self.status()
                self.assertIn(" request no keyboard free ", taken, taken)
                time.sleep(2.0)  # several polls of the wait
                self.assertEqual(self.receipts(since), 0, "no receipt without a new press")
                self.assertNotIn("EVENT KEYS", self.register.output()[since:])
                self.register.command("request")
                run = ScriptRun(host.wait(timeout=180))
                self.assertEqual(run.errors(), [], run.text)
                self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1", run.text)
                self.assertEqual(run.answer("func PrnCheck 100"), "func: S_OK VT_I4 1", run.text)
                self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 0")
                self.assertTrue(self.wait_for("RECEIPT END", since, timeout=10))
                self.assertEqual(self.receipts(since), 1)
                self.assertIn(" request no keyboard free ", self.status())

    def test_an_early_press_without_a_lock_left_still_prints_at_once(self):
        self.register.command("request")
        self.assertIn(" request yes keyboard free ", self.status())
        since = len(self.register.output())
        host = self.start_host("early-press")
        run = ScriptRun(host.wait(timeout=180))
        self.assertEqual(run.errors(), [], run.text)
        self.assertEqual(run.answer("func TakePort"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func PrnCheck 100"), "func: S_OK VT_I4 1", run.text)
        self.assertEqual(run.answer("func GetFrErr"), "func: S_OK VT_I4 0")
        self.assertTrue(self.wait_for("RECEIPT END", since, timeout=10))
        self.assertEqual(self.receipts(since), 1)
        self.assertEqual(self.register.output()[since:].count("EVENT REQUEST seen by the computer"), 1)
        self.assertIn(" request no keyboard free ", self.status())


if __name__ == "__main__":
    unittest.main()
