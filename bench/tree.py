#!/usr/bin/env python3
"""Measures randveeg-check on a tree of many small files against the floor of
reading them and against peers that look for trailing blanks in a tree, and on
one large file against randveeg; then on a tree of 100,000 files, on a real
project's tree (bench/realtree.py), on trees shaped like real repositories
(rule files, ignored and untracked files, small folders: bench/rules_trees.py)
and at the start on a one-file work tree against rg, and counts system calls
per file; checks that they all give the
same answers, and prints one table and a PASS/FAIL line per target.

  bench/tree.py [--quick] [--rounds N] [--runs N] [--files N] [--size MIB]
                [--big-files N] [--big-rounds N] [--start-rounds N]
                [--real TARBALL|none] [--seed N] [--build DIR] [--out FILE]
                [--json DIR] [--no-shaped]

Environment: BENCH_DIR, where the tree and the large corpus are kept between
runs (default /tmp/randveeg-bench).

Exit status: 0 when every target and every agreement check passed, 1 when one
failed (or could not be measured), 2 when the benchmark could not be run.
"""

from __future__ import annotations

import argparse
import hashlib
import inspect
import json
import os
import platform
import random
import re
import shlex
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

from benchlib import (GIB, MIB, REPO, Abort, Session, Timing, bench_root, build_jobs, build_tools, busy_and_stolen,
                      capture, corpus_directory, cpu_counters, cpu_model, hyperfine, load_line, loadavg, note,
                      notes_and_verdicts, peak_kib, positive, publish, ram_gib, round_ratios, run_quietly, run_script,
                      verdict_line, whole)
import rules_trees
import syscalls
from realtree import TARBALL, make_real_trees, tracked_names

# Lines ending in blanks, as the peers see them: a CR may stand before the LF.
BLANKS_PATTERN = r"[ \t]+\r?$"

# The tree: files of the sizes of source files, a few directories deep.
SMALLEST, LARGEST = 200, 20_000
BLANK_SHARE = 0.01      # files with trailing blanks
LF_SHARE = 0.005        # files ended by LF alone
LF_WITH_BLANKS = 0.1    # of the LF files, the share that also has trailing blanks
DEPTH = 4

# Git's empty tree: diffing the work tree against it shows every line as added.
EMPTY_TREE = "4b825dc642cb6eb9a060e54bf8d69288fbee4904"

# What the floors look for: in no file of the tree.
ABSENT = "zqxjzqxj"


@dataclass
class Command:
    name: str
    argv: list[str]
    expected_status: tuple[int, ...] = (0,)
    # What the peak memory is measured on: the tool itself, without the shell
    # that sends its output to a file; None where it is a pipeline.
    peak_argv: list[str] | None = None
    out: Path | None = None


@dataclass
class Row:
    corpus: str
    command: Command
    timing: Timing
    peak_kib: int | None


@dataclass
class Tree:
    root: Path
    files: list[str] = field(default_factory=list)          # relative names, in the walk's order
    blanks: dict[tuple[str, int], int] = field(default_factory=dict)   # (file, line) -> blanks
    lf_only: dict[str, int] = field(default_factory=dict)    # file -> its lines
    size: int = 0
    placed: list = field(default_factory=list)               # while written: (directory, name) of each file


def checkCommand(state) -> list[str]:
    """randveeg-check as every workload here runs it: the trees' files are CR
    LF but for the LF files the generators plant as findings, so it is asked
    the CR LF default these figures have always measured (its own default
    is one kind a file, the kind most of its line ends have)."""
    return [str(state.check), "--default-line-ends=crlf"]


@dataclass
class State(Session):
    build: Path = Path()
    randveeg: Path = Path()
    check: Path = Path()
    tools: Path = Path()
    tree: Tree | None = None
    big: Tree | None = None
    real_lf: Path | None = None
    real_crlf: Path | None = None
    real_names: Path = Path()       # git ls-files -z of the CR LF tree
    real_count: int = 0             # the files it names
    start: Path = Path()
    calls: dict[tuple[str, str], tuple[int, dict[str, int]]] = field(default_factory=dict)
    # The trees shaped like real repositories (bench/rules_trees.py), by corpus.
    shaped: dict[str, Tree] = field(default_factory=dict)
    large: Path = Path()
    jobs: int = 1
    describe: str = "?"
    rows: list[Row] = field(default_factory=list)
    medians: dict[tuple[str, str], float] = field(default_factory=dict)
    rounds: dict[tuple[str, str], list[float]] = field(default_factory=dict)
    commands: dict[tuple[str, str], Command] = field(default_factory=dict)


# --- build -------------------------------------------------------------------------


def find_binary(build: Path, name: str) -> Path | None:
    for candidate in (build / "bin" / name, build / name, build / "check" / name):
        if candidate.is_file() and os.access(candidate, os.X_OK):
            return candidate
    return None


def build(state: State) -> None:
    jobs = build_jobs()
    state.build = Path(state.args.build).resolve()
    if not state.args.no_build:
        note(f"building randveeg and randveeg-check ({state.build})")
        run_quietly("configuring", ["cmake", "-S", str(REPO), "-B", str(state.build), "-DCMAKE_BUILD_TYPE=Release",
                                    "-DRANDVEEG_TESTS=OFF"])
        run_quietly("building randveeg and randveeg-check",
                    ["cmake", "--build", str(state.build), "--target", "randveeg", "randveeg-check",
                     "--parallel", jobs])
    # The benchmark tools (gen_corpus, peak_rss, read_twice) in a directory of
    # this build's own.
    state.tools = state.build / "tools"
    if not state.args.no_build or not (state.tools / "read_twice").exists():
        note(f"building the benchmark tools ({state.tools})")
        build_tools(state.tools)
    for name in ("randveeg", "randveeg-check"):
        found = find_binary(state.build, name)
        if found is None:
            raise Abort(f"no executable {name} in {state.build}")
        if name == "randveeg":
            state.randveeg = found
        else:
            state.check = found
    for tool in ("gen_corpus", "peak_rss", "read_twice"):
        if not os.access(state.tools / tool, os.X_OK):
            raise Abort(f"no executable at {state.tools / tool}")
    # The sources the binaries were built from (the work tree may change while the timings run).
    state.describe = capture(["git", "-C", str(REPO), "describe", "--always", "--dirty"]).strip() or "?"


# --- the tree ----------------------------------------------------------------------

WORDS = ("the of to and a in is it you that he was for on are with as I his they be at one have this from "
         "or had by hot word but what some we can out other were all there when up use your how said an each "
         "she which do their time if will way about many then them write would like so these her long make "
         "thing see him two has look more day could go come did number sound no most people my over know "
         "water than call first who may down side been now find any new work part take get place made live "
         "where after back little only round man year came show every good me give our under name very "
         "through just form sentence great think say help low line differ turn cause much mean before move "
         "right boy old too same tell does set three want air well also play small end put home read hand "
         "port large spell add even land here must big high such follow act why ask men change went light "
         "kind off need house picture try us again animal point mother world near build self earth father").split()
SYMBOLS = ("(", ")", "{", "}", ";", ",", "=", "==", "+", "-", "*", "/", "->", "::", "<", ">", "&&", "||", "[", "]",
           "0", "1", "42", "\"text\"", "'c'", "#", "//", "/*", "*/", "%", "!", "?", ":", "++", "<<", ">>")
EXTENSIONS = (".c", ".h", ".cpp", ".hpp", ".py", ".txt", ".md", ".rs", ".go", ".java", ".cmake", ".ini", "")
# Names that sort differently by byte than by letter: capitals before small
# letters, '-' and '.' before '_' and letters, digits before letters.
SPECIAL = ("Makefile", "README", "LICENSE", "CMakeLists", "a-b", "a.b", "a_b", "a", "A", "z9", "Z", "0", "_x")


def line_pool(rng: random.Random, count: int) -> list[str]:
    """Lines like those of source files and their notes: indented by spaces or
    by tabs (never a space before a tab), 0 to about 100 characters, a tenth
    of them empty; none ends in a blank."""
    lines = []
    for _ in range(count):
        if rng.random() < 0.1:
            lines.append("")
            continue
        depth = min(int(rng.expovariate(0.8)), 6)
        indent = "\t" * depth if rng.random() < 0.3 else "    " * depth
        target = rng.randint(4, 90 - 4 * depth)
        text = []
        length = 0
        while length < target:
            piece = rng.choice(SYMBOLS) if rng.random() < 0.3 else rng.choice(WORDS)
            text.append(piece)
            length += len(piece) + 1
        lines.append(indent + " ".join(text))
    return lines


