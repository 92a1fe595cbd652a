// The names to check: PATHs as given, directories walked in sorted order,
// NUL-separated lists of names, and standard input; each file with the
// rules its path asks for.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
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
#include "linter/rules/editor_config.h"
#include "linter/rules/excludes.h"
#include "linter/rules/git_changes.h"
#include "linter/walk/directories_ahead.h"
#include "linter/walk/git_ignore.h"

struct WalkSettings {
    RuleSay commandLine;                   // says over every file's own rules
    std::vector<std::string> excludes;     // --exclude
    std::optional<std::string> stdinPath;  // whose rules standard input takes
    // The checks ask a walked file's attributes (askTheAttributes), on
    // every core; false: the walk asks them, a second thread beside a
    // single check.
    bool attributesByChecks = false;
    // Threads that list and judge directories ahead of the walk; none: the
    // walk does it itself.
    unsigned listers = 0;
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
    using Place = WalkPlace;
    struct Level {
        std::shared_ptr<WalkDirectory> directory;
        std::size_t next = 0;  // its items [0, next) are done
    };

    // Opens the directory `openAs` for a walk (a link is followed there,
    // below it none is), named `shownAs`, and has it listed at once, while
    // the caller finds its place; nullptr with errno in `failed` when it
    // cannot be opened.
    std::shared_ptr<WalkDirectory> begin(const std::string& openAs, const std::string& shownAs, int* failed);
    // A directory PATH begun and placed in its work tree; nullptr once what
    // keeps it from being walked is said (git refuses its repository, it
    // cannot be opened), `going` false when the run stops.
    std::shared_ptr<WalkDirectory> placedTop(const std::string& name, const std::string& shownAs, Place* place,
                                             bool* going);
    // The directory begun, at `place`, and everything below it, each file
    // counted in `added`; false once the run stops.
    bool directory(const std::shared_ptr<WalkDirectory>& top, const Place& place, std::uint64_t* added);
    // The directory, listed and judged, onto `levels`, or what keeps the
    // walk out of it said; false once the run stops.
    bool enter(std::vector<Level>& levels, const std::shared_ptr<WalkDirectory>& directory);
    // What DirectoriesAhead runs, on any thread: a directory's listing
    // (false: left to the walk), and its judging once its place is set.
    bool list(WalkDirectory& directory, bool byTheWalk);
    void judge(WalkDirectory& directory);
    bool namedFile(const std::string& name);
    // A regular file named, with its path's rules.
    FileJob namedJob(const std::string& name);
    bool changedFile(const ChangedFile& file, const std::string& shownAs);
    bool standardInput();
    bool add(FileJob job, std::uint64_t* added = nullptr);
    bool reportFailure(const std::string& name, const Problem& problem);
    bool reportRefusal(const GitRefusal& refused);
    // libgit2, set up when first needed, on any thread; nullptr when it
    // cannot be loaded.
    const GitCalls* gitCalls();
    GitLoader gitLoader();
    // Whether the tree's repository is open in libgit2, for a question of
    // the named `directory` (absolute) that needs it; where libgit2 cannot
    // be loaded, that is said (tellGitFailure).
    bool gitWanted(const GitWorkTree& tree, const std::string& directory);
    // On the walk's thread: that libgit2 cannot be loaded, said once, at
    // the first directory that asked for it.
    void tellGitFailure(const std::string& directory);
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
    // What may say something of the files of one directory, asked once for them all.
    struct DirectoryRules {
        bool attributesMaySay = false;
        bool editorConfigs = false;
    };
    // The rules of a walked file, but for what the tree's attributes say
    // where they may say anything: its check asks them (askTheAttributes).
    void deferRules(FileJob& job, const Place& at, const EditorConfigs& editorConfigs, const DirectoryRules& rules,
                    const std::string& name);
    // The rules of a path that may not exist (--stdin-path).
    PathRules rulesOfPath(const std::string& path);

    // Set up when first needed: libgit2 and the fifteen libraries it brings
    // take 4 to 6 ms to load, which names outside any work tree never need,
    // nor the tracked files of a plain repository (plain_repository.h).
    std::optional<GitLibrary> git_;
    std::mutex gitMutex_;  // guards git_'s setting up
    bool gitFailureTold_ = false;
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
    // A named file's directory as an absolute path, by its name as given
    // ("" where it cannot be resolved).
    std::unordered_map<std::string, std::string> absoluteOf_;
    // Last: its threads end before what they use.
    DirectoriesAhead ahead_;
};
