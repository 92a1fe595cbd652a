/*
 * Keeps the break flag and an optional wake function in atomics.
 */
#include "platform/breaks.h"

std::atomic<int> breakRequested{0};

static_assert(std::atomic<int>::is_always_lock_free, "breakRequested is stored from a signal handler");

namespace {

std::atomic<void (*)()> wakeOnBreak{nullptr};

static_assert(std::atomic<void (*)()>::is_always_lock_free, "requestBreak loads the wake in a signal handler");

}  // namespace

void requestBreak()
{
    breakRequested = 1;
    // Loaded once, so a concurrent setBreakWake(nullptr) cannot slip in between test and call.
    if (void (*const waker)() = wakeOnBreak.load()) waker();
}

void setBreakWake(void (*waker)())
{
    wakeOnBreak = waker;
}
