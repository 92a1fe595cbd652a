#include "linter/descriptor_wait.h"

#include <chrono>

#include "platform/breaks.h"

namespace {

// The endings this thread has seen: one after that may have given back
// the descriptor its open missed.
thread_local std::uint64_t endingsSeen = 0;

}  // namespace

void DescriptorWait::checkBegins()
{
    running_.fetch_add(1);
    endingsSeen = endings_.load();
}

void DescriptorWait::checkEnds()
{
    running_.fetch_sub(1);
    endings_.fetch_add(1);
    // A waiter counts itself under the lock before it looks at endings_; a
    // waiter this misses saw this ending already (and waits no more than
    // 20 ms in any case).
    if (waiting_.load() != 0) {
        const std::lock_guard<std::mutex> held(mutex_);
        ended_.notify_all();
    }
}

bool DescriptorWait::wait(bool byACheck)
{
    std::unique_lock<std::mutex> held(mutex_);
    if (breakTaken()) return false;
    waiting_.fetch_add(1);
    if (const std::uint64_t now = endings_.load(); now != endingsSeen) {
        endingsSeen = now;
        waiting_.fetch_sub(1);
        return true;
    }
    // Only a check that is not waiting itself will end and give one back;
    // with none, all would wait for each other. A walk that waits is no
    // check: it gives nothing back either way.
    const unsigned others = running_.load() - checksWaiting_ - (byACheck ? 1 : 0);
    if (others == 0) {
        waiting_.fetch_sub(1);
        return false;
    }
    if (byACheck) ++checksWaiting_;
    // The break's wake knows only the ordered run: the flag is looked at
    // every few milliseconds.
    while (endings_.load() == endingsSeen && !breakTaken()) ended_.wait_for(held, std::chrono::milliseconds(20));
    endingsSeen = endings_.load();
    if (byACheck) --checksWaiting_;
    waiting_.fetch_sub(1);
    return !breakTaken();
}
