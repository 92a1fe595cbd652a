// One file to check, as the walk hands it to the ordered run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unistd.h>

#include "linter/fix/line_set.h"
#include "linter/path_rules.h"

class GitWorkTree;

// The directory a walk was given, open for as long as a file found in it
// waits to be checked.
struct WalkTop {
    explicit WalkTop(int descriptor) : fd(descriptor) { opens.fetch_add(1, std::memory_order_relaxed); }
    ~WalkTop()
    {
        close(fd);
        closes.fetch_add(1, std::memory_order_release);
    }
    WalkTop(const WalkTop&) = delete;
    WalkTop& operator=(const WalkTop&) = delete;
    int fd;
    // Tops made and closed so far: a walk holds few open at a time, and
    // out of descriptors it waits for the next to close.
    inline static std::atomic<std::uint64_t> opens{0};
    inline static std::atomic<std::uint64_t> closes{0};
};

struct FileJob {
    std::string name;  // as opened, and as reported unless shownAs says
    // Named on the command line or in a list of names, not found by a walk.
    bool named = true;
    PathRules rules = {};
    // The name the reports give it, when not `name`: standard input, read
    // into a file of its own, is "(standard input)".
    std::string shownAs = {};
    const std::string& shown() const { return shownAs.empty() ? name : shownAs; }
    // Found by a walk: the name is opened below the walk's top from its
    // first `belowFrom` bytes on, following no link (platform/posix/
    // open_below.h), so that a part of the tree swapped for a link while
    // the walk runs cannot lead outside it. nullptr: opened by name.
    std::shared_ptr<const WalkTop> walkTop = nullptr;
    std::size_t belowFrom = 0;
    // --changed and --cached: the lines judged (and mended); nullptr: all.
    std::shared_ptr<const LineSet> judged = nullptr;
    // --cached: the staged content, in a file of its own that `name` opens,
    // kept open until the job is done.
    std::shared_ptr<const WalkTop> stagedCopy = nullptr;
    // Found by a walk in a git work tree: `rules` are made by the check, on
    // its own thread (askTheAttributes, walk/walk.h), from `sayFirst`, then
    // what the tree's attributes say of `attributesPath` (from its top),
    // then `sayLast`. Asked of libgit2, one file's attributes cost a dozen
    // system calls, more than all else the walk does for it.
    std::shared_ptr<const GitWorkTree> attributesFrom = nullptr;
    std::string attributesPath = {};
    RuleSay sayFirst = {};
    RuleSay sayLast = {};
};
