// The names to check: PATHs as given, directories walked in sorted order,
// NUL-separated lists of names, and standard input; each file with the
// rules its path asks for.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "linter/descriptor_wait.h"
#include "linter/file/file_check.h"
#include "linter/file_job.h"
#include "linter/ordered_run.h"
#include "linter/path_rules.h"
#include "linter/walk/changed_files.h"
#include "linter/walk/editor_config.h"
#include "linter/walk/excludes.h"
#include "linter/walk/git_ignore.h"

struct WalkSettings {
    RuleSay commandLine;                   // says over every file's own rules
    std::vector<std::string> excludes;     // --exclude
    std::optional<std::string> stdinPath;  // whose rules standard input takes
    // The checks ask a walked file's attributes (askTheAttributes), on
    // every core; false: the walk asks them, a second thread beside a
    // single check.
    bool attributesByChecks = false;
};

// The rules of a file whose attributes the walk left to its check.
void askTheAttributes(FileJob& job);

class NameWalk {
public:
    // Out of descriptors, a directory waits for one that a check gives
    // back in `descriptors` (nullptr: it fails at once).
    NameWalk(const CheckSettings& settings, const WalkSettings& walk, OrderedRun& run,
             DescriptorWait* descriptors = nullptr);

    // One PATH: a file is checked, a directory walked, "-" is standard
    // input. `shownAs` is the name the reports use for it ("" for the
    // implied ".": its entries are then named without a "./"). A file or
    // directory named is checked even where git ignores it; `listed`: the
    // name comes from a list, which --exclude thins out. False once the
    // run stops.
    bool path(const std::string& name, const std::string& shownAs, bool listed = false);
    // Every name of a --files0-from list ("-": standard input).
    bool namesFrom(const std::string& listName);
    // --changed and --cached: the files of `changes` that lie in one of the
    // PATHs (none: the current directory), named as below the PATH that
    // holds them, each with its changed lines to judge. As for a list of
    // names, --exclude thins them out.
    bool changedFiles(const Changes& changes, const std::vector<std::string>& paths);

private:
    // A directory as a walk enters it.
    struct Place {
        std::string openAs;
        std::string shownAs;
        std::string absolute;  // without a final "/" but for "/"
        std::shared_ptr<const GitWorkTree> tree;
        std::string fromTop;  // "" or "a/b/"
        // Inside a named directory that git ignores as a whole: an entry is
        // left out only when git ignores its name on its own, asked as if it
        // stood here (from the top), where nothing above ignores it.
        std::optional<std::string> askAt;
    };
    struct Level;

    // The directory `place`, and everything below it, each file counted in
    // `added`. The directory is opened by name (a link is followed there),
    // everything below it from that descriptor, following no link.
    bool directory(const Place& place, std::uint64_t* added);
    // Lists the directory `place` (`belowTop` below the walk's top: "" or
    // "a/b/") onto `levels`; false once the run stops.
    bool enter(std::deque<Level>& levels, const WalkTop& top, const Place& place, const std::string& belowTop);
    bool namedFile(const std::string& name);
    // A regular file named, with its path's rules.
    FileJob namedJob(const std::string& name);
    bool changedFile(const ChangedFile& file, const std::string& shownAs);
    bool standardInput();
    bool add(FileJob job, std::uint64_t* added = nullptr);
    bool reportFailure(const std::string& name, const Problem& problem);
    bool reportRefusal(const GitRefusal& refused);
    // libgit2, set up when first needed; nullptr when it cannot be loaded.
    const GitCalls* gitCalls(const std::string& directory);
    // The work tree a directory (absolute) lies in, or nullptr; one opened
    // for each, kept for the next name in it. nullptr too where a .git on
    // the way is one git refuses: then `refused` is set, when given.
    std::shared_ptr<const GitWorkTree> treeAround(const std::string& directory,
                                                  std::optional<GitRefusal>* refused = nullptr);
    // The same for the directory of a file named (or standard input's
    // path): a .git that git refuses is said once, and the file is checked
    // without that tree's rules.
    std::shared_ptr<const GitWorkTree> treeOfFile(const std::string& directory);
    PathRules rulesOf(const GitWorkTree* tree, const std::string& fromTop, const std::string& directory,
                      const std::string& name);
    // The rules of a walked file, but for what the tree's attributes say:
    // its check asks them (askTheAttributes).
    void deferRules(FileJob& job, const Place& at, const std::string& name);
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
    DescriptorWait* descriptors_;
    EditorConfig editorConfig_;
    // Shared with the files found in them, whose checks ask their attributes.
    std::vector<std::shared_ptr<const GitWorkTree>> trees_;
    // By directory; tree nullptr: none. A .git on the way that git refuses
    // is kept beside it, for each name that leads there to say.
    struct TreeAround {
        std::shared_ptr<const GitWorkTree> tree;
        std::optional<GitRefusal> refused;
    };
    std::unordered_map<std::string, TreeAround> treeOf_;
    std::unordered_set<std::string> refusalsTold_;  // by the .git's path
};
