#!/usr/bin/env python3
"""Measures randveeg against its floor and its peers, checks that they give the
same answers where they answer the same question, and prints one table and a
PASS/FAIL line per target.

  bench/run.py [--quick] [--runs N] [--size MIB] [--seed N] [--bin FILE]
               [--out FILE] [--json DIR]

Environment: BENCH_DIR, where the corpora are kept between runs (default
/tmp/randveeg-bench).

Exit status: 0 when every target and every agreement check passed, 1 when one
failed (or could not be measured), 2 when the benchmark could not be run.
"""

from __future__ import annotations

import argparse
import os
import platform
import re
import shlex
import shutil
import statistics
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

from benchlib import (GIB, KIB, MIB, REPO, Abort, Session, Timing, bench_root, build_jobs, build_tools, busy_and_stolen,
                      capture, corpus_directory, cpu_counters, cpu_model, hyperfine, load_line, loadavg, note,
                      notes_and_verdicts, peak_kib, positive, publish, ram_gib, round_ratios, run_quietly, run_script,
                      verdict_line, whole)

TOOLS = REPO / "build-bench"

# Lines ending in blanks, as the peers see them: a CR may stand before the LF.
RG_PATTERN = r"[[:blank:]]\r?$"
GREP_PATTERN = "[[:blank:]]\r?$"
GREP_BLANKS = "[[:blank:]]+\r?$"

# A run on 1 KiB or 1 MiB lasts about a millisecond, mostly process start:
# many runs, in alternating rounds, keep the difference of the two steady.
SMALL_RUNS = 200
ROUNDS = 10


def mib_label(kind: str, size: int) -> str:
    return f"{kind}-1KiB" if size < MIB else f"{kind}-{size // MIB}MiB"


@dataclass
class Corpus:
    key: str
    kind: str
    size: int
    label: str
    path: Path = Path()


@dataclass
class Command:
    name: str
    argv: list[str]
    expected_status: tuple[int, ...] = (0,)


@dataclass
class Row:
    corpus: Corpus
    command: Command
    timing: Timing
    peak_kib: int


@dataclass
class State(Session):
    bin: Path = Path()
    have_rg: bool = False
    have_dos2unix: bool = False
    corpora: dict[str, Corpus] = field(default_factory=dict)
    rows: list[Row] = field(default_factory=list)
    medians: dict[tuple[str, str], float] = field(default_factory=dict)
    peaks: dict[tuple[str, str], int] = field(default_factory=dict)
    # The medians of each round of a command, by corpus and command name.
    rounds: dict[tuple[str, str], list[float]] = field(default_factory=dict)


# --- peers and hyperfine -----------------------------------------------------------


def install_missing() -> None:
    missing = [package for tool, package in (("hyperfine", "hyperfine"), ("rg", "ripgrep"),
                                             ("dos2unix", "dos2unix")) if shutil.which(tool) is None]
    if not missing:
        return
    as_root: list[str] = []
    if os.geteuid() != 0 and shutil.which("sudo") and subprocess.run(
            ["sudo", "-n", "true"], stderr=subprocess.DEVNULL).returncode == 0:
        as_root = ["sudo", "-n"]
    if shutil.which("apt-get") is None:
        note(f"no apt-get: not installing {' '.join(missing)}")
        return
    if os.geteuid() != 0 and not as_root:
        note(f"neither root nor sudo: not installing {' '.join(missing)}")
        return
    note(f"installing {' '.join(missing)}")
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "env": env}
    if subprocess.run(as_root + ["apt-get", "update", "-qq"], **quiet).returncode != 0:
        note("apt-get update failed")
    for package in missing:
        if subprocess.run(as_root + ["apt-get", "install", "-y", "-qq", "--no-install-recommends", package],
                          **quiet).returncode != 0:
            note(f"could not install {package}")


# --- build -------------------------------------------------------------------------