def plan_tree(seed: int, files: int, per_directory: int = 40) -> tuple[list[tuple[str, ...]],
                                                                        list[tuple[tuple[str, ...], str]]]:
    """The directories (as tuples of names) and the files (directory, name),
    from one seeded sequence."""
    rng = random.Random(f"tree {seed}")
    directories: list[tuple[str, ...]] = [()]
    wanted = max(1, files // per_directory)   # about 40 files a directory by default
    frontier = [()]
    used: dict[tuple[str, ...], set[str]] = {(): {".git", ".gitignore"}}

    def fresh(parent: tuple[str, ...], stem_only: bool, ext: str = "") -> str:
        taken = used.setdefault(parent, set())
        while True:
            if rng.random() < 0.05:
                stem = rng.choice(SPECIAL)
            else:
                stem = rng.choice(WORDS) + (rng.choice(("", "_", "-", "")) + rng.choice(WORDS)
                                            if rng.random() < 0.5 else "")
            name = stem if stem_only else stem + ext
            if rng.random() < 0.2:
                name = f"{stem}{rng.randint(0, 99)}{ext}"
            if name not in taken:
                taken.add(name)
                return name

    while len(directories) < wanted and frontier:
        parent = frontier.pop(0)
        for _ in range(rng.randint(2, 6) if len(parent) < DEPTH else 0):
            if len(directories) >= wanted:
                break
            child = parent + (fresh(parent, True),)
            directories.append(child)
            frontier.append(child)
        rng.shuffle(frontier)
    placed = []
    for _ in range(files):
        parent = rng.choice(directories)
        placed.append((parent, fresh(parent, False, rng.choice(EXTENSIONS))))
    return directories, placed


def walk_order(root: Path) -> list[str]:
    """Every file under root, as the walk of randveeg-check lists them: depth
    first, entries sorted by their bytes, files and directories interleaved,
    .git left out; in a git work tree, as git lists them: sorted by the
    bytes of the whole path."""
    out = []

    def visit(directory: Path, prefix: str) -> None:
        entries = sorted(os.scandir(directory), key=lambda e: os.fsencode(e.name))
        for entry in entries:
            if entry.name == ".git" or entry.is_symlink():
                continue
            if entry.is_dir():
                visit(Path(entry.path), prefix + entry.name + "/")
            elif entry.is_file():
                out.append(prefix + entry.name)

    visit(root, "")
    if (root / ".git").exists():
        out.sort(key=os.fsencode)
    return out


def generator_stamp(seed: int, files: int, shape: str = "") -> str:
    source = "".join(inspect.getsource(f) for f in (line_pool, plan_tree, write_tree, make_tree))
    source += inspect.getsource(rules_trees) + shape
    source += repr((WORDS, SYMBOLS, EXTENSIONS, SPECIAL, SMALLEST, LARGEST, BLANK_SHARE, LF_SHARE,
                    LF_WITH_BLANKS, DEPTH))
    return f"{hashlib.sha256(source.encode()).hexdigest()[:12]} seed {seed} files {files}"


def write_tree(root: Path, seed: int, files: int, per_directory: int = 40, rules: bool = False) -> Tree:
    """Writes the tree and returns what it holds: which lines end in blanks,
    which files end their lines by LF alone. With `rules`, the rule files and
    ignored files of bench/rules_trees.py too."""
    directories, placed = plan_tree(seed, files, per_directory)
    rng = random.Random(f"content {seed}")
    pool = line_pool(rng, 20_000)
    picked = rng.sample(range(files), max(1, round(files * BLANK_SHARE)) +
                        max(1, round(files * LF_SHARE * (1 - LF_WITH_BLANKS))))
    with_blanks = set(picked[:max(1, round(files * BLANK_SHARE))])
    lf_only = set(picked[len(with_blanks):]) | set(sorted(with_blanks)[:round(files * LF_SHARE * LF_WITH_BLANKS)])
    tree = Tree(root)
    for directory in directories:
        (root.joinpath(*directory)).mkdir(parents=True, exist_ok=True)
    # A .gitignore as a project has one; it ignores nothing that is there, so
    # that every tool sees the same files.
    (root / ".gitignore").write_bytes(b"*.o\r\n/build/\r\n")
    for index, (directory, name) in enumerate(placed):
        relative = "/".join(directory + (name,))
        size = int(SMALLEST * (LARGEST / SMALLEST) ** rng.random())   # as many small files as large ones per octave
        lines = []
        length = 0
        while length < size or not lines or not lines[-1]:
            line = pool[rng.randrange(len(pool))]
            lines.append(line)
            length += len(line) + 2
        if index in with_blanks:
            full = [n for n, line in enumerate(lines) if line]
            for n in rng.sample(full, min(len(full), rng.randint(1, 8))):
                blanks = "".join(rng.choice(" \t") for _ in range(rng.randint(1, 3)))
                lines[n] += blanks
                tree.blanks[relative, n + 1] = len(blanks)
        end = "\n" if index in lf_only else "\r\n"
        if index in lf_only:
            tree.lf_only[relative] = len(lines)
        data = (end.join(lines) + end).encode()
        (root / relative).write_bytes(data)
        tree.size += len(data)
    if rules:
        rules_trees.before_commit(root, directories, seed)
    tree.placed = placed
    # Files older than the index that git writes, so that none is "racily
    # clean" and git has to read it again to compare it.
    stamp = time.time() - 86400
    for path in root.rglob("*"):
        os.utime(path, (stamp, stamp), follow_symlinks=False)
    return tree


def make_tree(state: State, files: int, name: str, per_directory: int = 40, rules: bool = False) -> Tree:
    """The generated tree of `files` files in $BENCH_DIR/`name`, made or
    reused; with `rules`, shaped like a real repository (bench/rules_trees.py):
    rule files, ignored files and untracked files."""
    base = bench_root()
    root = base / name
    stamp_file = base / f"{name}.stamp"
    record_file = base / f"{name}.json"
    stamp = generator_stamp(state.args.seed, files, f"{per_directory} {rules}")
    if root.is_dir() and stamp_file.exists() and stamp_file.read_text() == stamp and record_file.exists():
        record = json.loads(record_file.read_text())
        note(f"reusing the tree in {root}")
        return Tree(root, record["files"], {(f, n): b for f, n, b in record["blanks"]}, dict(record["lf_only"]),
                    record["size"])
    note(f"generating a tree of {files} files in {root}")
    try:
        if root.exists():
            shutil.rmtree(root)
        stamp_file.unlink(missing_ok=True)
        root.mkdir(parents=True)
    except OSError as error:
        raise Abort(f"cannot create {root}: {error}")
    tree = write_tree(root, state.args.seed, files, per_directory, rules)
    env = dict(rules_trees.quiet_env(), GIT_AUTHOR_DATE="2024-01-01T00:00:00Z", GIT_COMMITTER_DATE="2024-01-01T00:00:00Z",
               GIT_AUTHOR_NAME="bench", GIT_AUTHOR_EMAIL="bench@localhost", GIT_COMMITTER_NAME="bench",
               GIT_COMMITTER_EMAIL="bench@localhost", GIT_CONFIG_NOSYSTEM="1")
    git = ["git", "-C", str(root), "-c", "core.autocrlf=false", "-c", "init.defaultBranch=main"]
    run_quietly("git init", git + ["init", "-q"], env=env)
    # No automatic gc or maintenance in the tree, in the timed runs either.
    run_quietly("git config", git + ["config", "gc.auto", "0"], env=env)
    run_quietly("git config", git + ["config", "maintenance.auto", "false"], env=env)
    run_quietly("git add", git + ["add", "-A"], env=env)
    run_quietly("git commit", git + ["commit", "-q", "-m", "tree"], env=env)
    # The index is written now, well after the files' times: refresh it so
    # that every entry is known clean.
    run_quietly("git update-index", git + ["update-index", "-q", "--refresh"], env=env)
    if rules:
        rules_trees.after_commit(root, tree.placed, state.args.seed)
    tree.files = walk_order(root)
    if rules:
        tree.files = rules_trees.walked(tree.files)
    record_file.write_text(json.dumps({"files": tree.files, "blanks": [[f, n, b] for (f, n), b in tree.blanks.items()],
                                       "lf_only": sorted(tree.lf_only.items()), "size": tree.size}))
    stamp_file.write_text(stamp)
    return tree


# --- the large file ----------------------------------------------------------------


def large_file(state: State) -> None:
    """Clean prose of --size MiB, the corpus of bench/run.py: reused where
    run.py (or an earlier run of this script) made it."""
    corpus_dir = corpus_directory()
    size = state.args.size * MIB
    path = corpus_dir / f"prose-{size}-s{state.args.seed}.txt"
    state.large = path
    if path.exists():
        note(f"reusing {path}")
        return
    try:
        corpus_dir.mkdir(parents=True, exist_ok=True)
    except OSError as error:
        raise Abort(f"cannot create {corpus_dir}: {error}")
    if shutil.disk_usage(corpus_dir).free <= size + GIB:
        raise Abort(f"{size // MIB} MiB needed in {corpus_dir}, too little free (set BENCH_DIR)")
    note(f"generating {path.name}")
    part = path.with_name(path.name + ".part")
    run_quietly("generating the large file", [str(state.tools / "gen_corpus"), "--kind", "prose", "--size",
                                              str(size), "--seed", str(state.args.seed), "--out", str(part)])
    part.rename(path)


# --- timing ------------------------------------------------------------------------


def limited(state: State, argv: list[str]) -> subprocess.CompletedProcess:
    """One run whose output is read, within a tenth of the time limit."""
    try:
        return subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=state.args.limit / 10)
    except subprocess.TimeoutExpired:
        raise Abort(f"{shlex.join(argv)} did not end within {state.args.limit / 10:.0f} s")


