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
    ++running_;
    endingsSeen = endings_;
}

void DescriptorWait::checkEnds()
{
    // The ending first: a check that waits and finds no other running has
    // seen it by then.
    ++endings_;
    --running_;
    if (waiting_ == 0) return;
    // A check that waits counted itself before it looked at the endings,
    // under the lock: it has seen this one, or it sleeps by now and the
    // lock is free to wake it.
    { const std::lock_guard<std::mutex> held(mutex_); }
    ended_.notify_all();
}

bool DescriptorWait::wait(bool byACheck)
{
    std::unique_lock<std::mutex> held(mutex_);
    if (breakTaken()) return false;
    // Counted before it looks at the endings: an ending after the look
    // sees it waiting and wakes it.
    ++waiting_;
    // Only a check that is not waiting itself will end and give one back;
    // with none, all would wait for each other. This caller is counted
    // among the waiting already.
    const unsigned others = running_ - (waiting_ - 1) - (byACheck ? 1 : 0);
    if (others == 0 && endings_ == endingsSeen) {
        --waiting_;
        return false;
    }
    // The break's wake knows only the ordered run: the flag is looked at
    // every few milliseconds.
    while (endings_ == endingsSeen && !breakTaken()) ended_.wait_for(held, std::chrono::milliseconds(20));
    endingsSeen = endings_;
    --waiting_;
    return !breakTaken();
}
