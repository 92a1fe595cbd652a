"""Random recipes from a seed, and the runs each gets."""

import os
import random

from recipes import File, Recipe, Run, git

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


def editorconfig_escaped(name):
    """A name as a section's glob that matches it alone."""
    return b"".join(b"\\" + bytes([c]) if bytes([c]) in b"*?[]{},!\\" else bytes([c]) for c in name)


def editorconfig_section(rng, below):
    path = rng.choice(below)
    parts = path.split(b"/")
    base = parts[-1]
    ext = base.rsplit(b".", 1)[1] if b"." in base[1:] else b""
    forms = [b"*", b"*." + ext if ext else b"*", b"**." + ext if ext else b"**", b"*.{c,h,md}", b"[ab]*",
             b"[!m]*", b"*.{1..2}"]
    # A section's name is one line.
    if b"\n" not in base:
        forms += [b"{" + base + b",none}", b"**/" + base, editorconfig_escaped(base)]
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
        if rng.random() < 0.1:
            lines.append(rng.choice([b"# a comment", b"; a comment", b""]))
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
    if rng.random() < 0.08:
        recipe.outside[b"attributes"] = b"\n".join(attributes_line(rng, paths, True) for _ in range(2)) + b"\n"
        recipe.config.append(("core.attributesFile", "{root}/attributes"))
    if rng.random() < 0.3:
        recipe.above = editorconfig_file(rng, paths)
    # What git does to the line ends of text: in the repository's own
    # configuration, or the user's.
    for key, values in (("core.autocrlf", ["true", "input", "false", "TRUE", "yes", "0"]),
                        ("core.eol", ["lf", "crlf", "native", "CRLF"])):
        if rng.random() < 0.3:
            value = rng.choice(values)
            if rng.random() < 0.3:
                recipe.global_config = (recipe.global_config or b"") + b"[core]\n\t" + key[5:].encode() + b" = " + value.encode() + b"\n"
            else:
                recipe.config.append((key, value))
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
