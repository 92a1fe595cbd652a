"""A real project's tree for bench/tree.py: the Linux kernel's sources of
Debian's package linux-source-6.1, unpacked and committed into a git work
tree as they come (LF), and a copy with every text file converted to CR LF,
committed alike. Both are kept between runs under $BENCH_DIR, with a stamp of
the tarball and of this file's converter beside them; a changed tarball or
converter makes them again.

The package is optional: without its tarball the script measures the
generated trees only and says so. To make the trees by hand:

    apt-get install --no-install-recommends linux-source-6.1
    mkdir real-lf && tar -xJf /usr/src/linux-source-6.1.tar.xz -C real-lf --strip-components=1
    (in real-lf/.gitignore first delete Debian's lines "/*" and "!/debian/", which
    ignore all of the kernel, and add the kernel's own exceptions, "!.gitignore" and
    the other dot-files of KERNEL_EXCEPTIONS)
    git -C real-lf init -q && git -C real-lf add -A && git -C real-lf commit -q -m tree
    (the CR LF copy: the same, then each text file's lone LF made CR LF)

Only standard library, like the scripts."""

from __future__ import annotations

import hashlib
import inspect
import os
import re
import shutil
import subprocess
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

from benchlib import Abort, note, run_quietly

TARBALL = Path("/usr/src/linux-source-6.1.tar.xz")

# A lone LF, not one that a CR already stands before.
LONE_LF = re.compile(rb"(?<!\r)\n")


def to_crlf(path: Path) -> bool:
    """Makes every lone LF of a text file CR LF and keeps the file's times;
    a file with a NUL byte is binary (git's rule) and stays as it is."""
    data = path.read_bytes()
    if b"\0" in data or b"\n" not in data:
        return False
    converted = LONE_LF.sub(b"\r\n", data)
    if converted == data:
        return False
    times = path.stat()
    path.write_bytes(converted)
    os.utime(path, ns=(times.st_atime_ns, times.st_mtime_ns))
    return True


def git_env() -> dict[str, str]:
    return dict(os.environ, GIT_AUTHOR_DATE="2024-01-01T00:00:00Z", GIT_COMMITTER_DATE="2024-01-01T00:00:00Z",
                GIT_AUTHOR_NAME="bench", GIT_AUTHOR_EMAIL="bench@localhost", GIT_COMMITTER_NAME="bench",
                GIT_COMMITTER_EMAIL="bench@localhost", GIT_CONFIG_NOSYSTEM="1")


def commit_all(root: Path) -> None:
    """One commit of everything that the tree's own .gitignore files leave;
    the files' times a day before the index, so that no entry is racily clean
    and git compares no file's content to decide."""
    stamp = time.time() - 86400
    for directory, _, names in os.walk(root):
        for name in names:
            os.utime(os.path.join(directory, name), (stamp, stamp), follow_symlinks=False)
    env = git_env()
    git = ["git", "-C", str(root), "-c", "core.autocrlf=false", "-c", "init.defaultBranch=main"]
    run_quietly("git init", git + ["init", "-q"], env=env)
    # No automatic gc or maintenance in the tree, in the timed runs either.
    run_quietly("git config", git + ["config", "gc.auto", "0"], env=env)
    run_quietly("git config", git + ["config", "maintenance.auto", "false"], env=env)
    run_quietly("git add", git + ["add", "-A"], env=env)
    run_quietly("git commit", git + ["commit", "-q", "-m", "tree"], env=env)
    run_quietly("git update-index", git + ["update-index", "-q", "--refresh"], env=env)


# Debian's package ends the top .gitignore with "/*" and "!/debian/", which
# ignores everything of the kernel itself (its own repository holds only
# debian/): those two lines go. It also leaves out the kernel's exceptions to
# its rule ".*", so that every .gitignore would be ignored itself: they come
# back, the dot-files that the kernel's repository holds.
DEBIAN_IGNORES = (b"/*", b"!/debian/")
KERNEL_EXCEPTIONS = (b"!.clang-format", b"!.cocciconfig", b"!.get_maintainer.ignore", b"!.gitattributes",
                     b"!.gitignore", b"!.mailmap", b"!.rustfmt.toml")


def unpack(tarball: Path, root: Path) -> None:
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    run_quietly(f"unpacking {tarball}", ["tar", "-xJf", str(tarball), "-C", str(root), "--strip-components=1"])
    ignore = root / ".gitignore"
    if ignore.exists():
        kept = [line for line in ignore.read_bytes().rstrip(b"\n").split(b"\n") if line not in DEBIAN_IGNORES]
        kept += [line for line in KERNEL_EXCEPTIONS if line not in kept]
        ignore.write_bytes(b"\n".join(kept) + b"\n")


def stamp_of(tarball: Path) -> str:
    info = tarball.stat()
    source = "".join(inspect.getsource(f) for f in (to_crlf, commit_all, unpack))
    source += repr((LONE_LF.pattern, DEBIAN_IGNORES, KERNEL_EXCEPTIONS))
    return f"{tarball.name} {info.st_size} {info.st_mtime_ns} {hashlib.sha256(source.encode()).hexdigest()[:12]}"


def make_real_trees(base: Path, tarball: Path = TARBALL) -> tuple[Path, Path] | None:
    """The LF and the CR LF work trees, made or reused; None without the tarball."""
    if not tarball.is_file():
        return None
    lf, crlf, stamp_file = base / "real-lf", base / "real-crlf", base / "real.stamp"
    stamp = stamp_of(tarball)
    if stamp_file.exists() and stamp_file.read_text() == stamp and (lf / ".git").is_dir() and (crlf / ".git").is_dir():
        note(f"reusing the real trees {lf} and {crlf}")
        return lf, crlf
    stamp_file.unlink(missing_ok=True)
    if shutil.disk_usage(base if base.exists() else base.parent).free < 8 * 1024 ** 3:
        raise Abort(f"8 GiB needed in {base} for the real trees, too little free (set BENCH_DIR)")
    for root in (lf, crlf):
        note(f"unpacking {tarball.name} into {root}")
        unpack(tarball, root)
    note(f"converting the text files of {crlf} to CR LF")
    names = [Path(d) / n for d, _, ns in os.walk(crlf) for n in ns if not os.path.islink(os.path.join(d, n))]
    with ThreadPoolExecutor(max_workers=4) as pool:
        converted = sum(pool.map(to_crlf, names, chunksize=256))
    note(f"{converted} of {len(names)} files converted; committing both trees")
    for root in (lf, crlf):
        commit_all(root)
    stamp_file.write_text(stamp)
    return lf, crlf


def tracked_names(root: Path) -> bytes:
    """`git ls-files -z`: the names given to --files0-from, relative to root."""
    done = subprocess.run(["git", "-C", str(root), "ls-files", "-z"], stdout=subprocess.PIPE, check=False)
    if done.returncode != 0:
        raise Abort(f"git ls-files in {root} failed")
    return done.stdout


if __name__ == "__main__":
    from benchlib import bench_root
    print(make_real_trees(bench_root()))
