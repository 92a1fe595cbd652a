// The work tree's untracked files that git does not ignore: what
// `git ls-files --others --exclude-standard` lists, asked of git only for
// the names that can be untracked at all.
//
// git reads every directory of the work tree for that, on one thread (on
// a tree of 5,000 directories four times as long as its diff takes), so
// the directories are read here on several threads first: each name that
// the index does not hold, and each directory that holds no tracked file,
// is a candidate, and git judges those alone, by its own rules. A name
// git would list is always among them; most trees have none, and then git
// is not asked.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

class GitProcess;

// The paths the index holds, from the top, in git's order (bytewise).
class IndexPaths {
public:
    using Paths = std::span<const std::string_view>;
    // `listing` holds them, each ended by a NUL, in that order.
    explicit IndexPaths(std::string listing);
    Paths all() const { return paths_; }
    // Those of `within` below `directory` (with a final "/"): searched in
    // those below a directory above it, each search stays in the few
    // paths near it rather than crossing the whole index.
    static Paths below(Paths within, std::string_view directory);
    static bool holds(Paths within, std::string_view path);

private:
    // Where it is kept stays put when the paths are moved: they point into it.
    std::unique_ptr<const std::string> listing_;
    std::vector<std::string_view> paths_;
};

// The arguments of git ls-files that list the index's paths, for
// readIndexPaths to read.
std::vector<std::string> indexListing();
bool readIndexPaths(GitProcess& listing, std::optional<IndexPaths>* index, std::string* failure);

// Every name below `top` (absolute, with a final "/") that the index does
// not hold: a directory with no tracked path in it is named (with a final
// "/"), not entered, a submodule's too. The directories are read on
// `threads` threads from the start, while the index's paths are still
// coming; what was read before they came is judged when they are there.
class UntrackedScan {
public:
    // `noted`: a name whose presence in each directory read is kept
    // (notes): what the walk would look for there on its own.
    UntrackedScan(std::string top, unsigned threads, std::string noted = {});
    // Stops the reading where it is.
    ~UntrackedScan();
    UntrackedScan(const UntrackedScan&) = delete;
    UntrackedScan& operator=(const UntrackedScan&) = delete;

    // The candidates, from the top, in no particular order: once.
    std::vector<std::string> candidates(const IndexPaths& index);

    // The directories read ("" or "a/b/", from the top), and whether each
    // held the name noted; complete once the candidates are.
    using Notes = std::unordered_map<std::string, bool>;
    Notes takeNotes() { return std::move(notes_); }

private:
    struct Listing {
        std::string directory;
        std::string names;
    };
    void work();

    const std::string top_;
    const unsigned threadCount_;
    const std::string noted_;
    std::mutex lock_;
    std::condition_variable more_;
    // Guarded by lock_:
    std::vector<std::string> waiting_ = {""};
    unsigned reading_ = 0;
    const IndexPaths* index_ = nullptr;
    bool stopping_ = false;
    std::vector<Listing> early_;
    std::vector<std::string> found_;
    Notes notes_;

    std::vector<std::jthread> threads_;  // last: joined first
};

// Of the candidates, the ones git lists as untracked and not ignored, each
// a regular file (not a link, nor a repository of its own); git runs in
// `directory`. False, with why in `failure`, when git fails.
bool untrackedFiles(const std::string& directory, const std::string& top,
                    const std::vector<std::string>& candidates, std::vector<std::string>* untracked,
                    std::string* failure);