def build(state: State) -> None:
    jobs = build_jobs()
    if state.args.bin:
        binary = Path(state.args.bin)
        if not binary.is_file() or not os.access(binary, os.X_OK):
            raise Abort(f"--bin {binary} is not an executable file")
        state.bin = binary.resolve()
    else:
        note("building the release binary (build/release)")
        run_quietly("configuring the release preset", ["cmake", "--preset", "release"], cwd=REPO)
        run_quietly("building randveeg", ["cmake", "--build", "--preset", "release", "--target", "randveeg",
                                          "--parallel", jobs], cwd=REPO)
        state.bin = REPO / "build" / "release" / "randveeg"
    note(f"building the benchmark tools ({TOOLS.name})")
    build_tools(TOOLS)
    for tool in (state.bin, TOOLS / "gen_corpus", TOOLS / "peak_rss", TOOLS / "read_twice"):
        if not os.access(tool, os.X_OK):
            raise Abort(f"no executable at {tool}")


# --- corpora -----------------------------------------------------------------------


def free_bytes(path: Path) -> int:
    return shutil.disk_usage(path).free


def available_memory() -> int:
    with open("/proc/meminfo") as meminfo:
        for line in meminfo:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * KIB
    return 0


def plan_corpora(state: State) -> Path:
    args = state.args
    size = args.size * MIB
    check_size = min(size, 64 * MIB)
    wanted = [Corpus("tiny", "tiny", KIB, "tiny-1KiB")]
    prose_sizes = sorted({MIB, 64 * MIB, size})
    for n in prose_sizes:
        wanted.append(Corpus(f"prose@{n}", "prose", n, mib_label("prose", n)))
    wanted += [
        Corpus("blanks", "blanks", size, mib_label("blanks", size)),
        Corpus("late", "late", size, mib_label("late", size)),
        Corpus("long", "long", size, mib_label("long", size)),
        Corpus("empty", "empty", size, mib_label("empty", size)),
        Corpus("mixed", "mixed", check_size, mib_label("mixed", check_size)),
        Corpus("clean", "prose", check_size, mib_label("clean", check_size)),
    ]

    # The corpora of older versions of the generator are of no more use.
    root = bench_root()
    corpus_dir = corpus_directory()
    try:
        corpus_dir.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise Abort(f"cannot create {corpus_dir}: {error}")
    for old in root.glob("corpus-*"):
        if old != corpus_dir and old.is_dir() and re.fullmatch(r"corpus-[0-9a-f]{12}", old.name):
            note(f"removing the corpora of an older generator: {old}")
            shutil.rmtree(old, ignore_errors=True)

    def path_of(c: Corpus) -> Path:
        return corpus_dir / f"{c.kind}-{c.size}-s{args.seed}.txt"

    def needed(corpora: list[Corpus]) -> int:
        files = {path_of(c): c.size for c in corpora}
        return sum(n for p, n in files.items() if not p.exists())

    # randveeg's report on the blanks corpus is kept in the temporary directory
    # for the agreement checks: about a tenth of the corpus.
    margin = size // 8
    free = free_bytes(corpus_dir)
    if needed(wanted) > 0 and free <= needed(wanted) + margin:
        raise Abort(f"{needed(wanted) // MIB} MiB needed in {corpus_dir}, {free // MIB} MiB free (set BENCH_DIR)")

    # The largest size of the cost per byte, only beside a full-size run and
    # only where it fits on the disk and in the page cache.
    big = 4 * GIB
    if big not in prose_sizes:
        extra = Corpus(f"prose@{big}", "prose", big, mib_label("prose", big))
        if args.size < 1024:
            state.notes.append(f"{extra.label} left out: only beside corpora of at least 1024 MiB")
        elif free <= needed(wanted + [extra]) + margin + GIB:
            state.notes.append(f"{extra.label} left out: {free // MIB} MiB free in {corpus_dir}, "
                               f"{(needed(wanted + [extra]) + margin + GIB) // MIB} MiB needed")
        elif available_memory() < big + GIB:
            state.notes.append(f"{extra.label} left out: {available_memory() // MIB} MiB of memory available, "
                               f"too little to keep it in the page cache")
        else:
            wanted.insert(1 + len(prose_sizes), extra)

    for c in wanted:
        c.path = path_of(c)
        state.corpora[c.key] = c
    return corpus_dir