def first_runs(state: State, corpus: str, commands: list[Command]) -> None:
    """Runs every command once before the timings, with a time limit: the
    agreement checks read these reports, and a command that hangs or fails
    shows here rather than in the middle of hyperfine's run."""
    for cmd in commands:
        note(f"{corpus}: a first run of {cmd.name}")
        try:
            done = subprocess.run(cmd.argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=state.args.limit / 10, start_new_session=True)
        except subprocess.TimeoutExpired:
            raise Abort(f"{cmd.name} on {corpus} did not end within {state.args.limit / 10:.0f} s")
        if done.returncode not in cmd.expected_status:
            state.checks.append(f"FAIL  exit status of {cmd.name} on {corpus}, the first run: {done.returncode}, "
                                f"expected {' or '.join(map(str, cmd.expected_status))}")
        if cmd.out is not None:
            shutil.copy(cmd.out, cmd.out.with_name(cmd.out.name + ".first"))
        state.commands[corpus, cmd.name] = cmd


def same_reports(state: State, corpus: str) -> None:
    """The reports of the last timed runs are those that the checks read."""
    for (where, name), cmd in state.commands.items():
        if where != corpus or cmd.out is None:
            continue
        first = cmd.out.with_name(cmd.out.name + ".first").read_bytes()
        last = cmd.out.read_bytes()
        if name.startswith("randveeg-check"):
            check(state, f"{corpus}, {name}: the report of the last timed run byte for byte the first run's",
                  last == first, True, name, "expected")
        else:
            # The peers that search in parallel print in the order they finish.
            check(state, f"{corpus}, {name}: the lines of the last timed run those of the first run",
                  sorted(last.split(b"\n")) == sorted(first.split(b"\n")), True, name, "expected")


def time_rounds(state: State, corpus: str, commands: list[Command], rounds: int, runs: int, warmup: int) -> None:
    """Times the commands in one hyperfine run, in rounds that each run every
    command in turn: hyperfine runs all the runs of one command before the
    next, and a change of load between two commands' turns would shift their
    ratio, but it shifts every command alike when they alternate. The table
    pools a command's runs of all rounds; the targets take the median of the
    ratios within each round."""
    note(f"timing {corpus}: {rounds} rounds of {len(commands)} commands, {runs} runs each")
    labelled = [(f"{corpus} {cmd.name} #{r}", cmd) for r in range(1, rounds + 1) for cmd in commands]
    # A command that hangs would hold hyperfine for ever: the run has a time limit.
    results = hyperfine(state, corpus, [(label, cmd.argv) for label, cmd in labelled], runs, warmup,
                        state.args.limit)
    for cmd in commands:
        per_round = [results[f"{corpus} {cmd.name} #{r}"] for r in range(1, rounds + 1)]
        timing = Timing.pool(per_round)
        wrong = sorted({s for s in timing.statuses if s not in cmd.expected_status})
        if wrong:
            state.checks.append(f"FAIL  exit status of {cmd.name} on {corpus}: {wrong}, "
                                f"expected {' or '.join(map(str, cmd.expected_status))}")
        else:
            state.checks.append(f"PASS  exit status of {cmd.name} on {corpus}, every timed run: "
                                f"{' or '.join(map(str, sorted(set(timing.statuses))))}")
        state.rounds[corpus, cmd.name] = [t.median for t in per_round]
        state.medians[corpus, cmd.name] = timing.median
        state.commands[corpus, cmd.name] = cmd
        # Three runs of each, the median; none of a pipeline's.
        kib = None if cmd.peak_argv is None else peak_kib(state.tools / "peak_rss", state.tmp / "rss", cmd.name,
                                                          cmd.peak_argv, 3)
        state.rows.append(Row(corpus, cmd, timing, kib))


def shell(command: list[str], out: Path) -> list[str]:
    return ["sh", "-c", f"{shlex.join(command)} >{shlex.quote(str(out))}"]


def tree_commands(state: State) -> list[Command]:
    tree = state.tree
    root = str(tree.root)
    tmp = state.tmp
    commands = []

    def add(name: str, argv: list[str], status: tuple[int, ...], out: Path) -> None:
        commands.append(Command(name, shell(argv, out), status, argv, out))

    check = [*checkCommand(state), "-q", "--format=gnu", root]
    add("randveeg-check", check, (1,), tmp / "check.out")
    check1 = [*checkCommand(state), "-j", "1", "-q", "--format=gnu", root]
    add("randveeg-check -j 1", check1, (1,), tmp / "check1.out")
    # Every peer writes its report to a file: GNU grep stops at a file's first
    # match when its output is /dev/null, which would flatter it.
    grep = ["grep", "-rnP", "--exclude-dir=.git", BLANKS_PATTERN, root]
    add("grep -rnP", grep, (0,), tmp / "grep.out")
    rg = ["rg", "-n", BLANKS_PATTERN, root]
    add("rg -n", rg, (0,), tmp / "rg.out")
    rg1 = ["rg", "-j", "1", "-n", BLANKS_PATTERN, root]
    add("rg -j 1 -n", rg1, (0,), tmp / "rg1.out")
    git = ["git", "-C", root, "-c", "core.whitespace=cr-at-eol", "diff", "--check", EMPTY_TREE]
    add("git diff --check", git, (2,), tmp / "git.out")
    # The floors: one walk that reads every file once, whole, and spends
    # next to nothing on the bytes: a literal that is nowhere in the tree,
    # which grep and rg skip through in a fraction of the time the read takes.
    floor = ["grep", "-rlF", "--exclude-dir=.git", ABSENT, root]
    add("floor: grep -rlF", floor, (1,), tmp / "floor.out")
    par = ["rg", "-j", str(state.jobs), "--no-ignore", "-lF", ABSENT, root]
    add("par. floor: rg -lF", par, (1,), tmp / "par-floor.out")
    return commands


def large_commands(state: State) -> list[Command]:
    f = str(state.large)
    commands = []
    for name, argv in (("floor", [str(state.tools / "read_twice"), f]),
                       ("wc -l", ["wc", "-l", f]),
                       ("randveeg", [str(state.randveeg), f]),
                       ("randveeg-check", [*checkCommand(state), f]),
                       ("randveeg-check -j 1", [*checkCommand(state), "-j", "1", f])):
        commands.append(Command(name, argv, (0,), argv))
    return commands


# --- agreement ---------------------------------------------------------------------


def check(state: State, what: str, mine, theirs, who: str = "randveeg-check", them: str = "peers") -> bool:
    if mine == theirs:
        state.checks.append(f"PASS  agreement, {what}: {shown(mine)}")
        return True
    state.checks.append(f"FAIL  agreement, {what}: {who} {shown(mine)}, {them} {shown(theirs)}")
    return False


