// What git ignores, asked of libgit2, for the directories a walk enters,
// and the attributes of the files in them.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "linter/path_rules.h"
#include "linter/walk/git_library.h"
#include "linter/walk/plain_repository.h"
#include "linter/walk/tracked_paths.h"

// A .git that git would refuse (a .git file that points nowhere, a
// repository whose configuration it cannot read): where it is, and
// libgit2's words.
struct GitRefusal {
    std::string gitPath;
    std::string reason;
};

// libgit2, loaded when first asked for, from any thread; nullptr when it
// cannot be loaded.
using GitLoader = std::function<const GitCalls*()>;

// The work tree a directory lies in, and the directory's place in it.
class GitWorkTree {
public:
    // The work tree around `directory`, looked for upwards; none when the
    // directory is in none (or only in a bare repository). A .git on the
    // way that git refuses is none too, and sets `refused`.
    static GitWorkTree around(const GitCalls& git, const std::string& directory, std::optional<GitRefusal>* refused);
    // The work tree whose top is `directory` (it holds a .git); none when
    // that .git is no repository, and `refused` set too when git refuses it.
    static GitWorkTree at(const GitCalls& git, const std::string& directory, std::optional<GitRefusal>* refused);
    // The same two, without libgit2, for a plain repository
    // (plain_repository.h) whose index the walk reads itself: libgit2 is
    // loaded by `load` and the repository opened, as around() or at()
    // would, only when a question needs them. None (and nothing said) for
    // any other; around's `top` is the nearest directory that holds a .git.
    static GitWorkTree plainAround(const std::string& directory, const std::string& top, GitLoader load);
    static GitWorkTree plainAt(const std::string& directory, GitLoader load);

    GitWorkTree() = default;
    ~GitWorkTree();
    GitWorkTree(GitWorkTree&& other) noexcept;
    GitWorkTree& operator=(GitWorkTree&& other) noexcept;
    GitWorkTree(const GitWorkTree&) = delete;
    GitWorkTree& operator=(const GitWorkTree&) = delete;

    explicit operator bool() const { return !top_.empty(); }
    // libgit2 loaded and this tree's repository opened in it, now if not
    // yet; false when libgit2 cannot be loaded (or, past all doubt, opens
    // another repository). Safe to ask from any thread.
    bool gitReady() const;
    // The directory's path from the top of the work tree: "" or "a/b/".
    const std::string& prefix() const { return prefix_; }
    // The top of the work tree as an absolute path, with a final "/".
    const std::string& top() const { return top_; }
    // Whether git ignores the entry at this path from the top; a directory's
    // path ends in "/". As for git, a tracked file is never ignored, and a
    // directory that holds one is entered. An untracked entry is judged by
    // libgit2; where it cannot be loaded the entry is not ignored, and
    // `gitMissing` is set.
    bool ignores(const std::string& pathFromTop, bool* gitMissing = nullptr) const;
    // The same for the entry at pathFromTop, but the rules asked of the
    // path `askAs` in its place: for an entry whose directory git ignores,
    // whether its own name is ignored.
    bool ignores(const std::string& pathFromTop, const std::string& askAs, bool* gitMissing = nullptr) const;
    // What .gitattributes say of the file at this path from the top:
    // eol=crlf|lf, text, -text, and binary, which unsets text. Safe to ask
    // from any thread: libgit2 wants a repository used by one thread at a
    // time, so each asking thread takes one of its own, opened as this one
    // was, and gives it back for the next.
    RuleSay attributes(const std::string& pathFromTop) const;
    // Whether any attributes file could say something of the line ends of a
    // file in the directory at this place from the top ("" or "a/b/"): the
    // system's, the user's, the repository's info/attributes, or a
    // .gitattributes in the work tree or the index, in the directory or
    // above it, that names text, eol, crlf or binary.
    // In most trees none does, and then no file's attributes need asking.
    // Safe to ask from any thread; a plain repository's asks no libgit2.
    bool attributesMaySay(const std::string& placeFromTop) const;

private:
    // The tree of a repository just opened for `directory`; it takes it over.
    static GitWorkTree opened(const GitCalls& git, git_repository* repository, const std::string& directory);
    // The tree of a plain repository found for `directory`, or none.
    static GitWorkTree plain(const std::optional<PlainRepository>& repository, const std::string& directory,
                             bool around, GitLoader load);
    void release();
    bool tracked(const std::string& pathFromTop, bool directory) const;
    RuleSay attributesIn(git_repository* repository, const std::string& pathFromTop) const;
    // A repository of this tree for one thread's questions, or nullptr when
    // no second one opens: then repository_ is asked, under its lock.
    git_repository* takeSpare() const;
    void giveBack(git_repository* repository) const;
    git_repository* noSpares() const;

    // The repositories opened beside repository_ for the attributes, and
    // the lock that lets one thread at a time ask repository_ itself.
    struct Spares {
        std::mutex opening;  // guards git_ and repository_ until gitState is set
        std::atomic<int> gitState{0};  // 0: not asked yet; 1: ready; 2: none
        std::mutex firstInUse;
        std::mutex mutex;  // guards repositories
        std::mutex places;  // guards outsideSays_ and placeSays_
        std::vector<git_repository*> repositories;
        bool noneOpen = false;  // a spare failed to open: none is tried again
    };

    // Set when the tree is opened by libgit2, else (plain_) once gitReady.
    mutable const GitCalls* git_ = nullptr;
    mutable git_repository* repository_ = nullptr;
    std::string prefix_;
    std::string top_;
    // Asked first, the index spares libgit2's ignore rules, which look at
    // every .gitignore above an entry afresh on each question. Without one
    // every entry goes to the rules. The paths read from the index file
    // where they can be (paths_, asked from any thread), else libgit2's
    // index (index_, one thread at a time).
    std::unique_ptr<TrackedPaths> paths_;
    git_index* index_ = nullptr;
    // How repository_ was opened, to open the spares alike: around the
    // directory (looked for upwards) or at it.
    std::string openedFrom_;
    bool openedAround_ = false;
    std::unique_ptr<Spares> spares_;
    // Opened without libgit2: how to load it, and what the reading of the
    // configurations said in its place.
    bool plain_ = false;
    GitLoader load_;
    bool attributesFileSet_ = false;
    std::string gitDirectory_;
    std::string systemAttributes_;
    std::string userAttributes_;
    bool outsideMaySay() const;
    bool placeHoldsAttributes(const std::string& placeFromTop) const;
    mutable std::optional<bool> outsideSays_;
    mutable std::unordered_map<std::string, bool> placeSays_;  // by place, for it and above
};
