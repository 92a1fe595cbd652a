#!/usr/bin/env python3
"""randveeg-check's trailing blanks and blank lines at the end against
`git diff --check`, and its --fix against its own check.

Each round builds a repository whose files each get a `whitespace`
attribute form (or none), under a core.whitespace value (or none), with a
first version committed and a second in the work tree, lines drawn from a
pool of blank, CR, tab and text lines. Then:

  whole files   randveeg-check's trailing-blanks and blank-at-eof findings
                (FILE:LINE) are those of `git diff --check` against the
                empty tree, for the files without a CR that is no part of
                a CR LF (git counts a CR before the LF as trailing
                whitespace, randveeg-check as part of the line end);
  --changed     the same against `git diff --check HEAD`;
  --fix         after `randveeg-check --fix` the same check finds none of
                them, and a file it called clean is not written.

A file made of blank lines only (and under --changed one that was) is
left out of the blank-at-eof comparison: git's count stops one or two
lines short of the file's start there (its loop never looks at the first
line), randveeg-check counts them all.

Exit status: 0 when all agree, 1 on any disagreement, 77 when git is
missing.

  whitespace_differential.py --binary build/test/bin/randveeg-check --seed 1 --count 300
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

SKIPPED = 77

LINES = [b"", b" ", b"\t", b"  ", b" \t ", b"\r", b" \r", b"a", b"a ", b"a\t", b"b  ", b"x y", b"\ta", b"c \t",
         b"d\r", b"e \r", b" \r ", b"\v", b"f\x0c"]
ATTRIBUTES = [None, b"whitespace", b"-whitespace", b"!whitespace", b"whitespace=trail", b"whitespace=-trail",
              b"whitespace=-blank-at-eof", b"whitespace=-blank-at-eol", b"whitespace=blank-at-eol",
              b"whitespace=-blank-at-eo", b"whitespace=space,-t", b"whitespace=cr-at-eol",
              b"whitespace=-,-trail", b"whitespace=tab-in-indent,-blank-at-eol", b"whitespace=-trailing-space",
              b"whitespace=-blank"]
CORE = [None, "", "-trail", "-blank-at-eof", "-blank-at-eol", "trailing-space", "tab-in-indent", "-t,blank-at-eof",
        "-blank-at-eol,", " ,-blank-at-eof", "cr-at-eol"]

FOUND = re.compile(rb"^(.*?):(\d+)(?::\d+)?: (\d+ trailing blanks?|\d+ blank lines? at the end of the file)")
GIT_FOUND = re.compile(rb"^(.*?):(\d+): (trailing whitespace|new blank line at EOF)\.$")


def run(arguments, cwd, env, check=False):
    return subprocess.run(arguments, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=check)


def random_file(rng):
    lines = [rng.choice(LINES) for _ in range(rng.randint(0, 6))]
    # Blank lines at the end are what this is about: often several.
    lines += [rng.choice(LINES[:7]) for _ in range(rng.choice([0, 0, 1, 2, 3]))]
    if not lines:
        return b""
    text = b"\n".join(lines)
    return text if rng.random() < 0.2 else text + b"\n"


def all_blank(data):
    return data != b"" and all(set(line) <= set(b" \t\r") for line in data.split(b"\n"))


def comparable(finding, data, before=b""):
    """Blank lines at the end in a file with a line that is not blank, and
    that had one before; trailing blanks in a file without a CR."""
    if finding[2] == b"trailing":
        return b"\r" not in data
    return not all_blank(data) and not all_blank(before)


def git_findings(top, env, against, names):
    out = run(["git", "-c", "core.quotePath=false", "diff", "--check", against, "--", *names], top, env).stdout
    found = set()
    for line in out.split(b"\n"):
        match = GIT_FOUND.match(line)
        if match:
            kind = b"blank-at-eof" if match.group(3).startswith(b"new blank") else b"trailing"
            found.add((match.group(1), int(match.group(2)), kind))
    return found


def own_findings(binary, top, env, arguments, dirty=None):
    done = run([binary, "--format=gnu", "--line-ends=any", *arguments], top, env)
    if done.returncode not in (0, 1):
        raise RuntimeError(f"randveeg-check {arguments} exited {done.returncode}: {done.stderr!r}")
    found = set()
    for line in done.stdout.split(b"\n"):
        if dirty is not None and b":" in line:
            dirty.add(line.split(b":", 1)[0])
        match = FOUND.match(line)
        if match:
            kind = b"blank-at-eof" if b"at the end" in match.group(3) else b"trailing"
            found.add((match.group(1), int(match.group(2)), kind))
    return found


def one_round(binary, rng, root, env):
    top = os.path.join(root, "r")
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)
    git = ["git", "-c", "user.name=t", "-c", "user.email=t@t", "-c", "commit.gpgsign=false"]
    run(git + ["init", "-q"], top, env, check=True)
    core = rng.choice(CORE)
    if core is not None:
        run(["git", "config", "core.whitespace", core], top, env, check=True)
    names = [f"f{n}.txt".encode() for n in range(8)]
    attributes = b""
    for name in names:
        form = rng.choice(ATTRIBUTES)
        if form is not None:
            attributes += name + b" " + form + b"\n"
    with open(os.path.join(top, ".gitattributes"), "wb") as out:
        out.write(attributes)
    before = {name: random_file(rng) for name in names}
    for name, data in before.items():
        with open(os.path.join(top.encode(), name), "wb") as out:
            out.write(data)
    run(git + ["add", "."], top, env, check=True)
    run(git + ["commit", "-qm", "first"], top, env, check=True)
    after = {}
    for name in names:
        data = before[name]
        choice = rng.random()
        if choice < 0.4:
            data = random_file(rng)
        elif choice < 0.7:
            data = data + rng.choice([b"\n", b" \n", b"\n\n", b"z\n", b"\t\n \n", b"\r\n"])
        elif choice < 0.8:
            data = data.rstrip(b" \t\r\n") + b"\n" if data.strip() else data
        after[name] = data
        with open(os.path.join(top.encode(), name), "wb") as out:
            out.write(data)
    empty = run(["git", "hash-object", "-w", "-t", "tree", "/dev/null"], top, env, check=True).stdout.strip()
    problems = []
    for label, against, arguments, old in (("whole files", empty.decode(), [], {}),
                                           ("--changed", "HEAD", ["--changed"], before)):
        want = {f for f in git_findings(top, env, against, [n.decode() for n in names])
                if comparable(f, after[f[0]], old.get(f[0], b""))}
        got = {f for f in own_findings(binary, top, env, arguments + [n.decode() for n in names])
               if comparable(f, after[f[0]], old.get(f[0], b""))}
        if want != got:
            problems.append((label, want, got))
    # --fix, then the same check: nothing left of these kinds; a clean file is not written.
    dirty = set()
    own_findings(binary, top, env, [n.decode() for n in names], dirty)
    stamps = {n: os.stat(os.path.join(top.encode(), n)).st_ino for n in names}
    run([binary, "--line-ends=any", "--fix", *[n.decode() for n in names]], top, env)
    left = own_findings(binary, top, env, [n.decode() for n in names])
    if left:
        problems.append(("after --fix", set(), left))
    for name in names:
        if name not in dirty and os.stat(os.path.join(top.encode(), name)).st_ino != stamps[name]:
            problems.append(("clean file written by --fix", set(), {(name, 0, b"")}))
    return problems, attributes, core, before, after


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=100)
    arguments = parser.parse_args()
    if shutil.which("git") is None:
        return SKIPPED
    binary = os.path.abspath(arguments.binary)
    failures = 0
    with tempfile.TemporaryDirectory(prefix="randveeg-ws-") as root:
        home = os.path.join(root, "home")
        os.makedirs(home)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
               "GIT_CONFIG_NOSYSTEM": "1", "GIT_CONFIG_GLOBAL": os.devnull}
        for number in range(arguments.count):
            rng = random.Random(arguments.seed * 1000003 + number)
            problems, attributes, core, before, after = one_round(binary, rng, root, env)
            for label, want, got in problems:
                failures += 1
                print(f"seed {arguments.seed} round {number}, {label}: core.whitespace={core!r}")
                print(f"  .gitattributes: {attributes!r}")
                for name in sorted({f[0] for f in want ^ got}):
                    print(f"  {name.decode()}: before {before.get(name)!r} after {after.get(name)!r}")
                print(f"  git diff --check only: {sorted(want - got)}")
                print(f"  randveeg-check only:   {sorted(got - want)}")
    if failures == 0:
        print(f"{arguments.count} rounds agree")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