def shown(value) -> str:
    if isinstance(value, (set, dict, list)):
        return f"{len(value)} item{'' if len(value) == 1 else 's'}"
    if isinstance(value, bytes):
        return f"{len(value)} bytes"
    return str(value)


def differences(state: State, what: str, mine: dict, theirs: dict, who: str, them: str) -> None:
    """Compares two maps of (file, line) to a value and says where they differ."""
    if mine == theirs:
        state.checks.append(f"PASS  agreement, {what}: {len(mine)}")
        return
    only_mine = sorted(set(mine) - set(theirs))
    only_theirs = sorted(set(theirs) - set(mine))
    unequal = sorted(k for k in set(mine) & set(theirs) if mine[k] != theirs[k])
    parts = [f"{who} {len(mine)}, {them} {len(theirs)}"]
    if only_mine:
        parts.append(f"only {who}: {len(only_mine)}, first {only_mine[0]}")
    if only_theirs:
        parts.append(f"only {them}: {len(only_theirs)}, first {only_theirs[0]}")
    if unequal:
        k = unequal[0]
        parts.append(f"{len(unequal)} differ, first {k}: {who} {mine[k]}, {them} {theirs[k]}")
    state.checks.append(f"FAIL  agreement, {what}: " + "; ".join(parts))


def relative(state: State, name: bytes) -> str:
    path = os.path.normpath(os.fsdecode(name))
    root = str(state.tree.root)
    return path[len(root) + 1:] if path.startswith(root + "/") else path


def blanks_of(text: bytes) -> int:
    text = text[:-1] if text.endswith(b"\r") else text
    return len(text) - len(text.rstrip(b" \t"))


def grep_like(state: State, path: Path) -> dict[tuple[str, int], int]:
    """FILE:LINE:TEXT, as grep -n and rg -n print them."""
    found = {}
    for line in path.read_bytes().split(b"\n")[:-1]:
        name, number, text = line.split(b":", 2)
        found[relative(state, name), int(number)] = blanks_of(text)
    return found


# FILE:LINE:COLUMN: as the gnu format writes a finding.
GNU_BLANKS = re.compile(rb"^(.*):(\d+):\d+: (\d+) trailing blanks?$")
GNU_LINE_ENDS = re.compile(rb"^(.*):(\d+):\d+: (CR LF|LF|CR) line end, (CR LF|LF|CR) expected "
                           rb"\((\d+) CR LF, (\d+) LF, (\d+) CR in the file\)$")
GIT_FINDING = re.compile(rb"^(.*):(\d+): (.*)\.$")


def agreement(state: State) -> None:
    note("checking that randveeg-check and the peers agree")
    tree = state.tree
    truth = tree.blanks
    grep = grep_like(state, state.commands["tree", "grep -rnP"].out)
    differences(state, "tree, (file, line) -> blanks of every line ending in blanks: grep -rnP against the "
                       "generator", grep, truth, "grep", "generator")
    for name in ("rg -n", "rg -j 1 -n"):
        differences(state, f"tree, lines ending in blanks: {name} against grep -rnP",
                    grep_like(state, state.commands["tree", name].out), grep, name.split()[0], "grep")
    # git diff --check: "FILE:LINE: trailing whitespace." then the line, added.
    git = {}
    for line in state.commands["tree", "git diff --check"].out.read_bytes().split(b"\n"):
        match = GIT_FINDING.match(line) if not line.startswith(b"+") else None
        if match:
            git[os.fsdecode(match.group(1)), int(match.group(2))] = match.group(3).decode(errors="replace")
    differences(state, "tree, lines ending in blanks: git diff --check against grep -rnP",
                {k: True for k in git}, {k: True for k in grep}, "git", "grep")
    # The floors found their literal nowhere: they read every file to its end.
    for name in ("floor: grep -rlF", "par. floor: rg -lF"):
        check(state, f"tree, {name} found nothing, so read every file whole",
              state.commands["tree", name].out.read_bytes(), b"", name.split(": ")[1], "expected")

    # randveeg-check, gnu format, the timed runs: its trailing blanks against grep's,
    # its line-end findings against the files of LF alone.
    outputs = {}
    for name in ("randveeg-check", "randveeg-check -j 1"):
        data = state.commands["tree", name].out.read_bytes()
        outputs[name] = data
        blanks, line_ends, other, order = {}, {}, [], []
        for line in data.split(b"\n")[:-1]:
            if match := GNU_BLANKS.match(line):
                blanks[relative(state, match.group(1)), int(match.group(2))] = int(match.group(3))
                order.append(relative(state, match.group(1)))
            elif match := GNU_LINE_ENDS.match(line):
                line_ends[relative(state, match.group(1))] = (int(match.group(2)), match.group(3).decode(),
                                                              match.group(4).decode(), int(match.group(5)),
                                                              int(match.group(6)), int(match.group(7)))
                order.append(relative(state, match.group(1)))
            else:
                other.append(line)
        differences(state, f"tree, (file, line) -> blanks: {name} --format=gnu against grep -rnP", blanks, grep,
                    "randveeg-check", "grep")
        expected_ends = {f: (1, "LF", "CR LF", 0, n, 0) for f, n in tree.lf_only.items()}
        differences(state, f"tree, line-end findings (line, found, expected, CR LF, LF, CR): {name} --format=gnu "
                           f"against the files of LF alone", line_ends, expected_ends, "randveeg-check", "generator")
        check(state, f"tree, {name} --format=gnu -q: lines that are no finding", other, [])
        position = {f: i for i, f in enumerate(tree.files)}
        walked = [position.get(f, -1) for f in order]
        check(state, f"tree, {name}: findings in the walk's order (in a work tree git's: bytewise by path)",
              walked == sorted(walked) and -1 not in walked, True)
    check(state, "tree, the report of -j 1 byte for byte that of the default -j", outputs["randveeg-check -j 1"],
          outputs["randveeg-check"], "-j 1", "default -j")

    # --format=json once, not timed: kinds, line ends, per-file records, summary.
    done = limited(state, [*checkCommand(state), "--format=json", str(tree.root)])
    check(state, "tree, exit status of randveeg-check --format=json", done.returncode, 1)
    records = []
    for line in done.stdout.split(b"\n")[:-1]:
        try:
            records.append(json.loads(line))
        except json.JSONDecodeError:
            records.append({"kind": "unparsable", "line": line.decode(errors="replace")})
    kinds = {}
    for record in records:
        kinds[record.get("kind")] = kinds.get(record.get("kind"), 0) + 1
    json_ends = {relative(state, os.fsencode(r["file"])): (r.get("line"), r.get("found"), r.get("expected"))
                 for r in records if r.get("kind") == "line-ends"}
    differences(state, "tree, --format=json: files with a finding of kind line-ends (line, found, expected) "
                       "against the files of LF alone", json_ends,
                {f: (1, "LF", "CR LF") for f in tree.lf_only}, "randveeg-check", "generator")
    json_blanks = {(relative(state, os.fsencode(r["file"])), r.get("line")): r.get("blanks")
                   for r in records if r.get("kind") == "trailing-blanks"}
    differences(state, "tree, --format=json: trailing blanks against grep -rnP", json_blanks, grep,
                "randveeg-check", "grep")
    texts = {}
    for line in state.commands["tree", "grep -rnP"].out.read_bytes().split(b"\n")[:-1]:
        name, number, text = line.split(b":", 2)
        texts[relative(state, name), int(number)] = (text[:-1] if text.endswith(b"\r") else text).decode()
    differences(state, "tree, --format=json: the text of every line ending in blanks against grep -rnP's",
                {(relative(state, os.fsencode(r["file"])), r.get("line")): r.get("text")
                 for r in records if r.get("kind") == "trailing-blanks"}, texts, "randveeg-check", "grep")
    file_records = [r for r in records if r.get("kind") == "file"]
    # In a git work tree the files come in git's order: bytewise by the whole path.
    check(state, "tree, --format=json: one file record per file, in git's order",
          [relative(state, os.fsencode(r["file"])) for r in file_records],
          sorted(tree.files, key=lambda name: os.fsencode(name)))
    flagged = {f for f, _ in grep} | set(tree.lf_only)
    findings = len(grep) + len(tree.lf_only)
    summaries = [r for r in records if r.get("kind") == "summary"]
    expected = {"kind": "summary", "files": len(tree.files), "with_findings": len(flagged), "findings": findings,
                "errors": 0, "skipped": 0}
    check(state, "tree, --format=json: the summary", summaries, [expected])
    unknown = {k: n for k, n in kinds.items() if k not in ("schema", "trailing-blanks", "line-ends", "file", "summary")}
    check(state, "tree, --format=json: records of other kinds", unknown, {})

    # The large file: clean, so randveeg's no-findings message and a summary
    # of one clean file.
    out = limited(state, [*checkCommand(state), str(state.large)])
    check(state, "large file, randveeg-check's report and exit status",
          (out.stdout.decode(errors="replace").strip(), out.returncode), ("1 file checked, 0 with findings, 0 findings",
                                                                         0))
    out = limited(state, [str(state.randveeg), str(state.large)])
    check(state, "large file, randveeg's no-findings message", b"Geen blanco tekens direct v" in out.stdout, True,
          "randveeg", "expected")


