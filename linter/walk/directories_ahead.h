// The directories of a walk, listed and judged on threads of their own
// ahead of the walk, which takes their entries in the order of the names.
// One thread alone walking a tree spends most of its time listing
// directories and asking of each entry whether git ignores it; the checks
// on every other core then wait for it.
//
// A directory is listed (opened, read, sorted) as soon as a thread is
// free, even before its parent has been judged: while the walk opens the
// work tree's repository and reads its index, the tree below is listed
// already. It is judged (what git ignores and --exclude leaves out, the
// rules of each file) once its parent has placed it: judged, it says which
// of its directories are walked; those it leaves out are dropped, with
// whatever was listed of them. Without threads the walk does both itself,
// each directory as it comes to it.
//
// Memory: the directories listed ahead of the one the walk takes hold at
// most about `aheadLimit` entries between them (a directory counts its
// entries and one more), beside those it is in: a limit in directories
// would let a tree of large directories hold far more.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "linter/file_job.h"
#include "linter/report.h"
#include "linter/rules/editor_config.h"
#include "linter/rules/work_tree.h"

// A directory as the walk enters it: how it is opened and named.
struct WalkPlace {
    std::string openAs;
    std::string shownAs;
    std::string absolute;  // without a final "/" but for "/"
    // The .editorconfig files of the directories above it: its judging
    // adds its own.
    EditorConfigs editorConfigsAbove;
};

struct WalkDirectory;

struct WalkEntry {
    std::string name;
    unsigned char type;  // DT_REG or DT_DIR: the walk passes over any other
    // A directory: what its own listing will find; `kept` once its parent's
    // judging walks it.
    std::shared_ptr<WalkDirectory> directory = nullptr;
    bool kept = false;
};

struct WalkDirectory {
    WalkDirectory(std::shared_ptr<const WalkTop> top, std::string belowTop)
        : top(std::move(top)), belowTop(std::move(belowTop))
    {
    }

    std::shared_ptr<const WalkTop> top;
    std::string belowTop;  // its path below the walk's top: "" or "a/b/"
    std::size_t belowFrom = 0;  // a file's name is the top's as shown, then this

    // What the listing found.
    int listFailure = 0;  // errno of the open or the read
    // Listed as a directory in its parent, it has become a link or a file
    // since: the walk passes over it, as over any link.
    bool gone = false;
    bool holdsGit = false;
    // Its .editorconfig, read as it was listed, where it holds one.
    std::shared_ptr<const EditorConfigFile> ownEditorConfig;
    // The files and directories in it, sorted bytewise: no ".", "..",
    // ".git", link or file --fix is writing.
    std::vector<WalkEntry> entries;

    // What the judging made of it, set by its parent's judging first
    // (the top's by the walk): the place, final once placed.
    WalkPlace place;
    // In order: a file to check, or a kept directory of `entries` to walk.
    struct Item {
        FileJob job;
        std::shared_ptr<WalkDirectory> directory = nullptr;
    };
    std::vector<Item> items;
    // It holds a .git: the top of a work tree of its own (`git.tree`),
    // walked as git lists it; or one that git refuses, or git cannot be
    // run, which the walk says when it comes to it, and leaves it out.
    WorkTreeFound git;

private:
    friend class DirectoriesAhead;
    enum class Stage { fresh, listing, listed, judging, judged };
    Stage stage_ = Stage::fresh;
    bool placed_ = false;
    bool dropped_ = false;
    // Listed, not yet taken by the walk: counts against the limit, by its
    // entries and one.
    std::size_t counted_ = 0;
};

class DirectoriesAhead {
public:
    // `byTheWalk`: on the walk's own thread. False: not done, for the walk
    // to do itself when it comes to the directory (a listing thread out of
    // descriptors, which only the walk may wait for).
    using Work = std::function<bool(WalkDirectory&, bool byTheWalk)>;
    static constexpr std::size_t defaultAheadLimit = 65536;

    // `list` fills in what a listing finds, `judge` what a judging makes;
    // each runs with no lock held, on any thread, and the walk's thread too.
    DirectoriesAhead(unsigned threads, Work list, Work judge, std::size_t aheadLimit = defaultAheadLimit);
    ~DirectoriesAhead();
    DirectoriesAhead(const DirectoriesAhead&) = delete;
    DirectoriesAhead& operator=(const DirectoriesAhead&) = delete;

    // The top of a walk, to be listed as soon as a thread is free.
    void offer(const std::shared_ptr<WalkDirectory>& directory);
    // Its place is set: it can be judged once listed.
    void place(const std::shared_ptr<WalkDirectory>& directory);
    // The walk's: listed and judged, what no thread has begun done here,
    // what one has begun waited for. The directory counts no more against
    // the limit: the walk holds it now.
    void ready(const std::shared_ptr<WalkDirectory>& directory);
    // The walk ends here (it stopped, or it is done): nothing of it is
    // listed or judged any more. Waits for the work under way.
    void drop(const std::shared_ptr<WalkDirectory>& top);

private:
    void run();
    // Under the lock, let go meanwhile: the directory's next step, listing
    // or judging, and what that makes possible.
    void step(const std::shared_ptr<WalkDirectory>& directory, std::unique_lock<std::mutex>& held, bool byTheWalk);
    void listed(const std::shared_ptr<WalkDirectory>& directory);
    void judged(WalkDirectory& directory);
    // It, and all that was listed below it, is of no more use.
    void dropHeld(WalkDirectory& directory);
    // It counts no more against the limit.
    void uncount(WalkDirectory& directory);
    // One of them; what was listed below it goes onto `below`.
    void dropOne(WalkDirectory& directory, std::vector<std::shared_ptr<WalkDirectory>>& below);
    void forget(WalkDirectory& directory);
    // Wakes or starts a thread for each of `count` new pieces of work.
    void wakeFor(std::size_t count);
    std::shared_ptr<WalkDirectory> nextWork();

    Work list_;
    Work judge_;
    std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable workReady_;  // the threads: something to list or judge
    std::condition_variable workDone_;   // the walk: a directory it waits for
    // Last in, first out: a directory's entries are offered last first, so
    // that the first is listed first, and below it before its siblings: the
    // order the walk comes to them.
    std::vector<std::shared_ptr<WalkDirectory>> toList_;
    std::vector<std::shared_ptr<WalkDirectory>> toJudge_;
    std::size_t aheadLimit_;
    std::size_t ahead_ = 0;   // the entries, and one a directory, listed and not taken
    unsigned idle_ = 0;       // threads waiting for work
    unsigned busy_ = 0;       // threads listing or judging
    bool ending_ = false;
    std::vector<std::thread> threads_;
};
