#!/usr/bin/env python3
"""randveeg-check's file set and each file's rules against git and EditorConfig.

Builds repositories (named recipes first, then random ones from a seed),
runs `randveeg-check --show-rules --format=json` on them and compares what
it shows with what the references say:

  the files   `git ls-files -z --cached --others --exclude-standard`, into
              every populated submodule; symbolic links, gitlinks and
              tracked files missing from the work tree left out. Of a
              subdirectory named as PATH, the same below it; of an ignored
              directory named, its tracked files and those that neither
              an ignore file inside it nor a pattern without a slash from
              above ignores (git asked in a copy of it); of files named,
              each; under --exclude, less what `git check-ignore` matches
              with the patterns as the only ignore file;
  the rules   first the command line, then git (`git check-attr`:
              binary, -text and -crlf: binary, whatever eol says; text,
              crlf, crlf=input and eol but under text=auto: text; the line
              end what git itself does to a text under the
              repository's core.autocrlf and core.eol: CR LF where a
              checkout (`git cat-file --filters`) writes an LF text with
              CR LF, LF where git stores (`git hash-object --path`) a
              CR LF text as LF), then what Debian's `editorconfig` program
              (libeditorconfig) says for the file's absolute path
              (end_of_line, trim_trailing_whitespace, insert_final_newline),
              then the defaults (any, trailing blanks count, no final
              line end asked, contents detected).

Each disagreement is printed with the seed, the recipe (every rule file's
contents) and both answers, the random ones cut down to the rule lines
that still show it. Exit status: 0 when all agree, 1 on any disagreement,
77 when git or editorconfig is missing (the test is then skipped).

  git_differential.py --binary build/test/bin/randveeg-check --seed 1 --count 200
  git_differential.py --binary ... --only "negation" --count 0    (named recipes)
  git_differential.py --binary ... --no-named --seed 17 --count 1 (one random one)
"""

import argparse
import base64
import concurrent.futures
import dataclasses
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import traceback

# The test runs from the source tree, which it leaves as it was.
sys.dont_write_bytecode = True

from named_recipes import CRAFTED, NAMED_RUNS
from random_recipes import random_recipe, random_runs
from recipes import RULE_NAMES, Failure, Place, describe, git, make, shown, write
from references import (DEFAULTS, checkout_line_ends, editorconfig_properties, excluded, from_attributes,
                        from_editorconfig, git_attributes, git_listing, ignored_directory_listing, rules_from)

SKIPPED = 77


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
        try:
            record = json.loads(line)
        except ValueError:
            errors.append(f"a line that is no JSON: {shown(line)}")
            continue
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


def ignored_as_a_whole(place, directory):
    """Whether git ignores the directory, or any name that stands in it:
    check-ignore judges a path by the directories it lies in too."""
    inside = directory.rstrip(b"/") + b"/\x01"
    return git(place.top, place.env, "check-ignore", "--", directory.rstrip(b"/") + b"/", inside,
               check=False).returncode == 0


def expected_files(place, recipe, run_):
    if run_.kind in ("top", "exclude"):
        files, refusal = git_listing(place.top, place.env, [])
        if files is not None and run_.excludes:
            out = excluded(place, run_.excludes, [f[0] for f in files])
            files = [f for f in files if f[0] not in out]
        return files, refusal
    if run_.kind == "directory":
        # A directory named that git ignores as a whole, itself or by a
        # directory it lies in, is a named ignored directory, however the
        # recipe came to name it.
        if ignored_as_a_whole(place, run_.named[0]):
            return ignored_directory_listing(place, recipe, run_.named[0])
        return git_listing(place.top, place.env, run_.named)
    if run_.kind == "ignored-directory":
        return ignored_directory_listing(place, recipe, run_.named[0])
    # Named files: each is checked, whatever ignores it, a link for the file it leads to.
    return [(name, place.top, name) for name in run_.named if os.path.isfile(os.path.join(place.top, name))], None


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
    line_ends = checkout_line_ends(place.env, common)
    absolute = {f[0]: os.path.join(os.path.realpath(place.top), f[0]) for f in common}
    properties = editorconfig_properties(place.env, list(absolute.values()))
    for shown_path, _, _ in common:
        values = attributes.get(shown_path, {})
        props = properties.get(absolute[shown_path], {})
        git_says = line_ends.get(shown_path)
        want = rules_from(run_.command_line or {}, from_attributes(values, git_says), from_editorconfig(props))
        have = got[shown_path]
        fields = ["contents"] if want["contents"] == "binary" else list(DEFAULTS)
        if git_says == "?" and "line_ends" not in (run_.command_line or {}):
            fields = [f for f in fields if f != "line_ends"]
        if b"\n" in absolute[shown_path]:
            # The reference matches its globs with regular expressions whose
            # "." takes no line feed: for a path that holds one it says
            # nothing where a section matches. Only what git says is compared.
            fields = [f for f in fields if f == "contents" or f in from_attributes(values)]
        for field in fields:
            if want[field] != have[field]:
                said = " ".join(f"{k.decode()}={v.decode()}" for k, v in values.items())
                said += f"; git's checkout: {git_says or 'leaves the line ends'}"
                ec = " ".join(f"{k.decode()}={v.decode()}" for k, v in props.items()) or "(nothing)"
                found.append((field, shown_path,
                              f"{head}\n  {shown(shown_path)}: {field}: git and editorconfig say {want[field]!r}, "
                              f"randveeg-check {have[field]!r}\n    check-attr: {said}\n    editorconfig: {ec}"))
    return found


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
    for index in range(len(recipe.config)):
        yield dataclasses.replace(recipe, config=recipe.config[:index] + recipe.config[index + 1:])
    for path in recipe.outside:
        yield dataclasses.replace(recipe, outside={p: c for p, c in recipe.outside.items() if p != path})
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
