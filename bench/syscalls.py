"""System calls per file, for bench/tree.py: strace's summary (`strace -f -c`,
every thread of the process) of one run, divided by the files of the tree.
strace slows a run several times over, so it is counted in a run of its own,
never timed.

Only standard library, like the scripts."""

from __future__ import annotations

import shutil
import subprocess
from pathlib import Path

# The calls that a reader of many files makes per file, shown each in a column;
# the rest are summed under "other". Several names are one kind: the stat family,
# the opens.
KINDS = {
    "open": ("openat", "open", "openat2"),
    "stat": ("fstat", "newfstatat", "statx", "stat", "lstat"),
    "read": ("read", "pread64"),
    "close": ("close",),
    "getdents": ("getdents64", "getdents"),
    "fadvise": ("fadvise64",),
    "lseek": ("lseek",),
    "futex": ("futex",),
    "mem": ("mmap", "munmap", "mprotect", "madvise", "brk", "mremap"),
}


def available() -> bool:
    return shutil.which("strace") is not None


def count(argv: list[str], out: Path, cwd: Path | None = None, timeout: float = 600) -> dict[str, int] | None:
    """Calls by name of one run of argv (its threads and children too);
    None when strace cannot trace here (no ptrace in a container)."""
    summary = out.with_suffix(".strace")
    try:
        done = subprocess.run(["strace", "-f", "-qq", "-c", "-o", str(summary)] + argv, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, cwd=cwd, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    if not summary.exists() or b"ptrace" in done.stderr:
        return None
    calls = {}
    for line in summary.read_text().splitlines():
        fields = line.split()
        # % time, seconds, usecs/call, calls, [errors,] syscall
        if len(fields) < 5 or not fields[3].isdigit() or fields[-1] == "total":
            continue
        calls[fields[-1]] = int(fields[3])
    return calls or None


def by_kind(calls: dict[str, int]) -> dict[str, int]:
    """The calls summed into KINDS and "other"."""
    kinds = {kind: sum(calls.get(name, 0) for name in names) for kind, names in KINDS.items()}
    known = {name for names in KINDS.values() for name in names}
    kinds["other"] = sum(n for name, n in calls.items() if name not in known)
    return kinds
