// --changed and --cached: the files a change touched, asked of libgit2's
// diff, each with the lines that the change added or changed, numbered as
// in the new side; for --cached also the staged content itself.
//
// As for git diff, renames are found (git's own rename detection, also
// between a deleted file and a new one the work tree holds untracked), so
// that a file moved and edited has only its edited lines judged. A file
// the old side lacks has every line new. Under --changed the work tree's
// untracked files (not what git ignores) count as new files too: they are
// what a commit of the work tree would add. Deleted files, submodules and
// what is no regular file are not looked at.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linter/fix/line_set.h"
#include "linter/walk/git_library.h"

struct ChangedFile {
    std::string fromTop;  // the path from the work tree's top
    std::shared_ptr<const LineSet> lines;
    // --cached: the blob the index holds for it.
    std::shared_ptr<const std::string> staged;
};

struct Changes {
    std::string top;  // the work tree's top, absolute, with a final "/"
    std::vector<ChangedFile> files;  // in git's order, by path
};

// What to compare: the work tree (and the index, as git diff REV does)
// against `revision`, or with `cached` the index against HEAD.
struct ChangeQuestion {
    std::string revision = "HEAD";
    bool cached = false;
};

// The changes in the work tree around `directory`; nothing, with why in
// `failure`, when it is in none or the revision names no commit or tree.
std::optional<Changes> changesAround(const GitCalls& git, const std::string& directory,
                                     const ChangeQuestion& question, std::string* failure);
