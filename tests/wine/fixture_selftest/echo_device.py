#!/usr/bin/env python3
"""Stand-in device for the fixture's self-tests: echoes every byte back.

Prints `PTY /dev/pts/N` first, as the project's device programs do, then one
line `ECHO <hex>` per chunk it echoed. With `--bad-first-line` or `--silent`
it misbehaves on purpose, to test how the fixture reports broken devices.
"""

import os
import select
import sys
import tty


def main() -> int:
    mode = sys.argv[1] if len(sys.argv) > 1 else ""
    if mode == "--silent":
        select.select([], [], [])  # never prints; the fixture must give up
    if mode == "--bad-first-line":
        print("ready", flush=True)
        select.select([], [], [])
    if mode == "--exit-at-once":
        return 3

    master, slave = os.openpty()
    tty.setraw(slave)
    # The slave stays open here, so the master does not report EIO while no
    # Windows program has the port open.
    print(f"PTY {os.ttyname(slave)}", flush=True)
    while True:
        select.select([master], [], [])
        data = os.read(master, 4096)
        if not data:
            return 0
        os.write(master, data)
        print(f"ECHO {data.hex()}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
