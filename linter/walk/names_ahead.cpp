#include "linter/walk/names_ahead.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "linter/system_calls.h"
#include "platform/breaks.h"

NamesAhead::NamesAhead(int fd, unsigned threads) : fd_(fd)
{
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back([this] { lookUp(); });
        } catch (const std::system_error&) {
            break;  // those there are look the names up; with none, next does
        }
    }
}

NamesAhead::~NamesAhead()
{
    {
        const std::lock_guard<std::mutex> held(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
}

void NamesAhead::queue(std::string name)
{
    const std::lock_guard<std::mutex> held(mutex_);
    entries_.push_back(Entry{ListedName{std::move(name)}});
    // An empty name is no path: nothing to look up.
    if (entries_.back().listed.name.empty()) entries_.back().done = true;
}

bool NamesAhead::readMore(bool wait)
{
    if (!wait) {
        // Only what is there now: names wait to be taken meanwhile.
        pollfd ready{fd_, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0) return true;
    }
    char block[1 << 16];
    const ssize_t got = read(fd_, block, sizeof block);
    if (got < 0) {
        if (errno == EINTR && !breakTaken()) return true;
        if (errno != EINTR) readFailure_ = errno;
        ended_ = true;
        return false;
    }
    if (got == 0) {
        // A list that ends in a NUL has no empty name after it.
        ended_ = true;
        if (!pending_.empty()) queue(std::move(pending_));
        pending_.clear();
        work_.notify_all();
        return false;
    }
    std::size_t queued = 0;
    for (const char *at = block, *end = block + got; at < end;) {
        const char* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
        if (nul == nullptr) {
            pending_.append(at, end);
            break;
        }
        pending_.append(at, nul);
        queue(std::move(pending_));
        pending_.clear();
        ++queued;
        at = nul + 1;
    }
    if (queued != 0) work_.notify_all();
    return true;
}

bool NamesAhead::next(ListedName* name)
{
    for (;;) {
        std::size_t held;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            held = entries_.size();
        }
        if (!ended_ && held < window) readMore(held == 0);
        std::unique_lock<std::mutex> lock(mutex_);
        if (entries_.empty()) {
            if (ended_ || breakTaken()) return false;
            continue;
        }
        if (threads_.empty() && !entries_.front().done) {
            // No thread to look it up: looked up here.
            Entry& front = entries_.front();
            if (stat(front.listed.name.c_str(), &front.listed.status) != 0) front.listed.failure = errno;
            front.done = true;
            ++claimed_;
        }
        // A break while the threads look up stops the wait: the run is over.
        while (!entries_.front().done)
            if (!done_.wait_for(lock, std::chrono::milliseconds(100), [&] { return entries_.front().done; }) &&
                breakTaken())
                return false;
        *name = std::move(entries_.front().listed);
        entries_.pop_front();
        ++taken_;
        return true;
    }
}

void NamesAhead::lookUp()
{
    std::vector<Entry*> mine;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // The walk takes an empty name, done when it came, unclaimed.
        if (claimed_ < taken_) claimed_ = taken_;
        work_.wait(lock, [&] { return stopping_ || std::max(claimed_, taken_) < taken_ + entries_.size(); });
        if (stopping_) return;
        if (claimed_ < taken_) claimed_ = taken_;
        // Entries stay where they are while a thread holds them: the walk
        // takes only those done, from the front, and a deque that grows
        // at its back moves none.
        mine.clear();
        while (mine.size() < claimSize && claimed_ < taken_ + entries_.size())
            mine.push_back(&entries_[static_cast<std::size_t>(claimed_++ - taken_)]);
        lock.unlock();
        for (Entry* entry : mine) {
            ListedName& listed = entry->listed;
            if (!entry->done && stat(listed.name.c_str(), &listed.status) != 0) listed.failure = errno;
        }
        lock.lock();
        for (Entry* entry : mine) entry->done = true;
        done_.notify_one();
    }
}
