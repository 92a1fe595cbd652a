// The names to check: PATHs as given, directories walked in sorted order,
// and NUL-separated lists of names.
#pragma once

#include <optional>
#include <string>

#include "linter/file/file_check.h"
#include "linter/ordered_run.h"
#include "linter/walk/git_ignore.h"

class NameWalk {
public:
    NameWalk(const CheckSettings& settings, OrderedRun& run) : settings_(settings), run_(run) {}

    // One PATH: a file is checked, a directory walked. `shownAs` is the
    // name the reports use for it ("" for the implied ".": its entries are
    // then named without a "./"). False once the run stops.
    bool path(const std::string& name, const std::string& shownAs);
    // Every name of a --files0-from list ("-": standard input).
    bool namesFrom(const std::string& listName);

private:
    bool directory(const std::string& openAs, const std::string& shownAs, const GitWorkTree& tree,
                   const std::string& fromTop);
    bool reportFailure(const std::string& name, const Problem& problem);
    // libgit2, set up at the first directory; nullptr when it cannot be loaded.
    const GitCalls* gitCalls(const std::string& directory);

    // Set up at the first directory: libgit2 reads every CA certificate of
    // the system as it starts, about 10 ms, which a list of files never needs.
    std::optional<GitLibrary> git_;
    const CheckSettings& settings_;
    OrderedRun& run_;
};