# --- the large trees, the real tree and the start -----------------------------------
#
# Beside the tree of 10,000 files: a generated tree of 100,000 (--big-files),
# a real project's tree in CR LF and in LF (bench/realtree.py, optional), and a
# work tree of one file, on which a run is its start. Each is timed in rounds
# beside rg and grep (and git where it answers the same question).


def gnu_findings(data: bytes, root: Path) -> tuple[dict, dict, list, list]:
    """randveeg-check's --format=gnu report: (file, line) -> blanks, file ->
    its line-end finding, the lines that are neither, and the files in the
    order of their findings."""
    blanks, line_ends, other, order = {}, {}, [], []
    for line in data.split(b"\n")[:-1]:
        if match := GNU_BLANKS.match(line):
            blanks[relative_to(root, match.group(1)), int(match.group(2))] = int(match.group(3))
            order.append(relative_to(root, match.group(1)))
        elif match := GNU_LINE_ENDS.match(line):
            line_ends[relative_to(root, match.group(1))] = (int(match.group(2)), match.group(3).decode(),
                                                            match.group(4).decode(), int(match.group(5)),
                                                            int(match.group(6)), int(match.group(7)))
            order.append(relative_to(root, match.group(1)))
        else:
            other.append(line)
    return blanks, line_ends, other, order


def relative_to(root: Path, name: bytes) -> str:
    path = os.path.normpath(os.fsdecode(name))
    return path[len(str(root)) + 1:] if path.startswith(str(root) + "/") else path


def grep_lines(root: Path, path: Path) -> dict[tuple[str, int], int]:
    """FILE:LINE:TEXT, as grep -n and rg -n print them, below root."""
    found = {}
    for line in path.read_bytes().split(b"\n")[:-1]:
        name, number, text = line.split(b":", 2)
        found[relative_to(root, name), int(number)] = blanks_of(text)
    return found


def big_commands(state: State) -> list[Command]:
    root = str(state.big.root)
    tmp = state.tmp
    commands = []

    def add(name: str, argv: list[str], status: tuple[int, ...], out: Path) -> None:
        commands.append(Command(name, shell(argv, out), status, argv, out))

    add("randveeg-check", [*checkCommand(state), "-q", "--format=gnu", root], (1,), tmp / "big-check.out")
    add("rg -n", ["rg", "-n", BLANKS_PATTERN, root], (0,), tmp / "big-rg.out")
    add("grep -rnP", ["grep", "-rnP", "--exclude-dir=.git", BLANKS_PATTERN, root], (0,), tmp / "big-grep.out")
    add("par. floor: rg -lF", ["rg", "-j", str(state.jobs), "--no-ignore", "-lF", ABSENT, root], (1,),
        tmp / "big-par-floor.out")
    return commands


def shaped_commands(state: State, corpus: str) -> list[Command]:
    """A tree shaped like a real repository: randveeg-check beside rg, on
    every CPU and on two, as a CI machine has."""
    root = str(state.shaped[corpus].root)
    tag = corpus.replace(" ", "-")
    commands = []
    for cpus, prefix in (("", []), (", 2 CPUs", ["taskset", "-c", "0-1"])):
        for name, argv, status in (("randveeg-check", [*checkCommand(state), "-q", "--format=gnu", root], (1,)),
                                   ("rg -n", ["rg", "-n", BLANKS_PATTERN, root], (0,))):
            out = state.tmp / f"{tag}-{name.split()[0]}{'-2' if cpus else ''}.out"
            commands.append(Command(name + cpus, shell(prefix + argv, out), status, prefix + argv, out))
    floor = ["rg", "-j", str(state.jobs), "--no-ignore", "-lF", ABSENT, root]
    commands.append(Command("par. floor: rg -lF", shell(floor, state.tmp / f"{tag}-floor.out"), (1,), floor,
                            state.tmp / f"{tag}-floor.out"))
    return commands


def shaped_agreement(state: State, corpus: str) -> None:
    """rg's trailing blanks the generator's, randveeg-check's rg's, and its
    line-end findings the files of LF alone: the rules change no finding."""
    tree = state.shaped[corpus]
    rg = grep_lines(tree.root, state.commands[corpus, "rg -n"].out)
    differences(state, f"{corpus}, trailing blanks: rg -n against the generator", rg, tree.blanks, "rg",
                "generator")
    for name in ("randveeg-check", "randveeg-check, 2 CPUs"):
        blanks, line_ends, other, _ = gnu_findings(state.commands[corpus, name].out.read_bytes(), tree.root)
        differences(state, f"{corpus}, trailing blanks: {name} against rg -n", blanks, rg, name, "rg")
        differences(state, f"{corpus}, line-end findings: {name} against the files of LF alone",
                    {f: e[:3] for f, e in line_ends.items()}, {f: (1, "LF", "CR LF") for f in tree.lf_only},
                    name, "generator")
        check(state, f"{corpus}, {name} -q: lines that are no finding", other, [])


def real_commands(state: State, corpus: str) -> list[Command]:
    """The real tree: in CR LF randveeg-check's default, in LF under
    --line-ends=any; the CR LF tree also given its names (git ls-files -z)
    with --files0-from, beside rg listing them (rg --files)."""
    crlf = corpus == "real CR LF"
    root = state.real_crlf if crlf else state.real_lf
    tmp = state.tmp
    tag = "crlf" if crlf else "lf"
    commands = []

    def add(name: str, argv: list[str], status: tuple[int, ...], out: Path, cwd: Path | None = None) -> None:
        line = shell(argv, out)
        if cwd is not None:
            line = ["sh", "-c", f"cd {shlex.quote(str(cwd))} && " + line[2]]
        commands.append(Command(name, line, status, argv if cwd is None else None, out))

    mode = [] if crlf else ["--line-ends=any"]
    name = "randveeg-check" if crlf else "randveeg-check any"
    add(name, [*checkCommand(state), "-q", "--format=gnu"] + mode + [str(root)], (1,), tmp / f"{tag}-check.out")
    if crlf:
        add("check --files0-from", [*checkCommand(state), "-q", "--format=gnu", f"--files0-from={state.real_names}"],
            (1,), tmp / f"{tag}-files0.out", root)
    add("rg -n", ["rg", "-n", BLANKS_PATTERN, str(root)], (0,), tmp / f"{tag}-rg.out")
    if crlf:
        add("rg --files", ["rg", "--files", str(root)], (0,), tmp / f"{tag}-rg-files.out")
    # -I: a real tree holds binary files, whose "matches" grep would report.
    add("grep -rnIP", ["grep", "-rnIP", "--exclude-dir=.git", BLANKS_PATTERN, str(root)], (0,),
        tmp / f"{tag}-grep.out")
    add("git diff --check", ["git", "-C", str(root), "-c", "core.whitespace=cr-at-eol", "diff", "--check",
                             EMPTY_TREE], (2,), tmp / f"{tag}-git.out")
    add("par. floor: rg -lF", ["rg", "-j", str(state.jobs), "--no-ignore", "-lF", ABSENT, str(root)], (1,),
        tmp / f"{tag}-par-floor.out")
    return commands


def real_trees(state: State) -> None:
    """The real tree in LF and in CR LF, made or reused, and the names that
    git lists in it; left out when its tarball is missing or --real none."""
    if state.args.real == "none":
        return
    trees = make_real_trees(bench_root(), Path(state.args.real))
    if trees is None:
        state.notes.append(f"no real tree: {state.args.real} is missing (apt-get install linux-source-6.1)")
        return
    state.real_lf, state.real_crlf = trees
    names = tracked_names(state.real_crlf)
    state.real_names = state.tmp / "real-names"
    state.real_names.write_bytes(names)
    state.real_count = names.count(b"\0")


