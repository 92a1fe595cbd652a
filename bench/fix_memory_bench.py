#!/usr/bin/env python3
"""Measures the peak resident set size of randveeg-check --fix on one large
file against the check alone on the same file: the fix streams the file in
blocks, so it must stay within 8 MiB of the check whatever the file's size.
The file (default 2 GiB) has LF lines, one in a thousand ending in blanks,
and one run of blanks longer than the fix holds in memory followed by text;
each round mends a fresh copy of it. Prints the figures and a PASS/FAIL
line. Not a timed test: the times are printed for information only.

  bench/fix_memory_bench.py [--mib N] [--rounds N] [--binary PATH] [--dir DIR]
"""

from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

LIMIT_KIB = 8 * 1024


def make_file(path: Path, mib: int) -> None:
    clean = b"a clean line of some forty bytes of text\n"
    block = bytearray()
    for n in range(1000):
        block += clean if n else b"a line that ends in blanks \t \n"
    block = bytes(block)
    target = mib * 1024 * 1024
    with path.open("wb") as out:
        # A run of blanks longer than the fix holds (64 KiB), then text.
        out.write(b"x" + b" " * (1 << 20) + b"y\n")
        written = (1 << 20) + 3
        while written + len(block) <= target:
            out.write(block)
            written += len(block)


def peak_kib(argv: list[str], cwd: Path) -> tuple[int, float, int]:
    """The peak RSS in KiB (wait4's ru_maxrss), the seconds, the exit status."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    return usage.ru_maxrss, time.perf_counter() - start, child.returncode


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--mib", type=int, default=2048)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--binary", default="build/release/bin/randveeg-check")
    parser.add_argument("--dir", default=None, help="where the file goes (default: the system's temporary directory)")
    args = parser.parse_args()
    binary = str(Path(args.binary).resolve())
    with tempfile.TemporaryDirectory(prefix="randveeg-fix-memory-", dir=args.dir) as scratch:
        root = Path(scratch)
        base = root / "base.txt"
        make_file(base, args.mib)
        size = base.stat().st_size
        checks, fixes = [], []
        for _ in range(args.rounds):
            work = root / "work"
            shutil.rmtree(work, ignore_errors=True)
            work.mkdir()
            shutil.copyfile(base, work / "big.txt")
            check = peak_kib([binary, "--line-ends=lf", "-q", "big.txt"], work)
            fix = peak_kib([binary, "--line-ends=lf", "-q", "--fix", "big.txt"], work)
            again = subprocess.run([binary, "--line-ends=lf", "-q", "big.txt"], cwd=work, capture_output=True)
            if check[2] != 1 or fix[2] != 1 or again.returncode != 0:
                print(f"FAIL: statuses {check[2]}, {fix[2]}, then {again.returncode}: the file was not mended")
                return 1
            checks.append(check)
            fixes.append(fix)
        check_peak = max(c[0] for c in checks)
        fix_peak = max(f[0] for f in fixes)
        print(f"{size / 2**20:.0f} MiB, {args.rounds} rounds (peaks: the largest of the rounds)")
        print(f"check alone: {check_peak} KiB peak, {min(c[1] for c in checks):.2f} s")
        print(f"--fix:       {fix_peak} KiB peak, {min(f[1] for f in fixes):.2f} s")
        verdict = "PASS" if fix_peak - check_peak <= LIMIT_KIB else "FAIL"
        print(f"{verdict}: --fix peaks at most {LIMIT_KIB // 1024} MiB above the check ({(fix_peak - check_peak) / 1024:.1f} MiB)")
        return 0 if verdict == "PASS" else 1


if __name__ == "__main__":
    raise SystemExit(main())
