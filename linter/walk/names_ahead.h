// The names of a list (--files0-from), each looked up on threads of their
// own ahead of the walk, which takes them in the list's order. A name is
// a path to resolve, one part at a time, before the walk knows whether to
// check a file or walk a directory; one thread alone doing that for a
// list of a whole tree's files left the checks on every other core
// waiting for it.
//
// The list is read on the walk's thread, as far as it can be without
// waiting while names wait to be taken: a list that comes slowly down a
// pipe has each name taken as soon as it is looked up. At most `window`
// names are held ahead.
#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One name of the list, as read, and what a look-up found there.
struct ListedName {
    std::string name;
    int failure = 0;  // the look-up's errno; 0: `status` holds what it found
    struct stat status {};
};

class NamesAhead {
public:
    // The list is read from `fd`, which stays the caller's.
    NamesAhead(int fd, unsigned threads);
    ~NamesAhead();
    NamesAhead(const NamesAhead&) = delete;
    NamesAhead& operator=(const NamesAhead&) = delete;

    // The next name, looked up (an empty name is not); false at the end
    // of the list, or when it cannot be read (readFailure), or at a break.
    bool next(ListedName* name);
    // errno of a read that failed; 0 at the list's end.
    int readFailure() const { return readFailure_; }

private:
    struct Entry {
        ListedName listed;
        bool done = false;
    };
    static constexpr std::size_t window = 512;
    // Names a thread looks up at a time, to take the lock once for them.
    static constexpr std::size_t claimSize = 8;

    // Reads what the list holds now (waiting for it only when `wait`),
    // and queues its whole names; false at its end or on a failure.
    bool readMore(bool wait);
    void queue(std::string name);
    void lookUp();

    const int fd_;
    std::string pending_;  // read, after the last NUL
    bool ended_ = false;
    int readFailure_ = 0;

    std::mutex mutex_;
    std::condition_variable work_;  // the threads: names to look up
    std::condition_variable done_;  // the walk: the front is looked up
    std::deque<Entry> entries_;     // from the next to be taken on
    std::uint64_t taken_ = 0;       // names taken by the walk so far
    std::uint64_t claimed_ = 0;     // names claimed by the threads so far
    bool stopping_ = false;
    std::vector<std::jthread> threads_;  // last: joined first
};
