"""What bench/run.py and bench/tree.py have in common: running the steps,
hyperfine and peak_rss, the machine's load, the corpora's directory, and the
end of a run. Both import it from their own directory (python3 puts the
directory of the script it runs first on sys.path).

Only standard library, like the scripts."""

from __future__ import annotations

import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, NoReturn

KIB = 1024
MIB = 1024 * KIB
GIB = 1024 * MIB

REPO = Path(__file__).resolve().parent.parent


class Abort(Exception):
    """The benchmark cannot be run: exit status 2."""


def note(text: str) -> None:
    print(f"bench: {text}", file=sys.stderr, flush=True)


def _failed(what: str, output: bytes) -> NoReturn:
    sys.stderr.write("\n".join(output.decode(errors="replace").splitlines()[-40:]) + "\n")
    raise Abort(f"{what} failed")


def run_quietly(what: str, argv: list[str], **kwargs) -> None:
    """Runs a step whose output matters only when it fails."""
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kwargs)
    if done.returncode != 0:
        _failed(what, done.stdout)


def capture(argv: list[str], **kwargs) -> str:
    return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False,
                          **kwargs).stdout.decode(errors="replace")


@dataclass
class Session:
    """What the shared functions read and add to; each script's State adds its own."""
    args: argparse.Namespace
    tmp: Path
    loads: list[str] = field(default_factory=list)
    notes: list[str] = field(default_factory=list)
    checks: list[str] = field(default_factory=list)
    verdicts: list[str] = field(default_factory=list)
    json_files: list[Path] = field(default_factory=list)


# --- build and corpora -------------------------------------------------------------


def build_jobs() -> str:
    """The build's jobs: CMAKE_BUILD_PARALLEL_LEVEL, else at most 6, so that a
    build leaves room on a machine that others share."""
    return os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(min(os.cpu_count() or 2, 6))


def build_tools(directory: Path) -> None:
    """gen_corpus, peak_rss and read_twice, from bench/, into `directory`."""
    run_quietly("configuring bench/", ["cmake", "-S", str(REPO / "bench"), "-B", str(directory),
                                       "-DCMAKE_BUILD_TYPE=Release"])
    run_quietly("building bench/", ["cmake", "--build", str(directory), "--target", "gen_corpus", "peak_rss",
                                    "read_twice", "--parallel", build_jobs()])


def bench_root() -> Path:
    return Path(os.environ.get("BENCH_DIR", "/tmp/randveeg-bench"))


def corpus_directory() -> Path:
    """The directory of the corpora of this version of the generator's source,
    so that a changed generator never meets the files of an older one. Both
    scripts name it alike: tree.py reuses the prose that run.py made."""
    source = (REPO / "bench" / "corpus.h").read_bytes() + (REPO / "bench" / "gen_corpus.cpp").read_bytes()
    return bench_root() / f"corpus-{hashlib.sha256(source).hexdigest()[:12]}"


# --- timing ------------------------------------------------------------------------


def cpu_counters() -> list[int]:
    with open("/proc/stat") as stat:
        return [int(v) for v in stat.readline().split()[1:]]


def loadavg() -> str:
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def busy_and_stolen(before: list[int], after: list[int]) -> tuple[float, float]:
    """Percentages of all cores' time between two cpu_counters(): busy, and
    stolen by the hypervisor."""
    delta = [b - a for a, b in zip(before, after)]
    total = sum(delta[:8]) or 1   # user nice system idle iowait irq softirq steal
    busy = 100 * (total - delta[3] - delta[4]) / total
    steal = 100 * delta[7] / total if len(delta) > 7 else 0.0
    return busy, steal


@dataclass
class Timing:
    times: list[float]
    statuses: list[int]
    cpu: float          # user + system seconds per run, the mean over all runs

    @property
    def median(self) -> float:
        return statistics.median(self.times)

    @staticmethod
    def pool(parts: list[Timing]) -> Timing:
        """The runs of several rounds as one."""
        return Timing([x for t in parts for x in t.times], [x for t in parts for x in t.statuses],
                      statistics.mean(t.cpu for t in parts))


