// The names to check: PATHs as given, directories walked in sorted order,
// NUL-separated lists of names, and standard input; each file with the
// rules its path asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "linter/file/file_check.h"
#include "linter/ordered_run.h"
#include "linter/path_rules.h"
#include "linter/walk/editor_config.h"
#include "linter/walk/excludes.h"
#include "linter/walk/git_ignore.h"

struct WalkSettings {
    RuleSay commandLine;                   // says over every file's own rules
    std::vector<std::string> excludes;     // --exclude
    std::optional<std::string> stdinPath;  // whose rules standard input takes
};

class NameWalk {
public:
    NameWalk(const CheckSettings& settings, const WalkSettings& walk, OrderedRun& run);

    // One PATH: a file is checked, a directory walked, "-" is standard
    // input. `shownAs` is the name the reports use for it ("" for the
    // implied ".": its entries are then named without a "./"). A file or
    // directory named is checked even where git ignores it; `listed`: the
    // name comes from a list, which --exclude thins out. False once the
    // run stops.
    bool path(const std::string& name, const std::string& shownAs, bool listed = false);
    // Every name of a --files0-from list ("-": standard input).
    bool namesFrom(const std::string& listName);

private:
    // A directory as a walk enters it.
    struct Place {
        std::string openAs;
        std::string shownAs;
        std::string absolute;  // without a final "/" but for "/"
        const GitWorkTree* tree;
        std::string fromTop;  // "" or "a/b/"
        // Inside a named directory that git ignores as a whole: an entry is
        // left out only when git ignores its name on its own, asked as if it
        // stood here (from the top), where nothing above ignores it.
        std::optional<std::string> askAt;
    };

    bool directory(const Place& place, std::uint64_t* added);
    bool namedFile(const std::string& name);
    bool standardInput();
    bool add(FileJob job, std::uint64_t* added = nullptr);
    bool reportFailure(const std::string& name, const Problem& problem);
    // libgit2, set up when first needed; nullptr when it cannot be loaded.
    const GitCalls* gitCalls(const std::string& directory);
    // The work tree a directory (absolute) lies in, or nullptr; one opened
    // for each, kept for the next name in it.
    const GitWorkTree* treeAround(const std::string& directory);
    PathRules rulesOf(const GitWorkTree* tree, const std::string& fromTop, const std::string& directory,
                      const std::string& name);
    // The rules of a path that may not exist (--stdin-path).
    PathRules rulesOfPath(const std::string& path);

    // Set up when first needed: libgit2 reads every CA certificate of the
    // system as it starts, about 10 ms, which names outside any work tree
    // never need.
    std::optional<GitLibrary> git_;
    const CheckSettings& settings_;
    const WalkSettings& walk_;
    Excludes excludes_;
    OrderedRun& run_;
    EditorConfig editorConfig_;
    std::vector<std::unique_ptr<GitWorkTree>> trees_;
    std::unordered_map<std::string, const GitWorkTree*> treeOf_;  // by directory; nullptr: none
};
