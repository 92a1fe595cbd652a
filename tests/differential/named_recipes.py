"""Named recipes: cases where libgit2 and the walk were seen to differ
from git, each a small repository of its own, tried before the random ones."""

from recipes import File, Recipe, Run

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