def generate(state: State, corpus_dir: Path) -> None:
    pending = {}
    for c in state.corpora.values():
        if not c.path.exists():
            pending[c.path] = c
    slots = max(2, os.cpu_count() or 2)
    running: list[tuple[subprocess.Popen, Path]] = []
    queue = list(pending.items())

    def reap(process: subprocess.Popen, path: Path) -> None:
        part = path.with_name(path.name + ".part")
        if process.wait() != 0:
            raise Abort(f"generating {path.name} failed")
        # A file under its own name is complete.
        part.rename(path)

    while queue or running:
        while queue and len(running) < slots:
            path, c = queue.pop(0)
            note(f"generating {path.name}")
            part = path.with_name(path.name + ".part")
            running.append((subprocess.Popen([str(TOOLS / "gen_corpus"), "--kind", c.kind, "--size", str(c.size),
                                              "--seed", str(state.args.seed), "--out", str(part)]), path))
        process, path = running.pop(0)
        reap(process, path)
    note(f"corpora in {corpus_dir}")


# --- commands ----------------------------------------------------------------------


def commands_for(state: State, c: Corpus, peers: bool, dos2unix: bool = True,
                 once: bool = True) -> list[Command]:
    f = str(c.path)
    commands = [Command("floor", [str(TOOLS / "read_twice"), f])]
    if once:
        commands.append(Command("read 1x128K", [str(TOOLS / "read_twice"), "--once", "--block", "131072", f]))
    commands += [Command("wc -l", ["wc", "-l", f]), Command("randveeg", [str(state.bin), f])]
    if not peers:
        return commands
    # GNU grep stops at the first match when its output is /dev/null, as
    # hyperfine's is: the counts go to files, which also lets the agreement
    # checks see what the timed runs counted. Both exit 1 on a count of 0.
    if state.have_rg:
        out = state.tmp / f"{c.key}.rg.count"
        commands.append(Command("rg -c", ["sh", "-c", f"rg -c {shlex.quote(RG_PATTERN)} {shlex.quote(f)} "
                                                      f">{shlex.quote(str(out))}"], (0, 1)))
    out = state.tmp / f"{c.key}.grep.count"
    commands.append(Command("grep -c", ["sh", "-c", f"grep -c -E {shlex.quote(GREP_PATTERN)} {shlex.quote(f)} "
                                                    f">{shlex.quote(str(out))}"], (0, 1)))
    if dos2unix and state.have_dos2unix:
        commands.append(Command("dos2unix -i", ["dos2unix", "-i", f]))
    return commands


# --- timing ------------------------------------------------------------------------


def exit_statuses(state: State, name: str, commands: list[tuple[str, Command]],
                  results: dict[str, Timing]) -> None:
    """A FAIL line for each command that exited otherwise than it should in a
    timed run, with all its wrong statuses on the corpora of `name`."""
    wrong: dict[str, set[int]] = {}
    for label, command in commands:
        wrong.setdefault(command.name, set()).update(s for s in results[label].statuses
                                                     if s not in command.expected_status)
    for command_name, statuses in wrong.items():
        if statuses:
            state.checks.append(f"FAIL  exit status of {command_name} on {name}: {sorted(statuses)}")


def record(state: State, c: Corpus, command: Command, timing: Timing) -> None:
    kib = peak_kib(TOOLS / "peak_rss", state.tmp / "rss", command.name, command.argv,
                   5 if command.name == "randveeg" else 1)
    state.rows.append(Row(c, command, timing, kib))
    state.medians[c.key, command.name] = timing.median
    state.peaks[c.key, command.name] = kib


