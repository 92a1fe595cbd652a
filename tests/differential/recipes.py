"""The differential test's repositories: what one holds (a recipe), and
its making, in a directory of its own with its own home."""

import dataclasses
import os
import shutil
import subprocess
import tempfile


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
    for path, contents in recipe.outside.items():
        lines.append(f"  {{root}}/{shown(path)}: {shown(contents)}")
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
        # A sanitizer build's settings (its suppressions) reach the program.
        self.env.update({key: value for key, value in os.environ.items() if key.endswith("SAN_OPTIONS")})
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
