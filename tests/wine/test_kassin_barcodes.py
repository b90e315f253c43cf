"""kassin.dll under Wine keeps the barcodes scanned during its calls: a
simulated ЗЕЛВАР-15 splices barcode messages into its replies where a fixed
seed picks (in front of an echo, between an echo and the answer, inside data
blocks), and the test sends more at random moments while sales run. Every
sale is right, no call answers 50 because of a scan, and every barcode
arrives as a BarCod event once, in the order the register sent them.

The register has device number 15: with device number 0 (any sender) a
message right behind an answer byte that equals its own check byte reads as
well as one shifted by a byte, which the reference names as the limit."""

import os
import random
import difflib
import re
import shutil
import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fixture import current  # noqa: E402
from hostscript import ScriptRun, addinhost  # noqa: E402
from test_kassin import barcode, dll, profile  # noqa: E402

PORT = 4
DEVICE = 15
SALES = 30
SPLICED = 70     # barcodes the simulator splices into its replies
TIMED = 12       # barcodes the test sends at random moments
SEED = 21
SENT = re.compile(r"^barcode (\d{12}) from device (\d+)(.*)$")
SPLICE = re.compile(r", amid a reply: after (\d+) of its (\d+) bytes$")


class KassinBarcodesDuringSales(unittest.TestCase):
    def test_every_barcode_scanned_during_sales_arrives_in_order(self):
        env = current()
        self.assertEqual(env.regsvr32(dll()), 0)
        sim = Path(env.native_build) / "sim" / "zelvar15" / "zv-zelvar15-sim"
        register = env.start_device([str(sim), "--device", str(DEVICE), "--quiet",
                                     "--barcodes-in-replies", str(SPLICED), str(SEED)], name="kassin-barcodes")
        try:
            env.map_com_ports({PORT: register.pty})
            self.check_sales(env, register)
        finally:
            register.stop()

    def check_sales(self, env, register):
        steps = ["echo ready", "set ПарольОператора 1", "proc ВключитьРежим", "get LastError|mode"]
        for i in range(SALES):
            price = f"{1 + i}.25"
            steps += [f"set Цена {price}", 'set Наименование "Хлеб"', "proc УстановитьЦену", f"get LastError|price{i}",
                      "set Количество 2", "proc УстановитьКоличество", f"get LastError|quantity{i}",
                      f"set Отдел {1 + i % 4}", "proc УстановитьОтдел", f"get LastError|department{i}",
                      "set Наличные 1000", "proc ЗакрытьЧекСоСдачей", f"get LastError|close{i}",
                      "pump 250", "events"]
        steps += ["echo sales done", "pump 1500", "events"]
        script = profile(PORT, device=DEVICE) + "create AddIn.kassin\ninit\n"
        labels = {}
        for step in steps:
            command, _, tag = step.partition("|")
            if tag:
                labels[tag] = (command, sum(1 for s in labels.values() if s[0] == command))
            script += command + "\n"
        path = Path(env.scratch) / "kassin-barcodes.txt"
        path.write_text(script + "shutdown\nrelease\n", encoding="utf-8")

        # The exchange log tells, on a failure, what the link made of a lost code.
        log_dir = Path(env.scratch) / "kassin-barcodes-log"
        shutil.rmtree(log_dir, ignore_errors=True)
        log_dir.mkdir()
        host = env.wine_start([str(addinhost()), env.win_path(path)],
                              extra_env={"KASSIN_EXCHANGE_LOG": env.win_path(log_dir),
                                         "KASSIN_EXCHANGE_LOG_LIMIT_KB": "65536"})
        # More scans at random moments while the sales run (seeded: the same
        # moments each run), once the port is open: bytes sent to a closed port are lost.
        self.assertTrue(host.wait_for_output("echo: ready", timeout=120), host.output())
        moments = random.Random(SEED)
        timed = 0
        deadline = time.monotonic() + 240
        while timed < TIMED and time.monotonic() < deadline and "echo: sales done" not in host.output():
            time.sleep(moments.uniform(0.05, 0.6))
            digits = "".join(moments.choice("0123456789") for _ in range(12))
            register.command(f"barcode {digits}")
            timed += 1
        run = ScriptRun(host.wait(timeout=300))
        self.assertEqual(run.errors(), [], run.text)

        def answer(tag):
            command, occurrence = labels[tag]
            return run.answer(command, occurrence)

        # Every call right: none answered 50 (or anything else) because of a scan.
        wrong = {tag: answer(tag) for tag in labels if answer(tag) != "get: S_OK VT_I4 0"}
        self.assertEqual(wrong, {}, run.text[-4000:])

        out = register.output()
        sent = [m for m in (SENT.match(line) for line in out.splitlines()) if m]
        self.assertTrue(all(int(m.group(2)) == DEVICE for m in sent), out[-2000:])
        spliced = [SPLICE.match(m.group(3)) for m in sent if m.group(3)]
        self.assertEqual(len(spliced), SPLICED, "every spliced barcode went out during the sales")
        inside = [s for s in spliced if s and 0 < int(s.group(1)) < int(s.group(2))]
        self.assertGreater(len(inside), 10, "many went into the middle of a reply")
        self.assertGreaterEqual(len(sent), 60)

        events = []
        for occurrence in range(SALES + 1):
            for line in run.answers("events", occurrence)[1:]:
                events.append(line)
        expected = [f'event: "zelvar15" "BarCod" "{barcode(m.group(1))}"' for m in sent]
        if events != expected:
            log = "".join(f.read_text(encoding="utf-8-sig", errors="replace") for f in sorted(log_dir.glob("*.log")))
            report = []
            for op, a, b, c, d in difflib.SequenceMatcher(None, expected, events).get_opcodes():
                if op == "equal":
                    continue
                report.append(f"{op}: sent {expected[a:b]} got {events[c:d]}")
                for m in sent[a:b]:
                    digits = m.group(1)
                    packed = " ".join(digits[i:i + 2] for i in range(0, 12, 2))
                    report.append(f"  {m.group(0)}")
                    report += ["    " + line for line in log.splitlines() if packed[:8] in line][:6]
            self.fail("the events are not the codes sent, in order:\n" + "\n".join(report))

        # Every sale reached the register once, as sent, and every receipt closed.
        departments = [line for line in out.splitlines() if line.startswith("execute 07 department")]
        self.assertEqual(len(departments), SALES, out[-3000:])
        for i, line in enumerate(departments):
            self.assertIn(f'"Хлеб            " {2 * (1 + i) + 0.5:.2f} -> 00 00', line)
        closes = [line for line in out.splitlines() if line.startswith("execute 0D")]
        self.assertEqual(len(closes), SALES, out[-3000:])


if __name__ == "__main__":
    unittest.main()
