#!/usr/bin/env python3
"""randveeg-check's file set and each file's rules against git and EditorConfig.

Builds repositories (named recipes first, then random ones from a seed),
runs `randveeg-check --show-rules --format=json` on them and compares what
it shows with what the references say:

  the files   `git ls-files -z --cached --others --exclude-standard`, into
              every populated submodule; symbolic links, gitlinks and
              tracked files missing from the work tree left out;
  the rules   first the command line, then `git check-attr` (eol=crlf|lf;
              binary, -text and -crlf: binary; text and crlf: text;
              crlf=input: LF), then what Debian's `editorconfig` program
              (libeditorconfig) says for the file's absolute path
              (end_of_line, trim_trailing_whitespace, insert_final_newline),
              then the defaults (CR LF, trailing blanks count, no final
              line end asked, contents detected).

Each disagreement is printed with the seed, the recipe (every rule file's
contents) and both answers, the random ones cut down to the rule lines
that still show it. Exit status: 0 when all agree, 1 on any disagreement,
77 when git or editorconfig is missing (the test is then skipped).

  git_differential.py --binary build/test/bin/randveeg-check --seed 1 --count 200
"""

import argparse
import base64
import concurrent.futures
import dataclasses
import json
import os
import random
import shutil
import stat
import subprocess
import sys
import tempfile
import traceback

SKIPPED = 77

# ---------------------------------------------------------------------------
# Recipes: what a repository holds, and how it is made.


@dataclasses.dataclass
class File:
    path: bytes
    data: bytes = b"x\n"
    # tracked: in the index (added with -f, whatever ignores it);
    # untracked; deleted: in the index, gone from the work tree.
    state: str = "tracked"
    staged: bytes = None  # the index's content, where it differs
    link: bytes = None  # a symbolic link to this, instead of a file


@dataclasses.dataclass
class Run:
    arguments: list  # bytes, after --show-rules --format=json
    kind: str = "top"  # top | directory | ignored-directory | named | exclude
    named: list = None  # the PATHs given (bytes), for all but top and exclude
    excludes: list = None  # --exclude patterns (bytes)
    command_line: dict = None  # what the options say of every file's rules
    # The PATH given is the top as an absolute path: each name is shown
    # below it.
    absolute: bool = False


@dataclasses.dataclass
class Recipe:
    name: str
    files: list
    info_exclude: bytes = None
    info_attributes: bytes = None
    # (where, contents): where is local (the repository's config), global
    # (~/.gitconfig) or xdg (~/.config/git/ignore, git's default).
    excludes_file: tuple = None
    config: list = dataclasses.field(default_factory=list)  # (key, value) of the repository
    global_config: bytes = None  # ~/.gitconfig as it is
    submodules: list = dataclasses.field(default_factory=list)  # (path, Recipe)
    above: bytes = None  # a .editorconfig in the directory that holds the work tree
    environment: dict = dataclasses.field(default_factory=dict)  # for git and randveeg-check alike
    steps: list = dataclasses.field(default_factory=list)  # git commands, after the files
    runs: list = None  # None: the runs a random recipe gets
    init: list = dataclasses.field(default_factory=list)  # more arguments of git init
    owner: int = None  # the work tree and .git chowned to this uid
    # Files beside the work tree, by their path from the recipe's own
    # directory: configurations and ignore files that the rest names.
    outside: dict = dataclasses.field(default_factory=dict)
    moved_git_directory: bool = False  # .git moved out, found through GIT_DIR
    needs_root: bool = False


RULE_NAMES = (b".gitignore", b".gitattributes", b".editorconfig")


def shown(path):
    """A name as Python writes bytes: every byte readable."""
    return repr(path)[1:] if isinstance(path, bytes) else repr(path)


def describe(recipe):
    """The recipe as text: the rule files in full, the other files by state."""
    lines = [f"recipe {recipe.name}"]
    for what, value in (("info/exclude", recipe.info_exclude), ("info/attributes", recipe.info_attributes),
                        ("~/.gitconfig", recipe.global_config), ("../.editorconfig", recipe.above)):
        if value is not None:
            lines.append(f"  {what}: {shown(value)}")
    if recipe.excludes_file:
        lines.append(f"  core.excludesFile ({recipe.excludes_file[0]}): {shown(recipe.excludes_file[1])}")
    for key, value in recipe.config:
        lines.append(f"  git config {key} {shown(value)}")
    for key, value in recipe.environment.items():
        lines.append(f"  environment {key}={shown(value)}")
    for step in recipe.steps:
        lines.append(f"  then git {' '.join(shown(s) for s in step)}")
    for f in recipe.files:
        base = f.path.rsplit(b"/", 1)[-1]
        extra = f" -> {shown(f.link)}" if f.link else ""
        if base in RULE_NAMES or f.staged is not None:
            lines.append(f"  {shown(f.path)} [{f.state}]{extra}: {shown(f.data)}")
            if f.staged is not None:
                lines.append(f"    staged: {shown(f.staged)}")
        else:
            lines.append(f"  {shown(f.path)} [{f.state}]{extra}")
    for path, sub in recipe.submodules:
        lines.append(f"  submodule {shown(path)}:")
        lines.extend("  " + line for line in describe(sub).splitlines()[1:])
    return "\n".join(lines)


# ---------------------------------------------------------------------------
# Making a repository.


class Failure(Exception):
    pass


