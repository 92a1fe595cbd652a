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
#include "linter/rules/editor_config.h"
#include "linter/rules/git_attributes.h"
#include "linter/rules/excludes.h"
#include "linter/rules/git_changes.h"
#include "linter/rules/path_rules.h"
#include "linter/rules/work_tree.h"
#include "linter/walk/directories_ahead.h"
#include "linter/walk/names_ahead.h"

struct WalkSettings {
    RuleSay commandLine;                   // says over every file's own rules
    std::vector<std::string> excludes;     // --exclude
    std::optional<std::string> stdinPath;  // whose rules standard input takes
    // Threads that list and judge directories ahead of the walk; none: the
    // walk does it itself.
    unsigned listers = 0;
    // Checks the run may have while git lists a work tree's files, which
    // leaves the listers idle; 0: those it began with.
    unsigned checksInWorkTrees = 0;
    RuleSay defaults;  // what no source of a file's rules says (--default-line-ends)
};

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
    // `lookedUp`: what a look-up of the name found already.
    bool path(const std::string& name, const std::string& shownAs, bool listed = false,
              const ListedName* lookedUp = nullptr);
    // Every name of a --files0-from list ("-": standard input).
    bool namesFrom(const std::string& listName);
    // --changed and --cached: the files of `changes` that lie in one of the
    // PATHs (none: the current directory), named as below the PATH that
    // holds them, each with its changed lines to judge. As for a list of
    // names, --exclude thins them out.
    bool changedFiles(const Changes& changes, const std::vector<std::string>& paths);

    // What git makes of `directory` (absolute), found before the walk:
    // taken for every directory that the same .git places.
    void foundAhead(const std::string& directory, WorkTreeFound found);

    // The run's walking is done: the gits that answer on attributes are
    // told that no more questions come.
    void done();

private:
    using Place = WalkPlace;
    struct Level {
        std::shared_ptr<WalkDirectory> directory;
        std::size_t next = 0;  // its items [0, next) are done
    };
    // What may say something of the files of one directory, asked once for them all.
    struct DirectoryRules {
        bool attributesMaySay = false;
        bool editorConfigs = false;
    };
    // A directory in a work tree, as git lists it: opened below `top` from
    // its first `belowFrom` bytes of a name, named `openAs` and `shownAs`,
    // its absolute path without links, in `tree`.
    struct GitPlace {
        std::shared_ptr<const WalkTop> top;
        std::size_t belowFrom;
        std::string openAs;
        std::string shownAs;
        std::string absolute;
        std::shared_ptr<const WorkTree> tree;
        bool ignored;  // named, though git ignores it as a whole (GitFiles::startIgnored)
        EditorConfigs editorConfigsAbove;  // those of the directories above it
    };

    // Opens the directory `openAs` for a walk (a link is followed there,
    // below it none is), named `shownAs`, and has it listed at once, while
    // the caller finds its place; nullptr with errno in `failed` when it
    // cannot be opened.
    std::shared_ptr<WalkDirectory> begin(const std::string& openAs, const std::string& shownAs, int* failed);
    // The walk's top opened, without a listing of its own, for a directory git lists.
    std::shared_ptr<const WalkTop> openTop(const std::string& openAs, int* failed);
    // A directory PATH walked, in a work tree or outside any; each file
    // counted in `added`; false once the run stops.
    bool directoryPath(const std::string& name, const std::string& shownAs, std::uint64_t* added);
    // The directory begun, and everything below it; false once the run stops.
    bool directory(const std::shared_ptr<WalkDirectory>& top, const Place& place, std::uint64_t* added);
    // The directory, listed and judged, onto `levels`, or what keeps the
    // walk out of it said, or, the top of a work tree, walked as git lists
    // it; false once the run stops.
    bool enter(std::vector<Level>& levels, const std::shared_ptr<WalkDirectory>& directory, std::uint64_t* added);
    // A directory in a work tree: the files git lists there, and those of
    // the work trees inside it; false once the run stops.
    bool gitDirectory(const GitPlace& at, std::uint64_t* added);
    // A repository inside a work tree, at `path` below `at`: its own work
    // tree walked, or what keeps it from that said.
    // Whether --exclude leaves out the path git lists below the directory
    // listed (`belowTop` below the walk's top), or a directory it lies in.
    bool excludedBelow(const std::string& belowTop, const std::string& path, bool directory);
    bool innerRepository(const GitPlace& at, const std::string& path, const EditorConfigs& above,
                         std::uint64_t* added);
    // What DirectoriesAhead runs, on any thread: a directory's listing
    // (false: left to the walk), and its judging once its place is set.
    bool list(WalkDirectory& directory, bool byTheWalk);
    void judge(WalkDirectory& directory);
    bool namedFile(const std::string& name, const ListedName* lookedUp = nullptr);
    // A regular file named, with its path's rules.
    FileJob namedJob(const std::string& name);
    // What a directory of files named says of them, by its name as given.
    struct NamedDirectory {
        std::string name;
        std::shared_ptr<const WorkTree> tree = nullptr;
        std::string fromTop = {};  // its place in `tree`
        bool attributesMaySay = false;
        // Where attributes are not asked, git's whitespace rules are still
        // the tree's: core.whitespace or git's default.
        RuleSay whitespace = {};
        std::shared_ptr<const DirectorySay> editorConfig = nullptr;
    };
    NamedDirectory namedDirectory(const std::string& name);
    bool changedFile(const ChangedFile& file, const std::string& shownAs);
    bool standardInput();
    bool add(FileJob job, std::uint64_t* added = nullptr);
    bool reportFailure(const std::string& name, const Problem& problem);
    // What keeps git from a directory said: for `gitPath`, the .git it
    // refuses; where git cannot be run, once for the run.
    bool reportGitProblem(const WorkTreeFound& found, const std::string& gitPath);
    // What git makes of a directory (absolute), asked once for each.
    const WorkTreeFound& treeAround(const std::string& directory);
    // The same for the directory of a file named (or standard input's
    // path): what keeps git from it is said once for each .git, and the
    // file is checked without that tree's rules.
    std::shared_ptr<const WorkTree> treeOfFile(const std::string& directory);
    FileRules rulesOf(const WorkTree* tree, const std::string& fromTop, const std::string& directory,
                      const std::string& name);
    // The rules of a path that may not exist (--stdin-path).
    PathRules rulesOfPath(const std::string& path);

    bool gitFailureTold_ = false;
    // The parent excludedBelow asked last, and its answer.
    std::string excludedParent_ = "\x01";
    bool parentExcluded_ = false;
    const CheckSettings& settings_;
    const WalkSettings& walk_;
    Excludes excludes_;
    OrderedRun& run_;
    DescriptorWait* descriptors_;
    EditorConfig editorConfig_;
    // What git makes of each directory asked; the work trees by their top.
    std::unordered_map<std::string, WorkTreeFound> treeOf_;
    std::unordered_map<std::string, WorkTreeFound> placedBy_;  // by gitPlacer
    std::unordered_map<std::string, std::shared_ptr<const WorkTree>> trees_;
    std::unordered_set<std::string> refusalsTold_;  // by the .git's path
    // The gits asked for the attributes of the files walked, kept until
    // the checks have their answers.
    std::vector<std::unique_ptr<GitAttributes>> asking_;
    // A named file's directory as an absolute path, by its name as given
    // ("" where it cannot be resolved).
    std::unordered_map<std::string, std::string> absoluteOf_;
    std::optional<NamedDirectory> lastNamed_;  // of the file named last
    // Last: its threads end before what they use.
    DirectoriesAhead ahead_;
};