def make_start(state: State) -> Path:
    """A work tree of one small clean file: a run on it is its start."""
    root = bench_root() / "start"
    if (root / ".git").is_dir() and (root / "one.txt").exists():
        return root
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    (root / "one.txt").write_bytes(b"one file\r\nof three lines\r\nand no blanks\r\n")
    env = dict(os.environ, GIT_AUTHOR_DATE="2024-01-01T00:00:00Z", GIT_COMMITTER_DATE="2024-01-01T00:00:00Z",
               GIT_AUTHOR_NAME="bench", GIT_AUTHOR_EMAIL="bench@localhost", GIT_COMMITTER_NAME="bench",
               GIT_COMMITTER_EMAIL="bench@localhost", GIT_CONFIG_NOSYSTEM="1")
    git = ["git", "-C", str(root), "-c", "init.defaultBranch=main"]
    for step in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "one"]):
        run_quietly(f"git {step[0]}", git + step, env=env)
    return root


def start_commands(state: State) -> list[Command]:
    root, one = str(state.start), str(state.start / "one.txt")
    commands = []
    for name, argv, status in (("randveeg-check DIR", [*checkCommand(state), "-q", "--format=gnu", root], (0,)),
                               ("rg -n DIR", ["rg", "-n", BLANKS_PATTERN, root], (1,)),
                               ("randveeg-check FILE", [*checkCommand(state), "-q", "--format=gnu", one], (0,)),
                               ("rg -n FILE", ["rg", "-n", BLANKS_PATTERN, one], (1,)),
                               ("randveeg FILE", [str(state.randveeg), one], (0,))):
        commands.append(Command(name, argv, status, argv))
    return commands


def big_agreement(state: State) -> None:
    """The 100,000 files: grep's trailing blanks the generator's, rg's grep's,
    randveeg-check's grep's and its line-end findings the files of LF alone."""
    tree = state.big
    grep = grep_lines(tree.root, state.commands["big", "grep -rnP"].out)
    differences(state, "big tree, trailing blanks: grep -rnP against the generator", grep, tree.blanks, "grep",
                "generator")
    differences(state, "big tree, trailing blanks: rg -n against grep -rnP",
                grep_lines(tree.root, state.commands["big", "rg -n"].out), grep, "rg", "grep")
    blanks, line_ends, other, _ = gnu_findings(state.commands["big", "randveeg-check"].out.read_bytes(), tree.root)
    differences(state, "big tree, trailing blanks: randveeg-check against grep -rnP", blanks, grep,
                "randveeg-check", "grep")
    differences(state, "big tree, line-end findings: randveeg-check against the files of LF alone",
                {f: e[:3] for f, e in line_ends.items()}, {f: (1, "LF", "CR LF") for f in tree.lf_only},
                "randveeg-check", "generator")
    check(state, "big tree, randveeg-check -q: lines that are no finding", other, [])


def visible(name: str) -> bool:
    """What rg searches by default: no hidden file, none in a hidden directory."""
    return not any(part.startswith(".") for part in name.split("/"))


def real_agreement(state: State, corpus: str) -> None:
    """The real tree has no generator to agree with: randveeg-check's trailing
    blanks are rg's on the files that rg searches (rg leaves hidden files
    out), and the names given with --files0-from give the walk's findings."""
    root = state.real_crlf if corpus == "real CR LF" else state.real_lf
    name = "randveeg-check" if corpus == "real CR LF" else "randveeg-check any"
    rg = grep_lines(root, state.commands[corpus, "rg -n"].out)
    blanks, line_ends, other, _ = gnu_findings(state.commands[corpus, name].out.read_bytes(), root)
    differences(state, f"{corpus}, trailing blanks outside hidden files: {name} against rg -n",
                {k: v for k, v in blanks.items() if visible(k[0])}, rg, name, "rg")
    state.notes.append(f"{corpus}: {name} reports {len(blanks)} lines ending in blanks "
                       f"({len(blanks) - len([k for k in blanks if visible(k[0])])} in hidden files), "
                       f"{len(line_ends)} line-end findings and {len(other)} other lines")
    if corpus != "real CR LF":
        return
    # Given by name, a file that is no text is reported (the walk passes over
    # it), and a symbolic link that git holds is followed (the walk does not
    # follow links): the walk's findings are those of the names but for these.
    links = [n for n in os.fsdecode(state.real_names.read_bytes()).split("\0") if n and (root / n).is_symlink()]

    def through_link(name: str) -> bool:
        return any(name == link or name.startswith(link + "/") for link in links)

    given_blanks, given_ends, given_other, _ = gnu_findings(
        state.commands[corpus, "check --files0-from"].out.read_bytes(), root)
    differences(state, f"{corpus}, trailing blanks: --files0-from (git ls-files -z) against the walk, but for "
                       f"{len(links)} symbolic links",
                {k: v for k, v in given_blanks.items() if not through_link(k[0])}, blanks, "--files0-from", "walk")
    differences(state, f"{corpus}, line-end findings: --files0-from against the walk",
                {k: v for k, v in given_ends.items() if not through_link(k)}, line_ends, "--files0-from", "walk")
    state.notes.append(f"{corpus}: given the names, randveeg-check reports {len(given_other)} files as no text, which "
                       f"the walk passes over silently")


def syscall_counts(state: State) -> None:
    """System calls per file of one untimed run under strace of each reader."""
    if not syscalls.available():
        state.notes.append("strace is missing: no system calls per file")
        return
    plan = [("tree", n, len(state.tree.files)) for n in ("randveeg-check", "randveeg-check -j 1", "rg -n",
                                                        "rg -j 1 -n", "grep -rnP", "floor: grep -rlF")]
    for corpus, tree in state.shaped.items():
        plan.append((corpus, "randveeg-check", len(tree.files)))
        plan.append((corpus, "rg -n", len(tree.files)))
    if state.real_crlf is not None:
        plan += [("real CR LF", n, state.real_count) for n in ("randveeg-check", "check --files0-from", "rg -n")]
        plan += [("real LF", n, state.real_count) for n in ("randveeg-check any", "rg -n")]
    for corpus, name, files in plan:
        note(f"counting the system calls of {name} on {corpus}")
        calls = syscalls.count(state.commands[corpus, name].argv, state.tmp / "strace")
        if calls is None:
            state.notes.append(f"strace could not trace {name} on {corpus}")
            continue
        state.calls[corpus, name] = (files, syscalls.by_kind(calls))


def syscall_table(state: State) -> list[str]:
    kinds = list(syscalls.KINDS) + ["other"]
    head = "| corpus       | command              | per file | " + " | ".join(f"{k:>7}" for k in kinds) + " |"
    rule = "|--------------|----------------------|---------:|" + "|".join("-" * 8 + ":" for _ in kinds) + "|"
    lines = [head, rule]
    for (corpus, name), (files, kinds_) in state.calls.items():
        total = sum(kinds_.values())
        lines.append(f"| {corpus:<12} | {name:<20} | {total / files:8.2f} | " +
                     " | ".join(f"{kinds_[k] / files:7.2f}" for k in kinds) + " |")
    return lines


def wide_table(state: State, corpus: str, files: int) -> list[str]:
    """A table of a large tree: against rg -n and the parallel floor."""
    lines = ["| command              |  median s | range % |  cpu s | us/file | x rg -n | x par. floor | peak KiB |",
             "|----------------------|----------:|--------:|-------:|--------:|--------:|-------------:|---------:|"]
    for row in (r for r in state.rows if r.corpus == corpus):
        t = row.timing
        spread = (max(t.times) - min(t.times)) / t.median * 100
        peak = f"{row.peak_kib:8d}" if row.peak_kib is not None else f"{'-':>8}"
        lines.append(f"| {row.command.name:<20} | {t.median:9.4f} | {spread:7.1f} | {t.cpu:6.3f} | "
                     f"{t.median / files * 1e6:7.2f} | {t.median / state.medians[corpus, 'rg -n']:7.2f} | "
                     f"{t.median / state.medians[corpus, 'par. floor: rg -lF']:12.2f} | {peak} |")
    return lines


