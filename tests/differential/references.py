"""What the references say: the files git lists, their attributes, what
the editorconfig program says of them, and the rules that makes."""

import os
import shutil
import stat

from recipes import Failure, git, literally, run, shown, write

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


def from_attributes(values, line_ends=None):
    """What git's attributes say of the rules, as git applies them on
    checkout: check-attr's values set, unset, a value, or the word for
    none of these; the line end is git's own doing (checkout_line_ends),
    where it does anything."""
    say = {}
    text = values.get(b"text")
    if text not in (b"set", b"unset", b"auto", b"input"):
        # The older name of text, when text itself says nothing git knows.
        text = values.get(b"crlf")
    if text == b"unset":
        # No conversion at all: eol says nothing.
        return {"contents": "binary"}
    # eol makes a path text, but under text=auto, where the contents decide.
    if text in (b"set", b"input") or (values.get(b"eol") in (b"crlf", b"lf") and text != b"auto"):
        say["contents"] = "text"
    if line_ends is not None:
        say["line_ends"] = line_ends
    return say


# A text in the index and in the work tree, as git would store and check
# it out: what git does to it on the way tells the line end it means.
LF_TEXT = b"a\nb\n"
CRLF_TEXT = b"a\r\nb\r\n"


def checkout_line_ends(env, files):
    """The line end git means for each file, by what it does to a text on
    the way, in the repository that holds it: "crlf" where a checkout
    writes an LF text with CR LF (git cat-file --filters --path), "lf" where git
    stores a CR LF text as LF (git hash-object --path), else None (git
    leaves the line ends as they are). "?" where that does not tell: git's
    own choice rests on what the index holds now (text=auto, and
    autocrlf, leave a file whose staged copy has a CR as it is), or a
    .gitattributes is in the index alone."""
    said = {}
    by_repository = {}
    for shown_path, repository, path in files:
        by_repository.setdefault(repository, []).append((shown_path, path))
    for repository, paths in by_repository.items():
        lf_blob = git(repository, env, "hash-object", "-w", "--no-filters", "--stdin", stdin=LF_TEXT).stdout.strip()
        # One path at a time: git 2.39's --batch --filters gives each
        # converted content under the size of the blob as stored.
        checked_out = [git(repository, env, "cat-file", "--filters", "--path=" + os.fsdecode(p), lf_blob).stdout
                       for _, p in paths]
        eols = git(repository, env, "ls-files", "--eol", "-z", "--", *literally([p for _, p in paths])).stdout
        index_cr = set()
        for entry in eols.split(b"\0"):
            if b"\t" in entry:
                info, path = entry.split(b"\t", 1)
                if info.startswith((b"i/crlf", b"i/mixed")):
                    index_cr.add(path)
        # Both read the attributes of the work tree alone: where a
        # .gitattributes is only in the index, check-attr (and a checkout)
        # read it there.
        deleted = git(repository, env, "ls-files", "--deleted", "-z").stdout.split(b"\0")
        unseen = any(d == b".gitattributes" or d.endswith(b"/.gitattributes") for d in deleted)
        for (shown_path, path), written in zip(paths, checked_out):
            if written == CRLF_TEXT:
                said[shown_path] = "crlf"
                continue
            stored = git(repository, env, "-c", "core.safecrlf=false", "hash-object", "--path=" + os.fsdecode(path),
                         "--stdin", stdin=CRLF_TEXT).stdout.strip()
            if stored == lf_blob:
                said[shown_path] = "lf"
            else:
                said[shown_path] = "?" if path in index_cr or unseen else None
    return said


def from_editorconfig(properties):
    say = {}
    if properties.get(b"end_of_line") in (b"crlf", b"lf", b"cr"):
        say["line_ends"] = properties[b"end_of_line"].decode()
    for key, rule in ((b"trim_trailing_whitespace", "trailing_blanks"), (b"insert_final_newline", "final_line_end")):
        if properties.get(key) in (b"true", b"false"):
            say[rule] = properties[key] == b"true"
    return say


DEFAULTS = {"line_ends": "any", "trailing_blanks": True, "final_line_end": False, "contents": "detect"}


def rules_from(*sources):
    rules = dict(DEFAULTS)
    for say in reversed(sources):
        rules.update(say)
    return rules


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
