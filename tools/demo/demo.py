#!/usr/bin/env python3
"""The demo: the real DLLs under a fresh Wine prefix, driven by the host
stand-in (addinhost.exe) against the simulated devices on pseudo-terminals.

    python3 tools/demo/demo.py --native-build build/native --win-build build/win32 --dist dist
"""

import argparse
import importlib.util
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "wine"))

import fixture  # noqa: E402
from hostscript import device_frames, run_script  # noqa: E402

DISPLAY_PORT = 3


def section(title: str) -> None:
    print(f"\n=== {title} " + "=" * max(0, 66 - len(title)), flush=True)


def show(run) -> None:
    print(run.text.rstrip(), flush=True)


def frame_demo(env) -> None:
    section("Extension frame: the test component through the host stand-in")
    dll = Path(env.win_build) / "testbin" / "zvframetest.dll"
    if env.regsvr32(dll) != 0:
        raise SystemExit(f"regsvr32 {dll} failed")
    show(run_script("create AddIn.FrameTest\ninit\nname\ninfo\nmethods\n"
                    "find-method Сумма\nfunc Сумма 40 str:\"2\"\n"
                    'set Текст "Привет"\nget Text\nrefs\nshutdown\nrelease\n'))


def display_demo(env) -> None:
    section("Customer display: dislet.dll on the simulated display (COM3)")
    if env.regsvr32(Path(env.dist) / "dislet.dll") != 0:
        raise SystemExit("regsvr32 dislet.dll failed")
    sim = Path(env.native_build) / "sim" / "display" / "zv-display-sim"
    display = env.attach_device(DISPLAY_PORT, [str(sim)])
    show(run_script(f'profile-set AddInDisplay "NumPort:0" {DISPLAY_PORT}\n'
                    'profile-set AddInDisplay "CodeTable:0" 11\n'
                    "create AddIn.AddInDisplay\ninit\nproc Соединить\nget КодОшибки\n"
                    'proc ВывестиСтроку "Добро пожаловать!"\n'
                    "proc УстановитьКурсор 21\n"
                    'proc ВывестиСтроку "Итого:   1 234.50"\n'
                    "proc ПолучитьСтроку\nget Строка\nshutdown\nrelease\n"))
    time.sleep(0.5)
    screens = [line for line in display.output().splitlines() if line.startswith("DISPLAY |")]
    print("\nThe display received these frames:")
    for frame in device_frames(display.output()):
        print("  ", frame)
    if screens:
        text = screens[-1][len("DISPLAY |"):-1]
        print("\nWhat its 40 positions show (two rows of 20):")
        print("  +" + "-" * 20 + "+")
        print("  |" + text[:20] + "|")
        print("  |" + text[20:40] + "|")
        print("  +" + "-" * 20 + "+", flush=True)
    display.stop()


def optional_demo(name: str, env) -> None:
    """Runs tools/demo/<name>.py's demo(env) when that part of the tree exists."""
    path = Path(__file__).with_name(f"{name}.py")
    if not path.is_file():
        return
    found = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    module.demo(env, section)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native-build", default=str(REPO / "build" / "native"))
    parser.add_argument("--win-build", default=str(REPO / "build" / "win32"))
    parser.add_argument("--dist", default=str(REPO / "dist"))
    args = parser.parse_args()
    fixture.configure(native_build=args.native_build, win_build=args.win_build, dist=args.dist)
    try:
        env = fixture.current()
        frame_demo(env)
        display_demo(env)
        optional_demo("receipt_demo", env)
        optional_demo("kassin_demo", env)
    finally:
        fixture.close_all()
    print("\nDemo finished.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
