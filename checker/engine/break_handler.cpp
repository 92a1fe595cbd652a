#include "checker/engine/break_handler.h"

#include "platform/runtime.h"

std::atomic<int> breakRequested{0};

static_assert(std::atomic<int>::is_always_lock_free, "breakRequested is stored from a signal handler");

ULONG breakHandler(PEXCEPTIONREPORTRECORD report)
{
    if (report->ExceptionNum != XCPT_SIGNAL) return XCPT_CONTINUE_SEARCH;
    // Ctrl+C, Ctrl+\ and a request to end are alike: the kind is not examined.
    breakRequested = 1;
    return XCPT_CONTINUE_EXECUTION;
}

bool breakCheckpoint()
{
    checkpointReached();
    return breakRequested != 0;
}