def hyperfine(session: Session, name: str, commands: list[tuple[str, list[str]]], runs: int, warmup: int,
              limit: int | None = None) -> dict[str, Timing]:
    """One hyperfine run of the labelled commands, without a shell, kept as
    `name`.json; the timings by label. With `limit`, hyperfine and whatever
    it started go after that many seconds."""
    export = session.tmp / f"{name}.json"
    argv = ["hyperfine", "-N", "-i", "--output=null", "--style", "none", "--warmup", str(warmup),
            "--runs", str(runs), "--export-json", str(export)]
    for label, command in commands:
        argv += ["-n", label, shlex.join(command)]
    session.loads.append(loadavg())
    if limit is None:
        run_quietly(f"hyperfine on {name}", argv)
    else:
        # A command that hangs would hold hyperfine for ever. Its own session,
        # so that the kill reaches the commands it started too.
        process = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        try:
            output, _ = process.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            raise Abort(f"hyperfine on {name} did not end within {limit} s: a command hangs")
        if process.returncode != 0:
            _failed(f"hyperfine on {name}", output)
    session.json_files.append(export)
    results = {}
    for result in json.loads(export.read_text())["results"]:
        results[result["command"]] = Timing(result["times"], result.get("exit_codes") or [],
                                            result.get("user", 0.0) + result.get("system", 0.0))
    for label, _ in commands:
        if label not in results or not results[label].times:
            raise Abort(f"no timings for {label} in hyperfine's export of {name}")
    return results


def peak_kib(peak_rss: Path, out: Path, name: str, argv: list[str], count: int) -> int:
    """Peak resident set size in KiB of `argv`, the median of `count` runs:
    one run varies by a hundred KiB or so with where the loader maps the
    shared libraries. `out` is the file that peak_rss writes it to."""
    values = []
    for _ in range(count):
        subprocess.run([str(peak_rss), str(out)] + argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            values.append(int(out.read_text().split()[0]))
        except (OSError, ValueError, IndexError):
            raise Abort(f"no peak memory figure for {name}")
    return int(statistics.median_low(values))


def round_ratios(upper: list[float], lower: list[float]) -> tuple[float, str]:
    """The median of the rounds' ratios, and their range as text."""
    each = sorted(a / b for a, b in zip(upper, lower))
    return statistics.median(each), f"rounds {each[0]:.2f} to {each[-1]:.2f}"


# --- report ------------------------------------------------------------------------


def verdict_line(ok: bool | None, text: str) -> str:
    return f"{'SKIP' if ok is None else 'PASS' if ok else 'FAIL'}  {text}"


def cpu_model() -> str:
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "?"


def ram_gib() -> int:
    return round(os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / GIB)


def load_line(session: Session, load_before: str, load_after: str, busy: float, steal: float,
              aside: str = "") -> str:
    """The header's line on the load; `aside` stands after the busy figure."""
    return (f"- load average {load_before} before the timings, {load_after} after, highest 1-minute figure "
            f"{max(float(l.split()[0]) for l in session.loads):.2f}; all cores {busy:.1f} % busy during the "
            f"timings{aside}, {steal:.1f} % stolen")


def notes_and_verdicts(session: Session, targets: list[str]) -> list[str]:
    """The end of the report: the notes, then the targets' and the checks'
    PASS/FAIL lines, which also become the session's verdicts."""
    lines = [f"Note: {text}." for text in session.notes]
    if session.notes:
        lines.append("")
    session.verdicts = targets + session.checks
    return lines + ["```"] + session.verdicts + ["```"]


def publish(session: Session, text: str) -> int:
    """Prints the report, writes it to --out and the exports to --json, and
    gives the exit status: 0 when every line passed. A target that could not
    be measured (SKIP) has not passed either."""
    args = session.args
    sys.stdout.write(text)
    if args.out:
        try:
            Path(args.out).write_text(text)
        except OSError as error:
            raise Abort(f"cannot write {args.out}: {error}")
    if args.json:
        try:
            Path(args.json).mkdir(parents=True, exist_ok=True)
            for export in session.json_files:
                shutil.copy(export, Path(args.json) / export.name)
        except OSError as error:
            raise Abort(f"cannot write {args.json}: {error}")
    return 0 if all(line.startswith("PASS") for line in session.verdicts) else 1


# --- options and main --------------------------------------------------------------


def positive(text: str) -> int:
    if not re.fullmatch(r"[1-9][0-9]*", text):
        raise argparse.ArgumentTypeError("must be a positive whole number")
    return int(text)


def whole(text: str) -> int:
    if not re.fullmatch(r"[0-9]+", text):
        raise argparse.ArgumentTypeError("must be a whole number")
    return int(text)


def run_script(main: Callable[[list[str]], int]) -> NoReturn:
    """Runs a script's main on its arguments: an Abort is exit status 2."""
    try:
        sys.exit(main(sys.argv[1:]))
    except Abort as error:
        note(str(error))
        sys.exit(2)
    except KeyboardInterrupt:
        sys.exit(130)
