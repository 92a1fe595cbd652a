#include "checker/engine/break_handler.h"

#include "platform/runtime.h"

ULONG breakHandler(PEXCEPTIONREPORTRECORD report)
{
    if (report->ExceptionNum != XCPT_SIGNAL) return XCPT_CONTINUE_SEARCH;
    // Ctrl+C, Ctrl+\ and a request to end are alike: the kind is not examined.
    requestBreak();
    return XCPT_CONTINUE_EXECUTION;
}

bool breakCheckpoint()
{
    checkpointReached();
    return breakRequested != 0;
}
