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
    const std::lock_guard<std::mutex> held(mutex_);
    ++running_;
    endingsSeen = endings_;
}

void DescriptorWait::checkEnds()
{
    {
        const std::lock_guard<std::mutex> held(mutex_);
        --running_;
        ++endings_;
    }
    ended_.notify_all();
}

bool DescriptorWait::wait(bool byACheck)
{
    std::unique_lock<std::mutex> held(mutex_);
    if (breakTaken()) return false;
    if (endings_ != endingsSeen) {
        endingsSeen = endings_;
        return true;
    }
    // Only a check that is not waiting itself will end and give one back;
    // with none, all would wait for each other.
    const unsigned others = running_ - waiting_ - (byACheck ? 1 : 0);
    if (others == 0) return false;
    ++waiting_;
    // The break's wake knows only the ordered run: the flag is looked at
    // every few milliseconds.
    while (endings_ == endingsSeen && !breakTaken()) ended_.wait_for(held, std::chrono::milliseconds(20));
    endingsSeen = endings_;
    --waiting_;
    return !breakTaken();
}