def time_rounds(state: State, name: str, groups: list[tuple[Corpus, list[Command]]], rounds: int,
                runs: int, warmup: int) -> None:
    """Times the commands of one or more corpora in one hyperfine run, in
    rounds that each run every command in turn: hyperfine runs all the runs of
    one command before the next, and a change of load between two commands'
    turns would shift their ratio, but it shifts every command alike when they
    alternate. The table pools a command's runs of all rounds; the targets take
    the median of the ratios within each round."""
    labelled = []
    for r in range(1, rounds + 1):
        for c, commands in groups:
            labelled += [(f"{c.key} {cmd.name} #{r}", cmd) for cmd in commands]
    results = hyperfine(state, name, [(label, cmd.argv) for label, cmd in labelled], runs, warmup)
    exit_statuses(state, name, labelled, results)
    for c, commands in groups:
        for cmd in commands:
            per_round = [results[f"{c.key} {cmd.name} #{r}"] for r in range(1, rounds + 1)]
            state.rounds[c.key, cmd.name] = [t.median for t in per_round]
            record(state, c, cmd, Timing.pool(per_round))


def time_corpus(state: State, c: Corpus, commands: list[Command], rounds: int) -> None:
    note(f"timing {c.label} ({rounds} rounds of {len(commands)} commands)")
    time_rounds(state, c.label, [(c, commands)], rounds, 1, 1)