def run(arguments, cwd, env, stdin=b"", check=True):
    done = subprocess.run(arguments, cwd=cwd, env=env, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if check and done.returncode != 0:
        raise Failure(f"{' '.join(shown(a) for a in arguments)} in {shown(cwd)}: exit {done.returncode}: "
                      f"{done.stderr.decode(errors='replace')}")
    return done


def git(cwd, env, *arguments, stdin=b"", check=True):
    return run(["git", *arguments], cwd, env, stdin, check)


def literally(paths):
    """Paths for git's commands to take as they are: "[x].c" is no pattern."""
    return [b":(literal)" + p for p in paths]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


class Place:
    """A temporary directory for one recipe: its home, its work tree."""

    def __init__(self, base, recipe):
        self.root = tempfile.mkdtemp(dir=base)
        self.home = os.path.join(self.root, "home").encode()
        self.top = os.path.join(self.root, "work", "tree").encode()
        os.makedirs(self.home)
        os.makedirs(self.top)
        self.env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.home.decode(),
                    "LANG": "C.UTF-8", "GIT_AUTHOR_NAME": "t",
                    "GIT_AUTHOR_EMAIL": "t@t", "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@t"}
        self.env.update({key: self.fill(value).decode() for key, value in recipe.environment.items()})
        # For git's own commands while the repository is made: the
        # recipe's environment may point git elsewhere.
        self.make_env = dict(self.env)
        for key in recipe.environment:
            self.make_env.pop(key, None)

    def fill(self, text):
        """{root} and {top} in a recipe's text, as this place has them."""
        text = text if isinstance(text, bytes) else text.encode()
        return text.replace(b"{root}", self.root.encode()).replace(b"{top}", self.top)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def plant(top, files):
    for f in files:
        full = os.path.join(top, f.path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        if f.link is not None:
            os.symlink(f.link, full)
        else:
            write(full, f.staged if f.staged is not None else f.data)


def add_tracked(top, env, files):
    tracked = [f.path for f in files if f.state in ("tracked", "deleted")]
    if tracked:
        # Added whatever ignores them.
        git(top, env, "update-index", "--add", "-z", "--stdin", stdin=b"".join(p + b"\0" for p in tracked))
    for f in files:
        full = os.path.join(top, f.path)
        if f.state == "deleted":
            os.unlink(full)
        elif f.staged is not None:
            write(full, f.data)


def make_submodule(place, path, sub, index):
    origin = os.path.join(place.root.encode(), b"origin%d" % index)
    os.makedirs(origin)
    env = place.make_env
    git(origin, env, "init", "-q")
    plant(origin, [f for f in sub.files if f.state != "untracked"])
    add_tracked(origin, env, [dataclasses.replace(f, state="tracked") for f in sub.files if f.state != "untracked"])
    git(origin, env, "commit", "-q", "--allow-empty", "-m", "sub")
    git(place.top, env, "-c", "protocol.file.allow=always", "submodule", "add", "-q", "--force", origin, path)
    inside = os.path.join(place.top, path)
    plant(inside, [f for f in sub.files if f.state == "untracked"])
    for f in sub.files:
        if f.state == "deleted":
            os.unlink(os.path.join(inside, f.path))


def make(place, recipe):
    env = place.make_env
    top = place.top
    git(top, env, "init", "-q", *recipe.init)
    for path, contents in recipe.outside.items():
        write(os.path.join(place.root.encode(), path), place.fill(contents))
    if recipe.above is not None:
        write(os.path.join(os.path.dirname(top), b".editorconfig"), recipe.above)
    if recipe.global_config is not None:
        write(os.path.join(place.home, b".gitconfig"), place.fill(recipe.global_config))
    if recipe.excludes_file:
        where, contents = recipe.excludes_file
        if where == "xdg":
            write(os.path.join(place.home, b".config/git/ignore"), contents)
        else:
            path = os.path.join(place.root.encode(), b"excludes")
            write(path, contents)
            git(top, env, "config", *(["--global"] if where == "global" else []), "core.excludesFile", path)
    if recipe.info_exclude is not None:
        write(os.path.join(top, b".git/info/exclude"), recipe.info_exclude)
    if recipe.info_attributes is not None:
        write(os.path.join(top, b".git/info/attributes"), recipe.info_attributes)
    for key, value in recipe.config:
        git(top, env, "config", key, place.fill(value))
    plant(top, recipe.files)
    add_tracked(top, env, recipe.files)
    for index, (path, sub) in enumerate(recipe.submodules):
        make_submodule(place, path, sub, index)
    for step in recipe.steps:
        git(top, env, *(place.fill(a) for a in step))
    if recipe.moved_git_directory:
        os.rename(os.path.join(top, b".git"), os.path.join(place.root.encode(), b"elsewhere.git"))
    if recipe.owner is not None:
        for at, directories, names in os.walk(os.path.dirname(top)):
            for name in directories + names:
                os.lchown(os.path.join(at, name), recipe.owner, recipe.owner)
        os.lchown(os.path.dirname(top), recipe.owner, recipe.owner)


# ---------------------------------------------------------------------------
# What the references say.


def regular_file(path):
    try:
        return stat.S_ISREG(os.lstat(path).st_mode)
    except OSError:
        return False


def git_listing(repository, env, named, prefix=b""):
    """The files git lists below `repository` (paths from the top of the
    outermost work tree), into populated submodules. None with git's
    message when git refuses the repository."""
    listed = git(repository, env, "ls-files", "-z", "--cached", "--others", "--exclude-standard", "--",
                 *literally(named), check=False)
    if listed.returncode != 0:
        return None, listed.stderr.decode(errors="replace").strip()
    staged = git(repository, env, "ls-files", "-z", "--cached", "-s", "--", *literally(named)).stdout
    modes = {}
    for entry in staged.split(b"\0"):
        if entry:
            head, path = entry.split(b"\t", 1)
            modes[path] = head.split(b" ")[0]
    files = []
    seen = set()
    for path in listed.stdout.split(b"\0"):
        if not path or path in seen or path.endswith(b"/"):
            continue
        seen.add(path)
        full = os.path.join(repository, path)
        if modes.get(path) == b"160000":
            if os.path.exists(os.path.join(full, b".git")):
                inner, refusal = git_listing(full, env, [], prefix + path + b"/")
                if inner is None:
                    return None, refusal
                files.extend(inner)
            continue
        if regular_file(full):
            files.append((prefix + path, repository, path))
    return files, None


ATTRIBUTES = (b"text", b"eol", b"crlf", b"binary")


def git_attributes(env, files):
    """Each file's attributes, asked in the repository that holds it."""
    by_repository = {}
    for shown_path, repository, path in files:
        by_repository.setdefault(repository, []).append((shown_path, path))
    said = {}
    for repository, paths in by_repository.items():
        out = git(repository, env, "check-attr", "-z", "--stdin", *ATTRIBUTES,
                  stdin=b"".join(p + b"\0" for _, p in paths)).stdout.split(b"\0")
        values = {}
        for at in range(0, len(out) - 2, 3):
            values.setdefault(out[at], {})[out[at + 1]] = out[at + 2]
        for shown_path, path in paths:
            said[shown_path] = values.get(path, {})
    return said


def editorconfig_properties(env, absolute_paths):
    """What the editorconfig program says of each path, by path."""
    said = {}
    if not absolute_paths:
        return said
    out = run(["editorconfig", *absolute_paths], b"/", env).stdout
    if len(absolute_paths) == 1:
        sections = [(absolute_paths[0], out)]
    else:
        # [PATH] before each file's lines, in the order asked: each header
        # is looked for as the next one expected.
        sections = []
        at = 0
        for index, path in enumerate(absolute_paths):
            head = b"[" + path + b"]\n"
            if not out.startswith(head, at):
                raise Failure(f"editorconfig's output has no section for {shown(path)}")
            start = at + len(head)
            following = b"\n[" + absolute_paths[index + 1] + b"]\n" if index + 1 < len(absolute_paths) else None
            end = len(out) if following is None else out.find(following, start - 1) + 1
            if following is not None and end == 0:
                raise Failure(f"editorconfig's output has no section for {shown(absolute_paths[index + 1])}")
            sections.append((path, out[start:end]))
            at = end
    for path, text in sections:
        properties = {}
        for line in text.split(b"\n"):
            if b"=" in line:
                key, value = line.split(b"=", 1)
                properties[key.lower()] = value.lower()
        said[path] = properties
    return said


def from_attributes(values):
    """What git's attributes say of the rules: check-attr's values set,
    unset, a value, or the word for none of these."""
    say = {}
    text = values.get(b"text")
    eol = values.get(b"eol")
    if text not in (b"set", b"unset", b"auto"):
        # The older name of text, when text itself says nothing.
        crlf = values.get(b"crlf")
        text = b"set" if crlf == b"input" else crlf
        if crlf == b"input" and eol not in (b"crlf", b"lf"):
            say["line_ends"] = "lf"
    if text == b"set":
        say["contents"] = "text"
    elif text == b"unset":
        say["contents"] = "binary"
    if eol in (b"crlf", b"lf"):
        say["line_ends"] = eol.decode()
    return say


def from_editorconfig(properties):
    say = {}
    if properties.get(b"end_of_line") in (b"crlf", b"lf", b"cr"):
        say["line_ends"] = properties[b"end_of_line"].decode()
    for key, rule in ((b"trim_trailing_whitespace", "trailing_blanks"), (b"insert_final_newline", "final_line_end")):
        if properties.get(key) in (b"true", b"false"):
            say[rule] = properties[key] == b"true"
    return say


DEFAULTS = {"line_ends": "crlf", "trailing_blanks": True, "final_line_end": False, "contents": "detect"}


def rules_from(*sources):
    rules = dict(DEFAULTS)
    for say in reversed(sources):
        rules.update(say)
    return rules


# ---------------------------------------------------------------------------
# What randveeg-check shows.


def show_rules(binary, place, run_):
    arguments = [place.fill(a) for a in run_.arguments]
    try:
        done = subprocess.run([binary, "--show-rules", "--format=json", *arguments], cwd=place.top, env=place.env,
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    except subprocess.TimeoutExpired:
        return {}, ["did not end in 120 s"], [], -1
    shown_rules = {}
    errors = []
    twice = []
    for line in done.stdout.split(b"\n"):
        if not line:
            continue
        record = json.loads(line)
        name = (base64.b64decode(record["file_base64"]) if "file_base64" in record
                else record.get("file", "").encode())
        if record.get("kind") == "file":  # the close of an error's report
            continue
        if record.get("kind") != "rules":
            errors.append(f"{shown(name)}: {record.get('message', record)}")
            continue
        if name in shown_rules:
            twice.append(name)
        shown_rules[name] = {key: record[key] for key in DEFAULTS}
    if done.stderr:
        errors.append(done.stderr.decode(errors="replace").strip())
    return shown_rules, errors, twice, done.returncode


# ---------------------------------------------------------------------------
# One run compared.


def name_patterns(recipe, directory, top_files):
    """The patterns without a slash (but for a last one) that apply above
    `directory`, least weighty first: what still judges the entries of an
    ignored directory named as PATH, beside the ignore files inside it."""
    sources = []
    if recipe.excludes_file:
        sources.append(recipe.excludes_file[1])
    if recipe.info_exclude is not None:
        sources.append(recipe.info_exclude)
    parts = directory.split(b"/")
    for depth in range(len(parts)):
        rule_file = b"/".join(parts[:depth] + [b".gitignore"])
        for f in top_files:
            if f.path == rule_file and f.state != "deleted" and f.link is None:
                sources.append(f.data)
    kept = []
    for source in sources:
        for line in source.split(b"\n"):
            body = line[1:] if line.startswith(b"!") else line
            if line.strip() and not line.startswith(b"#") and b"/" not in body.rstrip(b"/"):
                kept.append(line)
    return b"\n".join(kept) + b"\n"


def ignored_directory_listing(place, recipe, directory):
    """The files of an ignored directory named as PATH: the tracked ones,
    and the untracked ones that neither an ignore file inside it nor a
    name pattern from above ignores (as git would list them were the
    directory a work tree of its own with those patterns)."""
    env = place.env
    if not os.path.isdir(os.path.join(place.top, directory)):
        raise Failure(f"{shown(directory)} is no directory")
    tracked, refusal = git_listing(place.top, env, [directory])
    if tracked is None:
        return None, refusal
    scratch = os.path.join(place.root.encode(), b"scratch")
    shutil.rmtree(scratch, ignore_errors=True)
    gitlinks = {os.fsdecode(line.split(b"\t", 1)[1]) for line in
                git(place.top, env, "ls-files", "-z", "-s", "--", *literally([directory])).stdout.split(b"\0")
                if line.startswith(b"160000 ")}
    top = os.fsdecode(place.top)

    def left_out(at, names):
        return [n for n in names if n == ".git" or os.path.relpath(os.path.join(at, n), top) in gitlinks]

    shutil.copytree(os.fsdecode(os.path.join(place.top, directory)), os.fsdecode(scratch), symlinks=True,
                    ignore=left_out)
    git(scratch, env, "init", "-q")
    write(os.path.join(scratch, b".git/info/exclude"), name_patterns(recipe, directory, recipe.files))
    listed = git(scratch, env, "-c", "core.excludesFile=/dev/null", "ls-files", "-z", "--others",
                 "--exclude-standard").stdout
    files = list(tracked)
    known = {t[0] for t in tracked}
    for path in listed.split(b"\0"):
        full = directory + b"/" + path
        if path and full not in known and regular_file(os.path.join(place.top, full)):
            files.append((full, place.top, full))
    return files, None


def excluded(place, patterns, paths):
    """The paths that --exclude patterns leave out, as git matches them."""
    scratch = os.path.join(place.root.encode(), b"excludes-scratch")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    git(scratch, place.env, "init", "-q")
    write(os.path.join(scratch, b".git/info/exclude"), b"\n".join(patterns) + b"\n")
    done = git(scratch, place.env, "-c", "core.excludesFile=/dev/null", "check-ignore", "--no-index", "-z",
               "--stdin", stdin=b"".join(p + b"\0" for p in paths), check=False)
    if done.returncode not in (0, 1):  # 1: none is ignored
        raise Failure(f"git check-ignore: {done.stderr.decode(errors='replace')}")
    return {p for p in done.stdout.split(b"\0") if p}


def expected_files(place, recipe, run_):
    if run_.kind in ("top", "exclude"):
        files, refusal = git_listing(place.top, place.env, [])
        if files is not None and run_.excludes:
            out = excluded(place, run_.excludes, [f[0] for f in files])
            files = [f for f in files if f[0] not in out]
        return files, refusal
    if run_.kind == "directory":
        return git_listing(place.top, place.env, run_.named)
    if run_.kind == "ignored-directory":
        return ignored_directory_listing(place, recipe, run_.named[0])
    # Named files: each is checked, whatever ignores it.
    return [(name, place.top, name) for name in run_.named if regular_file(os.path.join(place.top, name))], None


def compare(binary, place, recipe, run_, label):
    """The disagreements of one run: (kind, path, text) each."""
    files, refusal = expected_files(place, recipe, run_)
    got, errors, twice, status = show_rules(binary, place, run_)
    head = (f"{label}, {run_.kind}: randveeg-check --show-rules --format=json "
            f"{' '.join(shown(a) for a in run_.arguments)}")
    found = []
    if files is None:
        # git refuses the repository: so must randveeg-check, saying why.
        if status != 2:
            found.append(("refusal", b"", f"{head}\n  git refuses the repository: {refusal}\n"
                                          f"  randveeg-check: exit {status}, {len(got)} files, errors {errors}"))
        return found
    if run_.absolute:
        files = [(os.path.join(place.top, f[0]), f[1], f[2]) for f in files]
    for path in twice:
        found.append(("twice", path, f"{head}\n  {shown(path)}: shown twice"))
    nothing = (errors == [f"{shown(run_.named[0]) if run_.named else ''}: no file to check in it"]
               and status == 2 and not files and run_.kind in ("directory", "ignored-directory"))
    if nothing:
        pass  # a directory named that holds nothing to check: so said, as it should be
    elif errors or status != 0:
        found.append(("error", b"", f"{head}\n  randveeg-check: exit {status}: {'; '.join(errors)}"))
    expected = {f[0]: f for f in files}
    for path in expected:
        if path not in got:
            found.append(("missing", path, f"{head}\n  {shown(path)}: git lists it, randveeg-check does not"))
    for path in got:
        if path not in expected:
            found.append(("extra", path, f"{head}\n  {shown(path)}: randveeg-check shows it, git does not list it"))
    common = [expected[p] for p in got if p in expected]
    attributes = git_attributes(place.env, common)
    absolute = {f[0]: os.path.join(os.path.realpath(place.top), f[0]) for f in common}
    properties = editorconfig_properties(place.env, list(absolute.values()))
    for shown_path, _, _ in common:
        values = attributes.get(shown_path, {})
        props = properties.get(absolute[shown_path], {})
        want = rules_from(run_.command_line or {}, from_attributes(values), from_editorconfig(props))
        have = got[shown_path]
        fields = ["contents"] if want["contents"] == "binary" else list(DEFAULTS)
        for field in fields:
            if want[field] != have[field]:
                said = " ".join(f"{k.decode()}={v.decode()}" for k, v in values.items())
                ec = " ".join(f"{k.decode()}={v.decode()}" for k, v in props.items()) or "(nothing)"
                found.append((field, shown_path,
                              f"{head}\n  {shown(shown_path)}: {field}: git and editorconfig say {want[field]!r}, "
                              f"randveeg-check {have[field]!r}\n    check-attr: {said}\n    editorconfig: {ec}"))
    return found


# ---------------------------------------------------------------------------
# Random recipes.

DIRECTORIES = [b"src", b"lib", b"docs", b"build", b"out", b"vendor", b"a", b"b", b"sub", b"my dir", b"caf\xe9",
               b"x\ny", b"deep"]
STEMS = [b"main", b"util", b"README", b"notes", b"keep", b"gen", b"my file", b"new\nline", b"\xff\xfe", b"#hash",
         b"!bang", b"[x]", b"star*", b"q?", b"back\\slash", b"trail ", b"x", b"Mixed", b"a.b"]
EXTENSIONS = [b".c", b".h", b".sh", b".bat", b".md", b".txt", b".log", b".png", b".dat", b".py", b".TXT", b"",
              b".1", b".2"]
CONTENTS = [b"x\n", b"x\r\n", b"x \r\n", b"a\0b\n", b"", b"no end", b"t\t\n"]


def pick(rng, choices, weights=None):
    return rng.choices(choices, weights=weights)[0]


def ignore_escaped(name):
    """A name as a gitignore pattern that matches it alone."""
    out = b""
    for index, byte in enumerate(name):
        c = bytes([byte])
        if c in b"*?[\\" or (index == 0 and c in b"#!"):
            out += b"\\"
        out += c
    if out.endswith(b" "):
        out = out[:-1] + b"\\ "
    return out


def ignore_line(rng, below):
    """One gitignore line, most of them about a path `below` the file."""
    path = rng.choice(below)
    parts = path.split(b"/")
    base = parts[-1]
    ext = b"." + base.rsplit(b".", 1)[1] if b"." in base[1:] else b""
    name = ignore_escaped(base) if rng.random() < 0.8 else base
    forms = [name, b"*" + ext if ext else name, b"/" + ignore_escaped(path).replace(b"\\/", b"/"),
             b"**/" + name, b"*", b"?" + name[1:] if len(name) > 1 else name]
    if len(parts) > 1:
        first = parts[0]
        forms += [first + b"/", b"/" + first + b"/", first + b"/**", first + b"/*", first + b"/**/" + name,
                  b"**/" + parts[-2] + b"/", first + b"/" + (b"*" + ext if ext else name)]
    line = rng.choice(forms)
    if rng.random() < 0.3:
        line = b"!" + line
    if rng.random() < 0.05:
        line = b"# " + line
    if rng.random() < 0.05:
        line += b"   "
    return line


def attribute_quoted(path):
    """A path as a quoted attributes pattern: C-style escapes."""
    out = b'"'
    for byte in path:
        c = bytes([byte])
        if c == b"\n":
            out += b"\\n"
        elif c in b'"\\':
            out += b"\\" + c
        elif byte >= 0x80 or byte < 0x20:
            out += b"\\%03o" % byte
        else:
            out += c
    return out + b'"'


ATTRIBUTE_SETS = [b"text", b"-text", b"!text", b"text=auto", b"binary", b"eol=lf", b"eol=crlf", b"text eol=lf",
                  b"text eol=crlf", b"-text eol=lf", b"text=auto eol=crlf", b"crlf", b"-crlf", b"crlf=input",
                  b"diff", b"-eol"]
MACROS = [b"[attr]lfonly text eol=lf", b"[attr]raw -text", b"[attr]img binary", b"[attr]win eol=crlf"]


def attributes_line(rng, below, top):
    path = rng.choice(below)
    parts = path.split(b"/")
    base = parts[-1]
    ext = b"." + base.rsplit(b".", 1)[1] if b"." in base[1:] else b""
    forms = [b"*" + ext if ext else b"*", b"*"]
    if b" " in base or b"\n" in base or any(c >= 0x80 for c in base):
        forms.append(attribute_quoted(base))
    else:
        forms.append(base)
    if len(parts) > 1:
        forms += [parts[0] + b"/**", parts[0] + b"/", b"/" + parts[0] + b"/*" + ext, b"**/" + parts[-2] + b"/*"]
    pattern = rng.choice(forms)
    if rng.random() < 0.04:
        pattern = b"!" + pattern
    # The older crlf attribute now and then: most repositories say text.
    values = pick(rng, ATTRIBUTE_SETS, [1 if v.startswith((b"crlf", b"-crlf")) else 8 for v in ATTRIBUTE_SETS])
    if rng.random() < 0.2:
        values = rng.choice([m.split(b" ")[0][6:] for m in MACROS]) if rng.random() < 0.8 else b"-lfonly"
    return pattern + b" " + values


def editorconfig_section(rng, below):
    path = rng.choice(below)
    parts = path.split(b"/")
    base = parts[-1]
    ext = base.rsplit(b".", 1)[1] if b"." in base[1:] else b""
    forms = [b"*", b"*." + ext if ext else b"*", b"**." + ext if ext else b"**", b"*.{c,h,md}", b"[ab]*",
             b"[!m]*", b"*.{1..2}"]
    # A section's name is one line.
    if b"\n" not in base:
        forms += [b"{" + base + b",none}", b"**/" + base]
        if b"[" not in base and b"{" not in base:
            forms.append(base)
    if len(parts) > 1 and b"\n" not in parts[0]:
        forms += [parts[0] + b"/**", b"/" + parts[0] + b"/*", parts[0] + b"/*." + (ext or b"c")]
    return rng.choice(forms)


EDITOR_PROPERTIES = [(b"end_of_line", [b"lf", b"crlf", b"cr", b"LF", b"unset", b"native"]),
                     (b"trim_trailing_whitespace", [b"true", b"false", b"TRUE", b"unset"]),
                     (b"insert_final_newline", [b"true", b"false", b"False", b"unset"])]


def editorconfig_file(rng, below):
    lines = []
    if rng.random() < 0.5:
        lines.append(rng.choice([b"root = true", b"root=true", b"ROOT = TRUE", b"root = false"]))
    for _ in range(rng.randint(1, 3)):
        lines.append(b"[" + editorconfig_section(rng, below) + b"]")
        for key, values in rng.sample(EDITOR_PROPERTIES, rng.randint(1, 3)):
            if rng.random() < 0.1:
                key = key.upper()
            lines.append(key + pick(rng, [b" = ", b"=", b" =  "]) + rng.choice(values))
    return b"\n".join(lines) + b"\n"


def random_files(rng, count, directories):
    files = {}
    for _ in range(count):
        directory = rng.choice(directories)
        name = rng.choice(STEMS) + rng.choice(EXTENSIONS)
        path = directory + b"/" + name if directory else name
        if any(path.startswith(other + b"/") or other.startswith(path + b"/") for other in files):
            continue
        state = pick(rng, ["tracked", "untracked", "deleted"], [60, 35, 5])
        files[path] = File(path, rng.choice(CONTENTS), state)
    return files


def random_tree(rng, depth_most=3):
    directories = [b""]
    for _ in range(rng.randint(1, 6)):
        parent = rng.choice(directories)
        if parent.count(b"/") + 1 >= depth_most:
            continue
        name = pick(rng, DIRECTORIES, [10] * 10 + [2, 1, 3])
        directories.append(parent + b"/" + name if parent else name)
    return sorted(set(directories))


def rule_files(rng, files, directories, top_macros):
    """.gitignore, .gitattributes and .editorconfig files about `files`."""
    made = []
    for directory in directories:
        prefix = directory + b"/" if directory else b""
        below = [p[len(prefix):] for p in files if p.startswith(prefix)]
        if not below:
            continue
        state = lambda: pick(rng, ["tracked", "untracked"], [70, 30])
        if rng.random() < 0.5:
            lines = [ignore_line(rng, below) for _ in range(rng.randint(1, 4))]
            made.append(File(prefix + b".gitignore", b"\n".join(lines) + b"\n", state()))
        if rng.random() < 0.4:
            lines = [attributes_line(rng, below, not directory) for _ in range(rng.randint(1, 3))]
            if not directory and top_macros or rng.random() < 0.05:
                lines = rng.sample(MACROS, 2) + lines
            f = File(prefix + b".gitattributes", b"\n".join(lines) + b"\n", state())
            if f.state == "tracked" and rng.random() < 0.1:
                f.staged = b"\n".join(attributes_line(rng, below, not directory) for _ in range(2)) + b"\n"
            made.append(f)
        if rng.random() < 0.4:
            made.append(File(prefix + b".editorconfig", editorconfig_file(rng, below), state()))
    return made


def random_recipe(seed):
    rng = random.Random(seed)
    directories = random_tree(rng)
    files = random_files(rng, rng.randint(6, 22), directories)
    recipe = Recipe(f"random seed {seed}", [])
    recipe.files = list(files.values()) + rule_files(rng, files, directories, rng.random() < 0.4)
    if rng.random() < 0.15:
        target = rng.choice([f for f in recipe.files if f.link is None]).path
        link = (target.rsplit(b"/", 1)[0] + b"/link" if b"/" in target else b"link") + rng.choice(EXTENSIONS)
        if link not in files:
            depth = link.count(b"/")
            recipe.files.append(File(link, state=rng.choice(["tracked", "untracked"]),
                                     link=b"../" * depth + target))
    paths = list(files)
    if rng.random() < 0.3:
        recipe.info_exclude = b"\n".join(ignore_line(rng, paths) for _ in range(rng.randint(1, 3))) + b"\n"
    if rng.random() < 0.25:
        recipe.excludes_file = (rng.choice(["local", "global", "xdg"]),
                                b"\n".join(ignore_line(rng, paths) for _ in range(rng.randint(1, 2))) + b"\n")
    if rng.random() < 0.1:
        recipe.info_attributes = b"\n".join(attributes_line(rng, paths, True) for _ in range(2)) + b"\n"
    if rng.random() < 0.3:
        recipe.above = editorconfig_file(rng, paths)
    if rng.random() < 0.25:
        at = rng.choice([d for d in directories if b"\n" not in d] + [b"vendor"])
        path = (at + b"/" if at else b"") + b"mod"
        if not any(p.startswith(path + b"/") or p == path for p in files):
            sub_directories = random_tree(rng, 2)
            sub_files = random_files(rng, rng.randint(2, 6), sub_directories)
            sub = Recipe("submodule", list(sub_files.values()) + rule_files(rng, sub_files, sub_directories, False))
            for f in sub.files:
                f.staged = None
            recipe.submodules.append((path, sub))
    return recipe


def parents(path):
    """b"a/b/c" → b"a", b"a/b"."""
    parts = path.split(b"/")
    return [b"/".join(parts[:n]) for n in range(1, len(parts))]


def random_runs(rng, place, recipe):
    """The runs of a random recipe: the whole tree, and now and then a
    subdirectory, an ignored directory, files named, --exclude."""
    command_line = {}
    arguments = [pick(rng, [b"-j1", b"-j3", b"-j8"])]
    if rng.random() < 0.1:
        command_line["line_ends"] = "lf"
        arguments.append(b"--line-ends=lf")
    if rng.random() < 0.1:
        command_line["final_line_end"] = True
        arguments.append(b"--final-newline")
    runs = [Run(arguments, "top", command_line=command_line)]
    env = place.env
    listed = git(place.top, env, "ls-files", "-z", "--cached", "--others", "--exclude-standard", check=False)
    if listed.returncode != 0:
        return runs
    listed = [p for p in listed.stdout.split(b"\0") if p]
    directories = sorted({p.rsplit(b"/", 1)[0] for p in listed if b"/" in p})
    if directories and rng.random() < 0.5:
        named = rng.choice(directories)
        runs.append(Run(arguments + [named], "directory", [named], command_line=command_line))
    # The ignored directories whose parent git does not ignore.
    present = sorted({parent for f in recipe.files for parent in parents(f.path)
                      if os.path.isdir(os.path.join(place.top, parent))})
    asked = git(place.top, env, "check-ignore", "--no-index", "-z", "--stdin", stdin=b"".join(d + b"\0" for d in present),
                check=False).stdout
    ignored_set = {d for d in asked.split(b"\0") if d}
    ignored = [d for d in sorted(ignored_set) if not any(p in ignored_set for p in parents(d))]
    if ignored and rng.random() < 0.5:
        named = rng.choice(ignored)
        runs.append(Run(arguments + [named], "ignored-directory", [named], command_line=command_line))
    if rng.random() < 0.4:
        candidates = [f.path for f in recipe.files if f.state != "deleted"]
        named = rng.sample(candidates, min(len(candidates), rng.randint(1, 3)))
        runs.append(Run(arguments + named, "named", named, command_line=command_line))
    if rng.random() < 0.25:
        patterns = [ignore_line(rng, listed or [b"x"]).lstrip(b"!") for _ in range(rng.randint(1, 2))]
        # As the command line gives them: a pattern of one line, whose
        # trailing blanks an ignore file would drop.
        patterns = [p for p in patterns if not p.startswith(b"#") and p.strip() and b"\n" not in p
                    and not p.endswith(b" ")]
        if patterns:
            runs.append(Run(arguments + [b"--exclude=" + p for p in patterns], "exclude", excludes=patterns,
                            command_line=command_line))
    return runs


# ---------------------------------------------------------------------------
# Named recipes: cases where libgit2 and the walk were seen to differ from
# git, each a small repository of its own.

TOP = Run([], "top")
# A named recipe's runs unless it says: the whole tree, its attributes
# asked by the walk (one check) and by the checks (several).
NAMED_RUNS = [Run([b"-j1"], "top"), Run([b"-j4"], "top")]


def f(path, data=b"x\n", state="tracked", **more):
    return File(path, data, state, **more)


def u(path, data=b"x\n", **more):
    return File(path, data, "untracked", **more)


def exclude_run(*patterns):
    return Run([b"--exclude=" + p for p in patterns], "exclude", excludes=list(patterns))


def named_run(path):
    return Run([path], "ignored-directory", [path])


NEGATED_BELOW = [u(b"a/keep.log"), u(b"a/other.log"), u(b"b.log"), f(b"a/.gitignore", b"!keep.log\n")]

CRAFTED = [
    # A "!" line takes back what another ignore file ignores.
    Recipe("negation below the top's ignore", [f(b".gitignore", b"*.log\n")] + NEGATED_BELOW),
    Recipe("negation below info/exclude", list(NEGATED_BELOW), info_exclude=b"*.log\n"),
    Recipe("negation below core.excludesFile", list(NEGATED_BELOW), excludes_file=("local", b"*.log\n")),
    Recipe("negation below the default excludes file", list(NEGATED_BELOW), excludes_file=("xdg", b"*.log\n")),
    # Nothing untracked in an ignored directory comes back, though the walk
    # goes in for the tracked files.
    Recipe("negation inside an ignored directory",
           [f(b".gitignore", b"build/\n!*.txt\n"), u(b"build/new.txt"), u(b"keep.txt")]),
    Recipe("negation inside an ignored directory with a tracked file",
           [f(b".gitignore", b"build/\n!*.txt\n"), u(b"build/new.txt"), f(b"build/old.txt"), u(b"keep.txt")]),
    Recipe("negation in an ignored directory's own .gitignore",
           [f(b".gitignore", b"build/\n"), u(b"build/.gitignore", b"!*.txt\n"), u(b"build/new.txt"),
            u(b"keep.txt")]),
    Recipe("negation of a file in a directory that * ignores",
           [f(b".gitignore", b"*\n!.gitignore\n!docs/*.txt\n"), u(b"docs/new.txt"), f(b"docs/old.txt")]),
    # git ignores a negative attributes pattern, with a warning.
    Recipe("negative attributes pattern",
           [f(b".gitattributes", b"!notes.txt -text\n*.sh eol=lf\n"), u(b"notes.txt"), u(b"a.c"), u(b"b.sh")]),
    # git reads the work tree's .gitattributes, the staged one only where it is gone.
    Recipe("attributes edited after staging",
           [f(b".gitattributes", b"*.txt eol=crlf\n", staged=b"*.txt eol=lf\n*.dat -text\n"), f(b"a.txt"),
            f(b"b.dat")]),
    Recipe("attributes staged, gone from the work tree",
           [f(b".gitattributes", b"*.txt eol=lf\n*.dat -text\n", "deleted"), f(b"a.txt"), f(b"b.dat")]),
    Recipe("split index and a forced ignored file",
           [f(b".gitignore", b"*.gen\n"), f(b"a.gen"), f(b"src/b.gen"), u(b"c.gen"), f(b"d.c")],
           steps=[["update-index", "--split-index"]]),
    Recipe("sparse index",
           [f(b".gitignore", b"*.gen\n"), f(b"src/a.gen"), f(b"src/b.c"), f(b"docs/c.md"), f(b"top.c")],
           steps=[["commit", "-q", "-m", "x"], ["sparse-checkout", "set", "--cone", "--sparse-index", "src"]]),
    Recipe("SHA-256 repository", [f(b".gitignore", b"*.log\n"), f(b"a.c"), u(b"b.log"), u(b"c.txt")],
           init=["--object-format=sha256"]),
    Recipe("safe.directory = * over another owner's repository",
           [f(b".gitignore", b"*.log\n"), f(b"a.c"), u(b"b.log"), f(b".gitattributes", b"*.c eol=lf\n")],
           global_config=b"[safe]\n\tdirectory = *\n", owner=65534, needs_root=True),
    Recipe("dubious ownership, refused by git",
           [f(b".gitignore", b"*.log\n"), f(b"a.c"), u(b"b.log")], owner=65534, needs_root=True),
    # git's environment and configuration.
    Recipe("GIT_DIR and GIT_WORK_TREE", [f(b".gitignore", b"*.log\n"), f(b"a.c"), u(b"b.log"), u(b"c.txt"),
                                         f(b".gitattributes", b"*.c eol=lf\n")],
           moved_git_directory=True,
           environment={"GIT_DIR": "{root}/elsewhere.git", "GIT_WORK_TREE": "{top}"}),
    Recipe("GIT_INDEX_FILE", [f(b".gitignore", b"*.gen\n"), f(b"a.gen"), u(b"b.gen"), f(b"c.c")],
           steps=[["commit", "-q", "-m", "x"], ["read-tree", "--index-output={root}/other-index", "HEAD"],
                  ["update-index", "--add", "b.gen"]],
           environment={"GIT_INDEX_FILE": "{root}/other-index"}),
    Recipe("GIT_CONFIG_GLOBAL", [f(b"a.c"), u(b"b.log"), u(b"c.txt")],
           outside={b"other.gitconfig": b"[core]\n\texcludesFile = {root}/ignores\n", b"ignores": b"*.log\n"},
           environment={"GIT_CONFIG_GLOBAL": "{root}/other.gitconfig"}),
    Recipe("GIT_CONFIG_COUNT", [f(b"a.c"), u(b"b.log"), u(b"c.txt")], outside={b"ignores": b"*.log\n"},
           environment={"GIT_CONFIG_COUNT": "1", "GIT_CONFIG_KEY_0": "core.excludesFile",
                        "GIT_CONFIG_VALUE_0": "{root}/ignores"}),
    Recipe("includeIf hasconfig", [f(b"a.c"), u(b"b.log"), u(b"c.txt")],
           outside={b"included": b"[core]\n\texcludesFile = {root}/ignores\n", b"ignores": b"*.log\n"},
           global_config=b'[includeIf "hasconfig:remote.*.url:https://example.invalid/**"]\n'
                         b"\tpath = {root}/included\n",
           config=[("remote.origin.url", "https://example.invalid/x.git")]),
    Recipe("config.worktree", [f(b"a.c"), u(b"b.log"), u(b"c.txt")], outside={b"ignores": b"*.log\n"},
           config=[("extensions.worktreeConfig", "true")],
           steps=[["config", "--worktree", "core.excludesFile", "{root}/ignores"]]),
    Recipe("skip-worktree .gitignore", [f(b".gitignore", b"*.gen\n", "deleted"), u(b"a.gen"), u(b"b.c")],
           steps=[["update-index", "--skip-worktree", ".gitignore"]]),
    Recipe("core.ignorecase and attributes", [f(b".gitattributes", b"*.TXT -text\n*.C eol=lf\n"), u(b"a.txt"),
                                              u(b"b.c")], config=[("core.ignorecase", "true")]),
    Recipe("core.ignorecase and ignores", [f(b".gitignore", b"*.LOG\n"), u(b"a.log"), u(b"b.c")],
           config=[("core.ignorecase", "true")]),
    # Submodules, links, quoting.
    Recipe("submodule inside an ignored folder", [f(b".gitignore", b"vendor/\n"), f(b"a.c"), u(b"vendor/x.c")],
           submodules=[(b"vendor/lib", Recipe("submodule", [f(b"s.c"), u(b"t.c"),
                                                           f(b".gitattributes", b"*.c eol=lf\n")]))]),
    Recipe("submodule with its own rules",
           [f(b".gitattributes", b"*.c eol=crlf\n"), f(b".gitignore", b"*.tmp\n"), f(b"a.c")],
           submodules=[(b"mod", Recipe("submodule", [f(b".gitignore", b"*.log\n"), f(b"s.c"), u(b"t.tmp"),
                                                    u(b"u.log"), f(b".gitattributes", b"*.c -text\n")]))]),
    Recipe("symlinked .gitignore", [f(b"rules.txt", b"*.c\n"), f(b".gitignore", link=b"rules.txt"), u(b"a.c")]),
    Recipe("symlinked .gitattributes",
           [f(b"attrs.txt", b"* -text\n"), f(b".gitattributes", link=b"attrs.txt"), u(b"a.c")]),
    Recipe("quoted attribute patterns",
           [f(b".gitattributes", b'"my file.txt" eol=lf\n"new\\nline.txt" -text\n"caf\\351.c" text\n'),
            u(b"my file.txt"), u(b"new\nline.txt"), u(b"caf\xe9.c"), u(b"other.txt")]),
    Recipe("the older crlf attribute",
           [f(b".gitattributes", b"*.txt crlf\n*.bin -crlf\n*.sh crlf=input\n"), u(b"a.txt"), u(b"b.bin"),
            u(b"c.sh")]),
    Recipe("macros at the top and below",
           [f(b".gitattributes", b"[attr]lfonly text eol=lf\n*.sh lfonly\n"),
            f(b"a/.gitattributes", b"[attr]raw -text\n*.bin raw\n*.txt -lfonly\n"),
            u(b"x.sh"), u(b"a/y.sh"), u(b"a/z.bin"), u(b"a/w.txt")]),
    # --exclude, as a gitignore pattern from the top of the walk.
    Recipe("--exclude a/**/b", [u(b"a/b"), u(b"a/x/b"), u(b"c.c")], runs=[exclude_run(b"a/**/b")]),
    Recipe("--exclude **/a/b", [u(b"a/b"), u(b"x/a/b"), u(b"x/y/a/b"), u(b"c.c")], runs=[exclude_run(b"**/a/b")]),
    Recipe("--exclude x/**/a*b", [u(b"x/azb"), u(b"x/a/q/b"), u(b"x/y/a-b"), u(b"c.c")],
           runs=[exclude_run(b"x/**/a*b")]),
    Recipe("--exclude anchored, PATH absolute", [u(b"top.c"), u(b"sub/top.c"), u(b"c.c")],
           runs=[Run([b"{top}", b"--exclude=/top.c"], "exclude", excludes=[b"/top.c"], absolute=True),
                 exclude_run(b"/top.c")]),
    # An ignored directory named as PATH.
    Recipe("named ignored directory and an anchored pattern",
           [f(b".gitignore", b"build/\n/gen.c\n"), u(b"build/sub/gen.c"), u(b"build/a.c"), u(b"gen.c")],
           runs=[TOP, named_run(b"build")]),
    Recipe("named ignored directory's own .gitignore",
           [f(b".gitignore", b"vendor/\n*.log\n"), u(b"vendor/.gitignore", b"*.tmp\n"), u(b"vendor/a.tmp"),
            u(b"vendor/b.c"), u(b"vendor/c.log")], runs=[TOP, named_run(b"vendor")]),
    Recipe("named ignored directory by out/", [f(b".gitignore", b"out/\n"), u(b"out/a.c"), u(b"out/s/b.c")],
           runs=[TOP, named_run(b"out")]),
    Recipe("named ignored directory by out/*", [f(b".gitignore", b"out/*\n"), u(b"out/a.c"), u(b"out/s/b.c")],
           runs=[TOP, named_run(b"out")]),
]


# ---------------------------------------------------------------------------
# Running, cutting down, reporting.


def check_recipe(binary, base, recipe, seed=None, only_run=None):
    """The disagreements of every run of the recipe (or of run `only_run`).
    A random recipe gets its runs here, once its repository is made."""
    place = Place(base, recipe)
    try:
        make(place, recipe)
        if recipe.runs is None and seed is None:
            recipe.runs = NAMED_RUNS
        if recipe.runs is None:
            recipe.runs = random_runs(random.Random(f"runs {seed}"), place, recipe)
        found = []
        for index, run_ in enumerate(recipe.runs):
            if only_run is None or index == only_run:
                found.extend((index, *d) for d in compare(binary, place, recipe, run_, recipe.name))
        return found
    finally:
        place.remove()


def smaller(recipe):
    """Recipes with one thing less: a rule line, a file, a source of rules."""
    for index, file in enumerate(recipe.files):
        named = any(file.path in (r.named or []) for r in recipe.runs or [])
        if not named:
            yield dataclasses.replace(recipe, files=recipe.files[:index] + recipe.files[index + 1:])
        lines = file.data.split(b"\n")
        if file.path.rsplit(b"/", 1)[-1] in RULE_NAMES and len(lines) > 2:
            for at in range(len(lines) - 1):
                cut = dataclasses.replace(file, data=b"\n".join(lines[:at] + lines[at + 1:]))
                yield dataclasses.replace(recipe, files=recipe.files[:index] + [cut] + recipe.files[index + 1:])
    for field in ("info_exclude", "info_attributes", "excludes_file", "above"):
        if getattr(recipe, field) is not None:
            yield dataclasses.replace(recipe, **{field: None})
    if recipe.submodules:
        yield dataclasses.replace(recipe, submodules=[])
    for index, (path, sub) in enumerate(recipe.submodules):
        for less in smaller(sub):
            yield dataclasses.replace(recipe, submodules=recipe.submodules[:index] + [(path, less)]
                                      + recipe.submodules[index + 1:])


def cut_down(binary, base, recipe, disagreement, budget=80):
    """The recipe with what does not matter to the disagreement left out,
    one thing at a time, as long as it still shows: (run, kind, path)."""
    run_index, kind, path, _ = disagreement
    tries = 0
    cutting = True
    while cutting and tries < budget:
        cutting = False
        for candidate in smaller(recipe):
            tries += 1
            if tries > budget:
                break
            try:
                found = check_recipe(binary, base, candidate, only_run=run_index)
            except Exception:  # what was cut made the run meaningless
                continue
            if any(d[0] == run_index and d[1] == kind and d[2] == path for d in found):
                recipe = candidate
                cutting = True
                break
    return recipe


def one(binary, base, recipe, seed, cut):
    """A recipe's report: (recipe, disagreements, recipe cut down or None, failure)."""
    try:
        found = check_recipe(binary, base, recipe, seed)
    except Failure as failure:
        return recipe, [], None, str(failure)
    except Exception:
        return recipe, [], None, traceback.format_exc()
    small = cut_down(binary, base, recipe, found[0]) if found and cut else None
    return recipe, found, small, None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--binary", required=True, help="the randveeg-check to try")
    parser.add_argument("--seed", type=int, default=1, help="the first random recipe's seed")
    parser.add_argument("--count", type=int, default=50, help="random recipes (0: the named ones only)")
    parser.add_argument("--jobs", type=int, default=2, help="recipes tried at a time")
    parser.add_argument("--only", help="the named recipes whose name holds this, and no random ones")
    parser.add_argument("--no-named", action="store_true", help="the random recipes only")
    parser.add_argument("--cut", type=int, default=5, help="random recipes cut down at most (each costs some runs)")
    parser.add_argument("--quiet", action="store_true", help="a line per disagreement, no recipes")
    options = parser.parse_args()
    for tool in ("git", "editorconfig"):
        if shutil.which(tool) is None:
            print(f"git_differential: skipped: {tool} is not installed")
            return SKIPPED
    binary = os.path.abspath(options.binary)
    base = tempfile.mkdtemp(prefix="git-differential-")
    base = os.path.realpath(base)
    # Above every work tree, so that no .editorconfig of this machine's
    # speaks: each recipe's own, in its directory, is the outermost read.
    write(os.path.join(base.encode(), b".editorconfig"), b"root = true\n")
    jobs = []
    if not options.no_named:
        for recipe in CRAFTED:
            if options.only and options.only not in recipe.name:
                continue
            if recipe.needs_root and os.geteuid() != 0:
                print(f"named recipe '{recipe.name}': left out: it needs root to chown")
                continue
            jobs.append((recipe, None))
    if not options.only:
        jobs.extend((random_recipe(seed), seed) for seed in range(options.seed, options.seed + options.count))
    kinds = {}
    disagreeing = 0
    failures = 0
    cuts_left = options.cut
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, options.jobs)) as pool:
            futures = []
            for recipe, seed in jobs:
                futures.append(pool.submit(one, binary, base, recipe, seed, seed is not None and cuts_left > 0))
                if seed is not None:
                    cuts_left -= 1
            for future in futures:
                recipe, found, small, failure = future.result()
                if failure:
                    failures += 1
                    print(f"FAILED TO MAKE {recipe.name}: {failure}")
                    continue
                if not found:
                    continue
                disagreeing += 1
                for _, kind, _, _ in found:
                    kinds.setdefault(kind, []).append(recipe.name)
                print(f"=== {recipe.name}: {len(found)} disagreements")
                for _, kind, _, text in found[: 4 if options.quiet else 12]:
                    print(f"[{kind}] {text}")
                if len(found) > 12:
                    print(f"... and {len(found) - 12} more")
                if not options.quiet:
                    print(describe(recipe))
                    if small is not None:
                        print("cut down to what still shows the first:")
                        print(describe(small))
                print()
    finally:
        shutil.rmtree(base, ignore_errors=True)
    print(f"git_differential: {len(jobs)} recipes, {disagreeing} with disagreements, "
          f"{sum(len(v) for v in kinds.values())} disagreements"
          + "".join(f", {kind} {len(names)}" for kind, names in sorted(kinds.items()))
          + (f", {failures} not made" if failures else ""))
    if disagreeing or failures:
        print("git_differential: disagreements found" if disagreeing else "git_differential: failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
