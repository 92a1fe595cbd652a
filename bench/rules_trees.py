"""The trees shaped like real repositories, for bench/tree.py: the generated
tree with the rule files a project has and files git does not track.

A tree without them flatters every figure: each rule file is a question the
walk must answer for the files below it. So beside the plain trees:

- a root .editorconfig of several sections and a root .gitattributes with
  `* text eol=crlf` and a few more rules;
- in one directory of twenty, a nested .gitignore that ignores files that
  are there (`*.tmp`, a `generated/` folder) and a nested .editorconfig;
- untracked files, a tenth as many as the tracked ones;
- the tree of small folders: five files a folder.

None of the rules changes a finding: every file is CR LF text that ends in
a line end, so the peers (rg, grep) that know no rules report the same lines.
The ignored files are clean, so that grep, which ignores nothing, agrees too.
"""

from __future__ import annotations

import os
import random
from pathlib import Path

# CR LF: the rule files are files of the tree too, and checked as such.
ROOT_EDITORCONFIG = b"".join(line + b"\r\n" for line in (
    b"# Editor settings of the whole project",
    b"root = true",
    b"",
    b"[*]",
    b"end_of_line = crlf",
    b"charset = utf-8",
    b"trim_trailing_whitespace = true",
    b"insert_final_newline = true",
    b"",
    b"[*.{c,h,cpp,hpp}]",
    b"indent_style = space",
    b"indent_size = 4",
    b"",
    b"[{Makefile,*.cmake,CMakeLists}]",
    b"indent_style = tab",
    b"",
    b"[*.{py,rs,go}]",
    b"indent_size = 4",
    b"max_line_length = 100",
    b"",
    b"[*.md]",
    b"indent_size = 2",
    b"",
    b"[**/a/**.txt]",
    b"indent_size = 8",
))

ROOT_GITATTRIBUTES = b"".join(line + b"\r\n" for line in (
    b"* text eol=crlf",
    b"*.png binary",
    b"*.jpg binary",
    b"*.pdf -text",
    b"*.c diff=cpp",
    b"*.h diff=cpp",
    b"*.md linguist-documentation",
))

NESTED_GITIGNORE = b"*.tmp\r\n/generated/\r\n!keep.tmp\r\n"
NESTED_EDITORCONFIG = b"[*.txt]\r\nindent_size = 3\r\n\r\n[*.{c,h}]\r\nindent_size = 8\r\n"
CLEAN = b"a clean line\r\nand another\r\n"

NESTED_SHARE = 0.05     # directories with their own .gitignore and .editorconfig
UNTRACKED_SHARE = 0.1   # untracked files, as a share of the tracked ones


def before_commit(root: Path, directories: list[tuple[str, ...]], seed: int) -> list[str]:
    """Writes the rule files and the ignored files: what git tracks of them
    is added with the tree. Returns the rule files' names, which are checked."""
    rng = random.Random(f"rules {seed}")
    (root / ".editorconfig").write_bytes(ROOT_EDITORCONFIG)
    (root / ".gitattributes").write_bytes(ROOT_GITATTRIBUTES)
    written = [".editorconfig", ".gitattributes"]
    for directory in directories[1:]:
        if rng.random() >= NESTED_SHARE:
            continue
        place = root.joinpath(*directory)
        prefix = "/".join(directory) + "/"
        (place / ".gitignore").write_bytes(NESTED_GITIGNORE)
        (place / ".editorconfig").write_bytes(NESTED_EDITORCONFIG)
        (place / "scratch.tmp").write_bytes(CLEAN)     # ignored
        (place / "keep.tmp").write_bytes(CLEAN)        # taken back by "!"
        (place / "generated").mkdir(exist_ok=True)
        (place / "generated" / "out.c").write_bytes(CLEAN)   # ignored with its folder
        written += [prefix + ".editorconfig", prefix + ".gitignore", prefix + "keep.tmp"]
    return written


def after_commit(root: Path, placed: list[tuple[tuple[str, ...], str]], seed: int) -> list[str]:
    """Writes the untracked files beside tracked ones; returns their names."""
    rng = random.Random(f"untracked {seed}")
    names = []
    for directory, name in rng.sample(placed, round(len(placed) * UNTRACKED_SHARE)):
        stem, dot, extension = name.rpartition(".")
        new = f"{stem}.new.{extension}" if dot else f"{name}.new"
        path = root.joinpath(*directory, new)
        if path.exists():
            continue
        path.write_bytes(CLEAN)
        names.append("/".join(directory + (new,)))
    return names


def ignored(name: str) -> bool:
    """What the nested .gitignore files leave out of a walk."""
    parts = name.split("/")
    return (parts[-1].endswith(".tmp") and parts[-1] != "keep.tmp") or "generated" in parts[:-1]


def walked(files: list[str]) -> list[str]:
    return [f for f in files if not ignored(f)]


def quiet_env() -> dict[str, str]:
    """git's automatic maintenance off: gc ran pack-objects at 100 to 400 %
    CPU in the middle of a timed round."""
    return dict(os.environ, GIT_CONFIG_COUNT="2", GIT_CONFIG_KEY_0="gc.auto", GIT_CONFIG_VALUE_0="0",
                GIT_CONFIG_KEY_1="maintenance.auto", GIT_CONFIG_VALUE_1="false")