def time_small(state: State) -> None:
    """1 KiB and 1 MiB alternate in one hyperfine run: the cost per byte at
    1 MiB is the difference of two runs of a few milliseconds, and many runs
    keep it steady."""
    pair = [state.corpora["tiny"], state.corpora[f"prose@{MIB}"]]
    note(f"timing {pair[0].label} and {pair[1].label} in {ROUNDS} alternating rounds")
    time_rounds(state, "small", [(c, commands_for(state, c, peers=False)) for c in pair], ROUNDS,
                SMALL_RUNS // ROUNDS, 3)


# --- agreement ---------------------------------------------------------------------


def check(state: State, what: str, mine, theirs) -> None:
    if mine == theirs:
        state.checks.append(f"PASS  agreement, {what}: {mine}")
    else:
        state.checks.append(f"FAIL  agreement, {what}: randveeg {mine}, peers {theirs}")


REPORT_LINE = re.compile(rb'^Regel (\d+): -->".*"<-- \((\d+)\)$', re.DOTALL)


@dataclass
class Output:
    findings: list[tuple[int, int]]   # line number, blanks
    lines: list[bytes]                # every line that is not a finding

    def figure(self, prefix: bytes) -> int | None:
        for line in self.lines:
            if line.startswith(prefix):
                digits = re.match(rb"\d+", line[len(prefix):])
                return int(digits.group()) if digits else None
        return None

    def has(self, text: bytes) -> bool:
        return any(text in line for line in self.lines)

    def verdict(self) -> str:
        if any(line.startswith(b"Mogelijke gegevensfout in: ") for line in self.lines):
            return "mixed"
        if self.has(b"minder dan 0,5% van het netto totaal"):
            return "rare"
        if any(line.startswith((b"Geen blanco tekens direct v", b"Er staan mogelijk ")) for line in self.lines):
            return "accepted"
        return "no verdict"


def randveeg_output(state: State, c: Corpus) -> Output:
    out = state.tmp / "out"
    with open(out, "wb") as sink:
        subprocess.run([str(state.bin), str(c.path)], stdout=sink, stderr=subprocess.DEVNULL)
    findings, lines = [], []
    with open(out, "rb") as source:
        for line in source:
            line = line.rstrip(b"\n")
            match = REPORT_LINE.match(line) if line.startswith(b"Regel ") else None
            if match:
                findings.append((int(match.group(1)), int(match.group(2))))
            else:
                lines.append(line)
    out.unlink()
    return Output(findings, lines)


def grep_findings(c: Corpus) -> list[tuple[int, int]]:
    """Line numbers and trailing blanks of every line ending in blanks, from grep."""
    process = subprocess.Popen(["grep", "-n", "-o", "-E", GREP_BLANKS, str(c.path)], stdout=subprocess.PIPE)
    found = []
    for line in process.stdout:
        number, _, blanks = line.rstrip(b"\n").partition(b":")
        found.append((int(number), len(blanks.rstrip(b"\r"))))
    process.wait()
    return found


def timed_count(state: State, c: Corpus, tool: str) -> str:
    path = state.tmp / f"{c.key}.{tool}.count"
    text = path.read_text().strip() if path.exists() else ""
    return text or "0"   # rg -c prints nothing on a count of 0


def line_ends(state: State, c: Corpus) -> tuple[int, int, int, str]:
    """CR, LF and CR LF counts: from dos2unix -i, which counts CR LF pairs, LF
    alone and CR alone, or counted here where it is missing."""
    if state.have_dos2unix:
        fields = capture(["dos2unix", "-i", str(c.path)]).split()
        dos, unix, mac = (int(v) for v in fields[:3])
        return dos + mac, dos + unix, dos, "dos2unix"
    crs = lfs = pairs = 0
    last = b""
    with open(c.path, "rb") as f:
        while block := f.read(16 * MIB):
            crs += block.count(b"\r")
            lfs += block.count(b"\n")
            pairs += block.count(b"\r\n") + (last == b"\r" and block[:1] == b"\n")
            last = block[-1:]
    return crs, lfs, pairs, "counted here"


def expected_verdict(crs: int, lfs: int, pairs: int, size: int) -> str:
    """The verdict that line-end counts give: CR, LF and CR LF all equal, and
    at least one pair per 200 bytes of net text (the bytes outside the pairs)."""
    net = size - 2 * pairs
    if crs != pairs or lfs != pairs:
        return "mixed"
    if net > 200 and net > 200 * pairs:
        return "rare"
    return "accepted"


def agreement(state: State) -> None:
    note("checking that randveeg and the peers agree")
    size_key = f"prose@{state.args.size * MIB}"
    # Lines ending in blanks: every line number and blank count of randveeg's
    # report against grep's, and the counts of the peers' timed runs.
    for key in ("blanks", "late"):
        c = state.corpora[key]
        mine = randveeg_output(state, c)
        theirs = grep_findings(c)
        if mine.findings == theirs:
            check(state, f"{c.label}, line numbers and blanks of every line ending in blanks",
                  len(mine.findings), len(theirs))
        else:
            first = next((i for i, (a, b) in enumerate(zip(mine.findings, theirs)) if a != b),
                         min(len(mine.findings), len(theirs)))
            got = mine.findings[first] if first < len(mine.findings) else "none"
            want = theirs[first] if first < len(theirs) else "none"
            state.checks.append(f"FAIL  agreement, {c.label}, lines ending in blanks: randveeg {len(mine.findings)}, "
                                f"grep {len(theirs)}; finding {first + 1} (line, blanks): randveeg {got}, grep {want}")
        peers = {"grep": timed_count(state, c, "grep")}
        if state.have_rg:
            peers["rg"] = timed_count(state, c, "rg")
        check(state, f"{c.label}, lines ending in blanks against the timed {' and '.join(peers)}",
              str(len(mine.findings)), peers["grep"] if len(set(peers.values())) == 1 else str(peers))
        check(state, f"{c.label}, blanks before line ends in all", mine.figure(b"Er staan mogelijk "),
              sum(n for _, n in theirs))
        if key == "late":
            lines = int(capture(["wc", "-l", str(c.path)]).split()[0])
            check(state, f"{c.label}, the finding is the last line", [n for n, _ in mine.findings], [lines])

    # Corpora without trailing blanks: the no-findings message where the peers count 0.
    for key in (size_key, "empty"):
        c = state.corpora[key]
        mine = randveeg_output(state, c)
        said = 0 if any(line.startswith(b"Geen blanco tekens direct v") for line in mine.lines) and \
            not mine.findings else f"{len(mine.findings)} findings, no no-findings message"
        if key == size_key:
            counts = {"timed grep": timed_count(state, c, "grep")}
            if state.have_rg:
                counts["timed rg"] = timed_count(state, c, "rg")
        else:
            counts = {"grep": capture(["grep", "-c", "-E", GREP_PATTERN, str(c.path)]).strip() or "0"}
        theirs = int(counts[next(iter(counts))]) if len(set(counts.values())) == 1 else str(counts)
        check(state, f"{c.label}, lines ending in blanks ({', '.join(counts)})", said, theirs)

    # Line ends: randveeg's counts on a mix, and its verdicts on the other
    # corpora against the verdict that the peer's counts give.
    c = state.corpora["mixed"]
    mine = randveeg_output(state, c)
    crs, lfs, pairs, source = line_ends(state, c)
    check(state, f"{c.label}, CR LF CR-LF counts ({source})",
          (mine.figure(b"Aantal keer '0D'x  : "), mine.figure(b"Aantal keer '0A'x  : "),
           mine.figure(b"Aantal keer '0D0A'x: ")), (crs, lfs, pairs))
    for key in ("clean", "long", "empty", "late"):
        c = state.corpora[key]
        crs, lfs, pairs, source = line_ends(state, c)
        check(state, f"{c.label}, verdict ({source} {crs} {lfs} {pairs})", randveeg_output(state, c).verdict(),
              expected_verdict(crs, lfs, pairs, c.size))


# --- report ------------------------------------------------------------------------


def targets(state: State) -> list[str]:
    med = state.medians
    size_key = f"prose@{state.args.size * MIB}"
    prose, blanks, late = state.corpora[size_key], state.corpora["blanks"], state.corpora["late"]
    lines = []

    def ratios(c: Corpus, upper: str, lower: str) -> tuple[float, str]:
        return round_ratios(state.rounds[c.key, upper], state.rounds[c.key, lower])

    def against(c: Corpus, other: str, name: str, limit: float) -> None:
        ratio, spread = ratios(c, "randveeg", other)
        lines.append(verdict_line(ratio <= limit, f"{c.label}: randveeg {ratio:.2f}x {name} (at most {limit}x; "
                                                  f"{spread}; {med[c.key, 'randveeg']:.3f} s against "
                                                  f"{med[c.key, other]:.3f} s)"))

    def faster(c: Corpus, peer: str, limit: float) -> None:
        if (c.key, peer) not in med:
            lines.append(verdict_line(None, f"{c.label}: randveeg at least {limit:.0f}x faster than {peer}: "
                                            f"{peer} is missing"))
            return
        ratio, spread = ratios(c, peer, "randveeg")
        lines.append(verdict_line(ratio >= limit, f"{c.label}: randveeg {ratio:.1f}x faster than {peer} "
                                                  f"(at least {limit:.0f}x; {spread}; {med[c.key, peer]:.3f} s)"))

    against(prose, "floor", "the two-read floor", 0.75)
    against(prose, "wc -l", "wc -l", 1.2)
    against(blanks, "floor", "the two-read floor, report to /dev/null", 1.5)
    against(late, "floor", "the two-read floor", 0.8)
    faster(prose, "rg -c", 10)
    faster(blanks, "rg -c", 5)
    small, large = state.peaks["tiny", "randveeg"], state.peaks[size_key, "randveeg"]
    lines.append(verdict_line(abs(large - small) <= 64, f"peak memory {state.corpora['tiny'].label} {small} KiB, "
                                                        f"{prose.label} {large} KiB (within 64 KiB)"))
    most_key = max((k for k, cmd in state.peaks if cmd == "randveeg"), key=lambda k: state.peaks[k, "randveeg"])
    most = state.peaks[most_key, "randveeg"]
    lines.append(verdict_line(most < 4096, f"peak memory at most {most} KiB on every corpus "
                                           f"({state.corpora[most_key].label}; under 4096 KiB)"))
    return lines


def cost_per_byte(state: State) -> list[str]:
    """Time beyond the 1 KiB run per byte beyond it, and the growth per byte
    from the size before: how randveeg's time grows with the file."""
    med = state.medians
    tiny = state.corpora["tiny"]
    one = state.corpora[f"prose@{MIB}"]

    def differences(cmd: str) -> list[float]:
        return sorted(a - b for a, b in zip(state.rounds[one.key, cmd], state.rounds[tiny.key, cmd]))

    sizes = sorted((c for c in state.corpora.values() if c.key.startswith("prose@")), key=lambda c: c.size)

    def beyond(c: Corpus, cmd: str) -> float:
        if c.size == MIB:
            return statistics.median(differences(cmd)) / (c.size - tiny.size)
        return (med[c.key, cmd] - med[tiny.key, cmd]) / (c.size - tiny.size)

    out = ["| prose size | randveeg s | ns/byte beyond 1 KiB | growth ns/byte | floor ns/byte | wc -l ns/byte |",
           "|------------|-----------:|---------------------:|---------------:|--------------:|--------------:|"]
    before = tiny
    for c in sizes:
        grow = (med[c.key, "randveeg"] - med[before.key, "randveeg"]) / (c.size - before.size)
        out.append(f"| {c.label.split('-', 1)[1]:<10} | {med[c.key, 'randveeg']:10.4f} | "
                   f"{beyond(c, 'randveeg') * 1e9:20.3f} | {grow * 1e9:14.3f} | {beyond(c, 'floor') * 1e9:13.3f} | "
                   f"{beyond(c, 'wc -l') * 1e9:13.3f} |")
        before = c
    lo, hi = differences("randveeg")[0], differences("randveeg")[-1]
    span = one.size - tiny.size
    out.append("")
    out.append(f"The 1 MiB figures are the medians of the differences within {ROUNDS} rounds that alternate "
               f"1 KiB and 1 MiB; randveeg's rounds ranged from {lo / span * 1e9:.3f} to {hi / span * 1e9:.3f} "
               f"ns/byte: at 1 MiB the difference is a fraction of a millisecond beside a process start of about "
               f"one. Growth: the time added from the size before, per byte added.")
    return out


def machine_header(state: State, load_before: str, load_after: str, busy: float, steal: float) -> list[str]:
    describe = capture(["git", "-C", str(REPO), "describe", "--always", "--dirty"]).strip() or "?"
    built = time.strftime("%Y-%m-%d %H:%M", time.localtime(state.bin.stat().st_mtime))
    versions = [capture(["hyperfine", "--version"]).strip()]
    if state.have_rg:
        versions.append(capture(["rg", "--version"]).splitlines()[0])
    versions.append(capture(["grep", "--version"]).splitlines()[0])
    if state.have_dos2unix:
        versions.append(" ".join(capture(["dos2unix", "--version"]).split()[:2]))
    args = state.args
    cores = os.cpu_count() or 1
    return [
        "# Randveeg benchmark",
        "",
        f"- {cpu_model()}, {cores} cores, {ram_gib()} GiB RAM, Linux {platform.release()}",
        load_line(state, load_before, load_after, busy, steal,
                  f" (this benchmark alone keeps about one core, {100 / cores:.1f} %)"),
        f"- randveeg: binary {state.bin} of {built}; work tree {describe}",
        f"- {', '.join(versions)}; every command in the C locale",
        f"- corpora of {args.size} MiB, seed {args.seed}, from the page cache; each corpus in one hyperfine run "
        f"of {args.runs} rounds that run every command in turn, a warm-up run before each timed one "
        f"({f'{max(args.runs, 10)} rounds on 64 MiB; ' if args.size > 64 else ''}"
        f"{ROUNDS} rounds of {SMALL_RUNS // ROUNDS} runs on 1 KiB and 1 MiB, which alternate)",
        "- median s: of all rounds' runs; the targets: the median of the ratios within each round",
        "- floor: `read_twice`, reading the file twice with read(2) in blocks of 16 KiB in one process; "
        "read 1x128K: `read_twice --once --block 131072`",
        "- rg and grep write their counts to a file through `sh -c`; randveeg's report goes to /dev/null",
        "- range: (slowest - fastest) / median of the timed runs; peak KiB: maximum resident set size, "
        "median of 5 runs for randveeg, 1 run for the others",
        f"- {state.corpora['long'].label} has fewer than one line end per 200 bytes: randveeg refuses it "
        "after its line-end census",
        "",
    ]


def report(state: State, load_before: str, load_after: str, busy: float, steal: float) -> list[str]:
    lines = machine_header(state, load_before, load_after, busy, steal)
    lines += ["| corpus          | command     |  median s | range % | x floor | x wc -l | x randveeg | peak KiB |",
              "|-----------------|-------------|----------:|--------:|--------:|--------:|-----------:|---------:|"]
    for row in state.rows:
        key, name, t = row.corpus.key, row.command.name, row.timing
        spread = (max(t.times) - min(t.times)) / t.median * 100
        lines.append(f"| {row.corpus.label:<15} | {name:<11} | {t.median:9.4f} | {spread:7.1f} | "
                     f"{t.median / state.medians[key, 'floor']:7.2f} | {t.median / state.medians[key, 'wc -l']:7.2f} | "
                     f"{t.median / state.medians[key, 'randveeg']:10.2f} | {row.peak_kib:8d} |")
    lines.append("")
    lines += cost_per_byte(state)
    lines.append("")
    if state.args.size != 1024:
        lines += [f"Corpora of {state.args.size} MiB: the targets are set for 1024 MiB.", ""]
    return lines + notes_and_verdicts(state, targets(state))


# --- main --------------------------------------------------------------------------


def parse_args(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="bench/run.py", description="Measures randveeg against its floor and its peers (bench/README.md).")
    parser.add_argument("--quick", action="store_true", help="smoke run: corpora of 64 MiB, 3 runs")
    parser.add_argument("--runs", type=positive, metavar="N", help="timed runs per command on the large corpora "
                                                      "(default 5, quick 3)")
    parser.add_argument("--size", type=positive, metavar="MIB", help="size of the large corpora in MiB "
                                                                     "(default 1024, quick 64)")
    parser.add_argument("--seed", type=whole, default=1, metavar="N", help="seed of the corpus generator (default 1)")
    parser.add_argument("--bin", metavar="FILE", help="measure this binary instead of building "
                                                      "build/release/randveeg")
    parser.add_argument("--out", metavar="FILE", help="also write the report (Markdown) to FILE")
    parser.add_argument("--json", metavar="DIR", help="keep hyperfine's JSON export of every corpus in DIR")
    args = parser.parse_args(argv)
    if args.size is None:
        args.size = 64 if args.quick else 1024
    if args.runs is None:
        args.runs = 3 if args.quick else 5
    return args


def main(argv: list[str]) -> int:
    args = parse_args(argv)
    # Byte semantics for every tool: the corpora are single-byte text, and grep
    # in a UTF-8 locale is an order of magnitude slower than in C, which would
    # flatter the comparison.
    os.environ["LC_ALL"] = "C"
    with tempfile.TemporaryDirectory(prefix="randveeg-bench-") as tmp:
        state = State(args, Path(tmp))
        install_missing()
        if shutil.which("hyperfine") is None:
            raise Abort("hyperfine is needed and missing")
        state.have_rg = shutil.which("rg") is not None
        state.have_dos2unix = shutil.which("dos2unix") is not None
        if not state.have_rg:
            note("ripgrep missing: the rg peer and its targets are skipped")
        if not state.have_dos2unix:
            note("dos2unix missing: the line ends are counted here instead")
        build(state)
        corpus_dir = plan_corpora(state)
        generate(state, corpus_dir)

        corpora = state.corpora
        size = args.size * MIB
        load_before = loadavg()
        counters_before = cpu_counters()
        time_small(state)
        for c in sorted((c for c in corpora.values() if c.key.startswith("prose@") and c.size > MIB),
                        key=lambda c: c.size):
            if c.size == size:
                time_corpus(state, c, commands_for(state, c, peers=True), args.runs)
            elif c.size < size:
                time_corpus(state, c, commands_for(state, c, peers=False), max(args.runs, 10))
            else:
                time_corpus(state, c, commands_for(state, c, peers=False, once=False), args.runs)
        time_corpus(state, corpora["blanks"], commands_for(state, corpora["blanks"], peers=True), args.runs)
        time_corpus(state, corpora["late"], commands_for(state, corpora["late"], peers=True, dos2unix=False),
                    args.runs)
        for key in ("long", "empty"):
            time_corpus(state, corpora[key], commands_for(state, corpora[key], peers=False), args.runs)
        counters_after = cpu_counters()
        load_after = loadavg()
        busy, steal = busy_and_stolen(counters_before, counters_after)

        agreement(state)
        return publish(state, "\n".join(report(state, load_before, load_after, busy, steal)) + "\n")


if __name__ == "__main__":
    run_script(main)
