#!/usr/bin/env python3
"""Measures randveeg-check --changed against a check of the whole tree: a
committed work tree of many small files (fix_bench.py's) in which 10 files
have changed lines; --changed must take less than the whole check. git
only sets the repository up, untimed. Prints the medians and a PASS/FAIL
line.

With --repository, on a clone of a real repository instead (the Linux
sources: --repository /work/trees/linux, which is only read): 10 of its
files get a line with a trailing blank, and --changed is timed against
`git diff --check`, the two runs interleaved; it passes at most 1.5 times
git's median.

  bench/changed_bench.py [--files N] [--changed N] [--rounds N] [--binary PATH]
  bench/changed_bench.py --repository PATH [--changed N] [--rounds N] [--binary PATH]
"""

from __future__ import annotations

import argparse
import statistics
import subprocess
import tempfile
import time
from pathlib import Path

from fix_bench import make_tree, timed


def git(cwd: Path, *arguments: str) -> None:
    subprocess.run(["git", "-c", "user.name=b", "-c", "user.email=b@b", "-c", "commit.gpgsign=false", *arguments],
                   cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def edit(binary: str, paths: list[Path], tree: Path) -> bool:
    """Appends a line with trailing blanks to each file; true when --changed
    then reports exactly those lines."""
    for path in paths:
        with path.open("ab") as file:
            file.write(b"added line  \n")
    changed = subprocess.run([binary, "--line-ends=lf", "-q", "--changed"], cwd=tree, capture_output=True)
    found = changed.stdout.count(b"\n")
    if found != len(paths):
        print(f"FAIL: --changed found {found} lines, not {len(paths)}")
    return found == len(paths)


def against_git(binary: str, repository: Path, changes: int, rounds: int) -> int:
    """--changed in a clone of `repository`, against git diff --check."""
    with tempfile.TemporaryDirectory(prefix="randveeg-changed-bench-") as scratch:
        tree = Path(scratch) / "tree"
        subprocess.run(["git", "clone", "-q", str(repository), str(tree)], check=True)
        # A settled work tree: an index written after its files, so that no
        # entry is racily clean and every git reads no file it need not.
        time.sleep(1.1)
        subprocess.run(["git", "update-index", "-q", "--really-refresh"], cwd=tree, check=False)
        listed = subprocess.run(["git", "ls-files", "-z"], cwd=tree, check=True, capture_output=True).stdout
        names = [name for name in listed.decode("utf-8", "surrogateescape").split("\0") if name]
        edited = names[:: max(1, len(names) // changes)][:changes]
        if not edit(binary, [tree / name for name in edited], tree):
            return 1
        gits, ours = [], []
        git_check = ["git", "-c", "core.whitespace=cr-at-eol", "diff", "--check"]
        for _ in range(rounds):
            gits.append(timed(git_check, tree))
            ours.append(timed([binary, "--line-ends=lf", "-q", "--changed"], tree))
        git_median, our_median = statistics.median(gits), statistics.median(ours)
        print(f"{repository}: {len(names)} files, {len(edited)} changed, {rounds} rounds, interleaved")
        print(f"git diff --check: {git_median * 1000:.1f} ms   --changed: {our_median * 1000:.1f} ms   "
              f"ratio {our_median / git_median:.2f}")
        verdict = "PASS" if our_median <= 1.5 * git_median else "FAIL"
        print(f"{verdict}: --changed takes at most 1.5 times git diff --check")
        return 0 if verdict == "PASS" else 1


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=10_000)
    parser.add_argument("--changed", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--binary", default="build/release/bin/randveeg-check")
    parser.add_argument("--repository", type=Path)
    args = parser.parse_args()
    binary = str(Path(args.binary).resolve())
    if args.repository:
        return against_git(binary, args.repository.resolve(), args.changed, args.rounds)
    with tempfile.TemporaryDirectory(prefix="randveeg-changed-bench-") as scratch:
        tree = Path(scratch) / "tree"
        make_tree(tree, args.files, 1)
        git(tree, "init", "-q")
        git(tree, "add", ".")
        git(tree, "commit", "-qm", "tree")
        edited = sorted(tree.glob("d*/e*/f*.txt"))[:: max(1, args.files // args.changed)][: args.changed]
        if not edit(binary, edited, tree):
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