def start_table(state: State) -> list[str]:
    lines = ["| command              | median ms | range % | cpu ms | x rg -n DIR | peak KiB |",
             "|----------------------|----------:|--------:|-------:|------------:|---------:|"]
    for row in (r for r in state.rows if r.corpus == "start"):
        t = row.timing
        spread = (max(t.times) - min(t.times)) / t.median * 100
        lines.append(f"| {row.command.name:<20} | {t.median * 1e3:9.2f} | {spread:7.1f} | {t.cpu * 1e3:6.2f} | "
                     f"{t.median / state.medians['start', 'rg -n DIR']:11.2f} | {row.peak_kib:8d} |")
    return lines


def wide_targets(state: State) -> list[str]:
    """The targets of the speed work on whole trees, against rg."""
    med = state.medians
    lines = []

    def against(corpus: str, name: str, peer: str, what: str) -> None:
        ratio, spread = ratios(state, corpus, name, peer)
        lines.append(verdict_line(ratio <= 1.0, f"{what}: {name} {ratio:.2f}x {peer} (at most 1.0x; {spread}; "
                                                f"{med[corpus, name]:.4f} s against {med[corpus, peer]:.4f} s)"))

    against("tree", "randveeg-check", "rg -n", "tree of 10,000 files")
    against("tree", "randveeg-check -j 1", "rg -j 1 -n", "tree of 10,000 files, one core")
    if state.big is not None:
        against("big", "randveeg-check", "rg -n", f"tree of {len(state.big.files):,} files")
    if state.real_crlf is not None:
        against("real CR LF", "randveeg-check", "rg -n", "real tree, CR LF")
        against("real LF", "randveeg-check any", "rg -n", "real tree, LF, --line-ends=any")
    for corpus, tree in state.shaped.items():
        for cpus in ("", ", 2 CPUs"):
            against(corpus, "randveeg-check" + cpus, "rg -n" + cpus, f"{corpus} ({len(tree.files):,} files)")
        peaks = {r.command.name: r.peak_kib for r in state.rows if r.corpus == corpus}
        if peaks.get("randveeg-check") and peaks.get("rg -n"):
            ratio = peaks["randveeg-check"] / peaks["rg -n"]
            lines.append(verdict_line(ratio <= 1.5, f"{corpus}: peak memory of randveeg-check {ratio:.2f}x rg -n's "
                                                    f"(at most 1.5x; {peaks['randveeg-check']} KiB against "
                                                    f"{peaks['rg -n']} KiB)"))
    for (corpus, name), (files, kinds) in state.calls.items():
        if name.startswith("randveeg-check") and "-j 1" not in name:
            per = sum(kinds.values()) / files
            # A tree with rule files may cost more: git's own processes
            # answer for it, and are counted with it.
            limit = 8 if corpus in state.shaped else 6.5
            lines.append(verdict_line(per <= limit, f"system calls: {name} on {corpus} {per:.2f} per file "
                                                    f"(at most {limit})"))
    if not syscalls.available():
        lines.append(verdict_line(None, "system calls per file: strace is missing"))
    ratio, spread = ratios(state, "start", "randveeg-check DIR", "rg -n DIR")
    # git itself is asked in a work tree: its start is part of ours.
    lines.append(verdict_line(ratio <= 1.5, f"start on a one-file work tree: randveeg-check {ratio:.2f}x rg -n "
                                            f"(at most 1.5x; {spread}; {med['start', 'randveeg-check DIR'] * 1e3:.2f} "
                                            f"ms against {med['start', 'rg -n DIR'] * 1e3:.2f} ms)"))
    return lines


# --- report ------------------------------------------------------------------------


def ratios(state: State, corpus: str, upper: str, lower: str) -> tuple[float, str]:
    return round_ratios(state.rounds[corpus, upper], state.rounds[corpus, lower])


def targets(state: State) -> list[str]:
    med = state.medians
    lines = []
    ratio, spread = ratios(state, "tree", "grep -rnP", "randveeg-check")
    lines.append(verdict_line(ratio > 1, f"tree: randveeg-check {ratio:.2f}x as fast as grep -rnP (more than 1x; {spread}; "
                                         f"{med['tree', 'randveeg-check']:.4f} s against "
                                         f"{med['tree', 'grep -rnP']:.4f} s)"))
    for name in ("randveeg-check", "randveeg-check -j 1"):
        ratio, spread = ratios(state, "large", name, "randveeg")
        lines.append(verdict_line(ratio <= 1.05, f"large file: {name} {ratio:.3f}x randveeg (at most 1.05x; "
                                                 f"{spread}; {med['large', name]:.4f} s against "
                                                 f"{med['large', 'randveeg']:.4f} s)"))
    return lines


def machine_header(state: State, load_before: str, load_after: str, busy: float, steal: float) -> list[str]:
    describe = state.describe
    built = time.strftime("%Y-%m-%d %H:%M", time.localtime(state.check.stat().st_mtime))
    versions = [capture(["hyperfine", "--version"]).strip(), capture(["rg", "--version"]).splitlines()[0],
                capture(["grep", "--version"]).splitlines()[0], capture(["git", "--version"]).strip(),
                capture(["wc", "--version"]).splitlines()[0]]
    tree = state.tree
    args = state.args
    return [
        "# randveeg-check benchmark",
        "",
        f"- {cpu_model()}, {state.jobs} CPUs for this process (nproc), {os.cpu_count()} online, {ram_gib()} GiB "
        f"RAM, Linux {platform.release()}",
        load_line(state, load_before, load_after, busy, steal),
        f"- binaries {state.check} and {state.randveeg} of {built}; work tree {describe} when they were built",
        f"- {', '.join(versions)}; every command in the C locale",
        f"- tree: {len(tree.files)} files ({len(tree.files) - 1} generated and a .gitignore), "
        f"{tree.size / MIB:.1f} MiB, seed {args.seed}, a git work tree with one commit; "
        f"{len(tree.blanks)} lines ending in blanks in {len({f for f, _ in tree.blanks})} files, "
        f"{len(tree.lf_only)} files of LF alone",
        f"- large file: {state.large.name}, {state.large.stat().st_size / MIB:.0f} MiB of clean CR LF prose",
        f"- everything from the page cache; each corpus in one hyperfine run of rounds that run every command in "
        f"turn: the tree {args.rounds} rounds of {args.runs} timed runs each after a warm-up run, the large file "
        f"{args.large_rounds} rounds of one run",
        "- on the tree every command runs through `sh -c` with its output to a file; "
        "on the large file without a shell, output to /dev/null",
        "- median s: of all rounds' runs; range: (slowest - fastest) / median; cpu s: user + system per run; "
        "us/file: median over the files of the tree; "
        "the targets: the median of the ratios within each round",
        "- peak KiB: maximum resident set size, median of 3 runs; - for a pipeline",
        "",
    ]


def table(state: State, corpus: str, floor: str, parallel: str | None) -> list[str]:
    head = "| command              |  median s | range % |  cpu s |"
    rule = "|----------------------|----------:|--------:|-------:|"
    if parallel:
        head += " us/file |"
        rule += "--------:|"
    head += " x floor |"
    rule += "--------:|"
    if parallel:
        head += " x par. floor |"
        rule += "-------------:|"
    reference = "randveeg-check" if corpus == "tree" else "randveeg"
    head += f" x {reference} | peak KiB |"
    rule += "-" * (len(reference) + 3) + ":|---------:|"
    lines = [head, rule]
    for row in (r for r in state.rows if r.corpus == corpus):
        t = row.timing
        spread = (max(t.times) - min(t.times)) / t.median * 100
        line = f"| {row.command.name:<20} | {t.median:9.4f} | {spread:7.1f} | {t.cpu:6.3f} |"
        if parallel:
            line += f" {t.median / len(state.tree.files) * 1e6:7.1f} |"
        line += f" {t.median / state.medians[corpus, floor]:7.2f} |"
        if parallel:
            line += f" {t.median / state.medians[corpus, parallel]:12.2f} |"
        line += f" {t.median / state.medians[corpus, reference]:{len(reference) + 2}.2f} | "
        line += f"{row.peak_kib:8d} |" if row.peak_kib is not None else f"{'-':>8} |"
        lines.append(line)
    return lines


