// --changed and --cached: the files a change touched and, in each, the
// lines it added or changed, numbered as in the new side: what git diff
// itself says, under the user's environment and diff configuration (its
// rename detection, its diff algorithm, its clean filters, a hook's
// GIT_INDEX_FILE). For --cached also the staged content, as git will
// check it out (its eol, text, core.autocrlf and filters): what is judged
// is what the commit means.
//
// --changed is `git diff REV`: the work tree against REV, every file the
// index knows, also one in a merge conflict; the work tree's untracked
// files (not what git ignores) count as wholly new, as what a commit of
// the work tree would add. --cached is `git diff --cached`: the index
// against HEAD, each file's content as the index holds it, checked out. Deleted files,
// submodules and what is no regular file are not looked at.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "linter/file/blank_tail.h"
#include "linter/fix/line_set.h"

struct ChangedFile {
    std::string fromTop; // the path from the work tree's top
    std::shared_ptr<const LineSet> lines;
    // --cached: the content the index holds for it, as checked out.
    std::shared_ptr<const std::string> staged;
    // The lines the change removed, by place; nullptr: a new file.
    std::shared_ptr<const std::vector<RemovedLines>> removed;
};

struct Changes {
    std::string top;                // the work tree's top, absolute, with a final "/"
    std::vector<ChangedFile> files; // by path, bytewise
};

// What to compare: the work tree against `revision`, or with `cached` the
// index against HEAD.
struct ChangeQuestion {
    std::string revision = "HEAD";
    bool cached = false;
};

// The changes in the work tree around `directory` ("": the current one);
// nothing, with why in `failure` (git's own words where git said it), when
// git cannot be run, it is in no work tree, or the revision names nothing.
std::optional<Changes> changesAround(const std::string& directory, const ChangeQuestion& question,
                                     std::string* failure);
