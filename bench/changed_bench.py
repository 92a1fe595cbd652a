#!/usr/bin/env python3
"""Measures randveeg-check --changed against a check of the whole tree: a
committed work tree of many small files (fix_bench.py's) in which 10 files
have changed lines; --changed must take less than the whole check. git
only sets the repository up, untimed. Prints the medians and a PASS/FAIL
line.

  bench/changed_bench.py [--files N] [--changed N] [--rounds N] [--binary PATH]
"""

from __future__ import annotations

import argparse
import statistics
import subprocess
import tempfile
from pathlib import Path

from fix_bench import make_tree, timed


def git(cwd: Path, *arguments: str) -> None:
    subprocess.run(["git", "-c", "user.name=b", "-c", "user.email=b@b", "-c", "commit.gpgsign=false", *arguments],
                   cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10_000)
    parser.add_argument("--changed", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--binary", default="build/release/bin/randveeg-check")
    args = parser.parse_args()
    binary = str(Path(args.binary).resolve())
    with tempfile.TemporaryDirectory(prefix="randveeg-changed-bench-") as scratch:
        tree = Path(scratch) / "tree"
        make_tree(tree, args.files, 1)
        git(tree, "init", "-q")
        git(tree, "add", ".")
        git(tree, "commit", "-qm", "tree")
        edited = sorted(tree.glob("d*/e*/f*.txt"))[:: max(1, args.files // args.changed)][: args.changed]
        for path in edited:
            with path.open("ab") as file:
                file.write(b"added line  \n")
        changed = subprocess.run([binary, "--line-ends=lf", "-q", "--changed"], cwd=tree, capture_output=True)
        found = changed.stdout.count(b"\n")
        if found != len(edited):
            print(f"FAIL: --changed found {found} lines, not {len(edited)}")
            return 1
        wholes, changes = [], []
        for _ in range(args.rounds):
            wholes.append(timed([binary, "--line-ends=lf", "-q", "."], tree))
            changes.append(timed([binary, "--line-ends=lf", "-q", "--changed"], tree))
        whole, change = statistics.median(wholes), statistics.median(changes)
        print(f"{args.files} files, {len(edited)} changed, {args.rounds} rounds")
        print(f"whole tree: {whole * 1000:.1f} ms   --changed: {change * 1000:.1f} ms   ratio {change / whole:.2f}")
        verdict = "PASS" if change < whole else "FAIL"
        print(f"{verdict}: --changed takes less than the whole check")
        return 0 if verdict == "PASS" else 1


if __name__ == "__main__":
    raise SystemExit(main())
