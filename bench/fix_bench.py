#!/usr/bin/env python3
"""Measures randveeg-check --fix against the check alone on a tree of many
small files of which 1 % have trailing blanks: the fix must cost at most
twice the check. Each round mends a fresh copy of the tree (the copy is not
timed); prints the medians and a PASS/FAIL line.

  bench/fix_bench.py [--files N] [--rounds N] [--binary PATH]
"""

from __future__ import annotations

import argparse
import random
import shutil
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

BAD_SHARE = 0.01
LIMIT = 2.0


def make_tree(root: Path, files: int, seed: int) -> int:
    rng = random.Random(seed)
    bad = 0
    for n in range(files):
        directory = root / f"d{n % 100:02d}" / f"e{n % 7}"
        directory.mkdir(parents=True, exist_ok=True)
        lines = [("    " * rng.randrange(4)) + "word " * rng.randrange(1, 12) + "end" for _ in range(rng.randrange(5, 200))]
        if rng.random() < BAD_SHARE:
            bad += 1
            for i in rng.sample(range(len(lines)), min(3, len(lines))):
                lines[i] += "  "
        (directory / f"f{n}.txt").write_bytes(("\n".join(lines) + "\n").encode())
    return bad


def timed(argv: list[str], cwd: Path) -> float:
    start = time.perf_counter()
    subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10_000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--binary", default="build/release/bin/randveeg-check")
    args = parser.parse_args()
    binary = str(Path(args.binary).resolve())
    with tempfile.TemporaryDirectory(prefix="randveeg-fix-bench-") as scratch:
        base = Path(scratch) / "tree"
        bad = make_tree(base, args.files, 1)
        checks, fixes = [], []
        for _ in range(args.rounds):
            work = Path(scratch) / "work"
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(base, work)
            subprocess.run(["sync"], check=False)
            checks.append(timed([binary, "--line-ends=lf", "-q", "."], work))
            fixes.append(timed([binary, "--line-ends=lf", "-q", "--fix", "."], work))
            again = subprocess.run([binary, "--line-ends=lf", "-q", "."], cwd=work, capture_output=True)
            if again.returncode != 0:
                print("FAIL: the mended tree is not clean")
                return 1
        check, fix = statistics.median(checks), statistics.median(fixes)
        print(f"{args.files} files, {bad} with trailing blanks, {args.rounds} rounds")
        print(f"check alone: {check * 1000:.1f} ms   --fix: {fix * 1000:.1f} ms   ratio {fix / check:.2f}")
        verdict = "PASS" if fix <= LIMIT * check else "FAIL"
        print(f"{verdict}: --fix costs at most {LIMIT:g} x the check")
        return 0 if verdict == "PASS" else 1


if __name__ == "__main__":
    raise SystemExit(main())