def report(state: State, load_before: str, load_after: str, busy: float, steal: float) -> list[str]:
    lines = machine_header(state, load_before, load_after, busy, steal)
    lines += [f"Tree ({len(state.tree.files)} files); floor: `grep -rlF` of a literal that is in no file, one "
              f"process; par. floor: `rg -lF --no-ignore -j {state.jobs}` of it:", ""]
    lines += table(state, "tree", "floor: grep -rlF", "par. floor: rg -lF")
    lines += ["", f"Large file ({state.large.stat().st_size // MIB} MiB); floor: `read_twice`, two reads in blocks "
                  f"of 16 KiB:", ""]
    lines += table(state, "large", "floor", None)
    lines.append("")
    if state.args.files != 10_000 or state.args.size != 1024:
        lines += [f"A tree of {state.args.files} files and a large file of {state.args.size} MiB: the targets are "
                  f"set for 10000 files and 1024 MiB.", ""]
    if state.big is not None:
        lines += [f"Big tree ({len(state.big.files):,} files, {state.big.size / MIB:.1f} MiB, generated as the "
                  f"tree):", ""]
        lines += wide_table(state, "big", len(state.big.files)) + [""]
    for corpus, tree in state.shaped.items():
        lines += [f"{corpus[0].upper()}{corpus[1:]} ({len(tree.files):,} files, {tree.size / MIB:.1f} MiB; "
                  f"bench/rules_trees.py):", ""]
        lines += wide_table(state, corpus, len(tree.files)) + [""]
    if state.real_crlf is not None:
        for corpus, mode in (("real CR LF", "the default --line-ends=crlf"), ("real LF", "--line-ends=any")):
            lines += [f"{corpus[0].upper()}{corpus[1:]} (Linux 6.1, {state.real_count:,} files named by git "
                      f"ls-files, randveeg-check under {mode}):", ""]
            lines += wide_table(state, corpus, state.real_count) + [""]
    lines += ["Start: a git work tree of one file of 45 bytes, no shell, output to /dev/null:", ""]
    lines += start_table(state) + [""]
    if state.calls:
        lines += ["System calls per file (strace -f -c, one untimed run; the real trees per file named by "
                  "git ls-files):", ""]
        lines += syscall_table(state) + [""]
    return lines + notes_and_verdicts(state, targets(state) + wide_targets(state))


# --- main --------------------------------------------------------------------------


def parse_args(argv: list[str]) -> argparse.Namespace:
    parser = argparse.ArgumentParser(
        prog="bench/tree.py", description="Measures randveeg-check on a tree of many files and on one large file "
                                          "(bench/README.md).")
    parser.add_argument("--quick", action="store_true", help="smoke run: a large file of 64 MiB, 3 rounds of 2 runs "
                                                             "on the tree, 10 on the large file")
    parser.add_argument("--rounds", type=positive, metavar="N", help="rounds of every command (default 10, quick 3)")
    parser.add_argument("--runs", type=positive, metavar="N", help="timed runs per command and round "
                                                                   "(default 3, quick 2)")
    parser.add_argument("--large-rounds", type=positive, metavar="N",
                        help="rounds on the large file, one run of each command (default 60, quick 10)")
    parser.add_argument("--files", type=positive, default=10_000, metavar="N",
                        help="files in the tree (default 10000)")
    parser.add_argument("--big-files", type=whole, metavar="N",
                        help="files in the big tree, 0 for none (default 100000, quick 20000)")
    parser.add_argument("--big-rounds", type=positive, metavar="N",
                        help="rounds of one run on the big and the real trees (default 5, quick 2)")
    parser.add_argument("--start-rounds", type=positive, metavar="N",
                        help="rounds of 10 runs on the one-file work tree (default 20, quick 5)")
    parser.add_argument("--real", default=str(TARBALL), metavar="TARBALL",
                        help=f"the real tree's sources (default {TARBALL}, of Debian's linux-source-6.1); "
                             "none: no real tree")
    parser.add_argument("--size", type=positive, metavar="MIB", help="size of the large file in MiB "
                                                                     "(default 1024, quick 64)")
    parser.add_argument("--seed", type=whole, default=1, metavar="N", help="seed of the generators (default 1)")
    parser.add_argument("--build", default=str(REPO / "build" / "bench-tree"), metavar="DIR",
                        help="build directory of randveeg and randveeg-check (default build/bench-tree)")
    parser.add_argument("--no-build", action="store_true", help="measure the binaries in --build as they are")
    parser.add_argument("--limit", type=positive, default=3600, metavar="S",
                        help="seconds a hyperfine run may take, a tenth of it a single run (default 3600)")
    parser.add_argument("--no-shaped", dest="shaped", action="store_false",
                        help="leave out the trees shaped like real repositories (bench/rules_trees.py)")
    parser.add_argument("--out", metavar="FILE", help="also write the report (Markdown) to FILE")
    parser.add_argument("--json", metavar="DIR", help="keep hyperfine's JSON exports in DIR")
    args = parser.parse_args(argv)
    if args.size is None:
        args.size = 64 if args.quick else 1024
    if args.rounds is None:
        args.rounds = 3 if args.quick else 10
    if args.runs is None:
        args.runs = 2 if args.quick else 3
    if args.large_rounds is None:
        args.large_rounds = 10 if args.quick else 60
    if args.big_files is None:
        args.big_files = 20_000 if args.quick else 100_000
    if args.big_rounds is None:
        args.big_rounds = 2 if args.quick else 5
    if args.start_rounds is None:
        args.start_rounds = 5 if args.quick else 20
    return args


def main(argv: list[str]) -> int:
    args = parse_args(argv)
    # Byte semantics for every tool, English messages.
    os.environ["LC_ALL"] = "C"
    os.environ.pop("LANGUAGE", None)
    for tool in ("hyperfine", "rg", "git", "grep", "find", "xargs", "wc"):
        if shutil.which(tool) is None:
            raise Abort(f"{tool} is needed and missing")
    with tempfile.TemporaryDirectory(prefix="randveeg-tree-") as tmp:
        state = State(args, Path(tmp))
        state.jobs = len(os.sched_getaffinity(0))
        build(state)
        state.tree = make_tree(state, args.files, "tree")
        if args.big_files:
            state.big = make_tree(state, args.big_files, "tree-big")
        if args.shaped:
            state.shaped["rules tree"] = make_tree(state, args.files, "tree-rules", rules=True)
            if args.big_files:
                state.shaped["rules big tree"] = make_tree(state, args.big_files, "tree-rules-big", rules=True)
            # A plain tree, but of five files a folder: a walk's cost per directory.
            state.shaped["small folders"] = make_tree(state, args.files, "tree-small-folders", per_directory=5)
        real_trees(state)
        state.start = make_start(state)
        large_file(state)

        tree, large = tree_commands(state), large_commands(state)
        first_runs(state, "tree", tree)
        first_runs(state, "large", large)
        agreement(state)
        wide = [("big", big_commands(state))] if state.big else []
        wide += [(corpus, shaped_commands(state, corpus)) for corpus in state.shaped]
        if state.real_crlf is not None:
            wide += [("real CR LF", real_commands(state, "real CR LF")), ("real LF", real_commands(state, "real LF"))]
        start = start_commands(state)
        for corpus, commands in wide:
            first_runs(state, corpus, commands)
        first_runs(state, "start", start)
        if state.big:
            big_agreement(state)
        for corpus in state.shaped:
            shaped_agreement(state, corpus)
        if state.real_crlf is not None:
            real_agreement(state, "real CR LF")
            real_agreement(state, "real LF")

        load_before = loadavg()
        counters_before = cpu_counters()
        time_rounds(state, "tree", tree, args.rounds, args.runs, 1)
        # On the large file every command reads the file the one before it
        # read: it is in the page cache without a warm-up run. Many short
        # rounds: the target's margin, 5 %, is less than one run's noise.
        time_rounds(state, "large", large, args.large_rounds, 1, 0)
        # The large trees: one run a round, each run long enough to time alone.
        for corpus, commands in wide:
            time_rounds(state, corpus, commands, args.big_rounds, 1, 1)
        time_rounds(state, "start", start, args.start_rounds, 10, 2)
        counters_after = cpu_counters()
        load_after = loadavg()
        busy, steal = busy_and_stolen(counters_before, counters_after)
        same_reports(state, "tree")
        for corpus, _ in wide:
            same_reports(state, corpus)
        syscall_counts(state)
        return publish(state, "\n".join(report(state, load_before, load_after, busy, steal)) + "\n")


if __name__ == "__main__":
    run_script(main)
