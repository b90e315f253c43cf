#!/usr/bin/env python3
"""Sums up a `./run fuzz` run from its logs: per target the executions and
the coverage of libFuzzer's last status line, the corpus size, the crash
inputs saved and the distinct findings (a target's own check, a sanitizer
report, a time-out), each with how often it showed.
  summary.py FUZZ_DIR TARGET...   exits 1 when anything was found"""
import pathlib
import re
import sys

STATUS = re.compile(r"^#(\d+):? .*?\bcov: (\d+) ft: (\d+)")
FINDINGS = [
    (re.compile(r"ZVFUZZ ERROR: \w+: (.*?)(?:: .*)?$"), lambda m: m.group(1)),
    (re.compile(r"^(\S+:\d+):\d+: runtime error: (.*)$"),
     lambda m: m.group(1) + ": " + re.sub(r"-?\d[\d.e+-]*", "N", m.group(2))),
    (re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer): ([\w-]+)"), lambda m: m.group(1) + ": " + m.group(2)),
    (re.compile(r"ERROR: libFuzzer: (timeout|out-of-memory)"), lambda m: "libFuzzer: " + m.group(1)),
]


def main():
    root = pathlib.Path(sys.argv[1])
    found = False
    print(f"{'target':<18} {'executions':>12} {'cov':>6} {'ft':>7} {'corpus':>7} {'crash inputs':>12}")
    details = []
    for target in sys.argv[2:]:
        log = root / f"{target}.log"
        text = log.read_text(errors="replace").splitlines() if log.exists() else []
        runs = cov = ft = "?"
        counts = {}
        for line in text:
            m = STATUS.match(line)
            if m:
                runs, cov, ft = m.groups()
            for pattern, key in FINDINGS:
                m = pattern.search(line)
                if m:
                    k = key(m)
                    counts[k] = counts.get(k, 0) + 1
                    break
        folder = root / target
        crashes = sorted(p.name for p in folder.glob("*-*") if p.name.split("-")[0] in
                         ("crash", "leak", "timeout", "oom")) if folder.exists() else []
        corpus = len(list((folder / "corpus").iterdir())) if (folder / "corpus").exists() else 0
        print(f"{target:<18} {runs:>12} {cov:>6} {ft:>7} {corpus:>7} {len(crashes):>12}")
        if counts or crashes:
            found = True
            for k, n in sorted(counts.items(), key=lambda kv: -kv[1]):
                details.append(f"  {target}: {k} (x{n})")
            if crashes:
                details.append(f"  {target}: inputs in {folder}/ (e.g. {crashes[0]})")
    print("findings:" if details else "findings: none")
    for d in details:
        print(d)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
