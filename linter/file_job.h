// One file to check, as the walk hands it to the ordered run.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "linter/file/blank_tail.h"
#include "linter/fix/line_set.h"
#include "linter/rules/path_rules.h"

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
    // Its rules, or, until its check settles them, how they come.
    FileRules rules = {};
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
    // --changed and --cached: the lines the change removed, by place.
    std::shared_ptr<const std::vector<RemovedLines>> removed = nullptr;
    // --cached: the staged content, in a file of its own that `name` opens,
    // kept open until the job is done.
    std::shared_ptr<const WalkTop> stagedCopy = nullptr;
    // Listed by git: a file it tracks may be missing from the work tree,
    // or be a link or a directory there now, and is then passed over.
    bool listedByGit = false;
};
