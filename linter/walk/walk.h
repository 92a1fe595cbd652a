// The names to check: PATHs as given, directories walked in sorted order,
// and NUL-separated lists of names.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "linter/descriptor_wait.h"
#include "linter/file/file_check.h"
#include "linter/ordered_run.h"
#include "linter/walk/git_ignore.h"

class NameWalk {
public:
    // Out of descriptors, a directory waits for one that a check gives
    // back in `descriptors` (nullptr: it fails at once).
    NameWalk(const CheckSettings& settings, OrderedRun& run, DescriptorWait* descriptors = nullptr)
        : settings_(settings), run_(run), descriptors_(descriptors)
    {
    }

    // One PATH: a file is checked, a directory walked. `shownAs` is the
    // name the reports use for it ("" for the implied ".": its entries are
    // then named without a "./"). False once the run stops.
    bool path(const std::string& name, const std::string& shownAs);
    // Every name of a --files0-from list ("-": standard input).
    bool namesFrom(const std::string& listName);

private:
    struct Level;
    // The directory named `name`, and everything below it.
    bool walkTree(const std::string& name, const std::string& shownAs, const GitWorkTree& outer);
    // Lists the directory `shown` (`fromTop` below the walk's top) onto
    // `levels`; false once the run stops.
    bool enter(std::deque<Level>& levels, const WalkTop& top, const std::string& shown, const std::string& fromTop,
               const GitWorkTree& outer, const std::string& base);
    bool reportFailure(const std::string& name, const Problem& problem);
    // libgit2, set up at the first directory; nullptr when it cannot be loaded.
    const GitCalls* gitCalls(const std::string& directory);

    // Set up at the first directory: libgit2 reads every CA certificate of
    // the system as it starts, about 10 ms, which a list of files never needs.
    std::optional<GitLibrary> git_;
    const CheckSettings& settings_;
    OrderedRun& run_;
    DescriptorWait* descriptors_;
};
