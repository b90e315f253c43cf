"""The receipt part of the demo: rivona.dll prints a sale on the simulated
register ЗЕЛВАР-12. The receipt tables are written in code page 866, the
simulator's cashier presses "ФЦ" and "ВВ" two seconds into the wait, and the
receipt the register printed is shown.

    demo(env, section)   # env: a WineEnv from tests/wine/fixture.py
"""

import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "wine"))

from hostscript import run_script  # noqa: E402
from receipt_tables import write_receipt  # noqa: E402

PORT = 3
BODY = [("ХЛЕБ БОРОДИНСКИЙ", 45.90, 1, 1), ("МОЛОКО 3,2%", 78.50, 2, 2), ("СЫР РОССИЙСКИЙ", 620.00, 0.35, 3)]
HEADER = [("ООО РОМАШКА", 1), ("КАССИР ИВАНОВА", 0)]
FOOTER = [("СПАСИБО!", 0)]


def quoted(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def demo(env, section=lambda title: print(f"\n=== {title}")) -> None:
    section("Online-check register: rivona.dll on the simulated ЗЕЛВАР-12 (COM3)")
    if env.regsvr32(Path(env.dist) / "rivona.dll") != 0:
        raise SystemExit("regsvr32 rivona.dll failed")
    tables = Path(env.scratch) / "receipt-demo"
    write_receipt(tables, body=BODY, header=HEADER, footer=FOOTER)
    print(f"Receipt tables (code page 866) in {tables}: Check.dbf, CheckZG.dbf, CheckKN.dbf", flush=True)
    sim = Path(env.native_build) / "sim" / "zelvar12" / "zv-zelvar12-sim"
    register = env.attach_device(PORT, [str(sim), "--cashier-after-ms", "2000"], name="zelvar12-demo")
    try:
        run = run_script(f"create AddIn.Rivona\ninit\nset НомерПорта {PORT}\n"
                         f"set ПутьБазыФР {quoted(env.win_path(tables) + chr(92))}\n"
                         "set КоличествоСтрок 1\nfunc ВыделитьПорт\nfunc ПолучитьНомерККМ\nget НомерККМ\n"
                         "func ПечатьЧека 1000\nfunc ПолучитьНомерОшибки\nfunc ПолучитьТекстОшибки\n"
                         "proc ОсвободитьПорт\nshutdown\nrelease\n", timeout=240)
        print(run.text.rstrip(), flush=True)
        register.wait_for_output("RECEIPT END", timeout=30)
        time.sleep(0.5)
        printing = False
        print("\nWhat the register printed:")
        for line in register.output().splitlines():
            if line.startswith("RECEIPT BEGIN"):
                printing = True
            if printing:
                print("  " + line)
            if line.startswith("RECEIPT END"):
                printing = False
        sys.stdout.flush()
    finally:
        register.stop()


if __name__ == "__main__":
    import argparse

    import fixture

    repo = Path(__file__).resolve().parents[2]
    parser = argparse.ArgumentParser(description="The receipt part of the demo alone.")
    parser.add_argument("--native-build", default=str(repo / "build" / "native"))
    parser.add_argument("--win-build", default=str(repo / "build" / "win32"))
    parser.add_argument("--dist", default=str(repo / "dist"))
    args = parser.parse_args()
    fixture.configure(native_build=args.native_build, win_build=args.win_build, dist=args.dist)
    try:
        demo(fixture.current())
    finally:
        fixture.close_all()
