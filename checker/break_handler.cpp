#include "break_handler.h"

#include <csignal>

#include "../platform/doscalls.h"
#include "../platform/runtime.h"
#include "messages.h"

volatile int breakRequested = 0;

namespace {

static_assert(sizeof(sig_atomic_t) == sizeof(int), "breakRequested is stored from a signal handler");

// The code of an acknowledgement that failed, 0 when none is waiting to be
// reported. Written in signal context, read and cleared outside it.
volatile sig_atomic_t pendingAcknowledgeFailure = 0;

// Answered for a break whose acknowledgement failed: neither search on nor
// continue-execution; the platform layer then goes on as if no break came.
constexpr ULONG breakNotTaken = 1;

}  // namespace

ULONG breakHandler(PEXCEPTIONREPORTRECORD report, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID)
{
    if (report->ExceptionNum != XCPT_SIGNAL) return XCPT_CONTINUE_SEARCH;
    // Ctrl+C, Ctrl+\ and a request to end are alike: the kind is not examined.
    const APIRET rc = DosAcknowledgeSignalException(XCPT_SIGNAL_BREAK);
    if (rc != NO_ERROR) {
        pendingAcknowledgeFailure = static_cast<sig_atomic_t>(rc);
        return breakNotTaken;
    }
    breakRequested = 1;
    return XCPT_CONTINUE_EXECUTION;
}

void reportAcknowledgeFailure()
{
    const sig_atomic_t failure = pendingAcknowledgeFailure;
    if (failure == 0) return;
    pendingAcknowledgeFailure = 0;
    messagePrint(msgAcknowledgeFailed, static_cast<ULONG>(failure));
}

bool breakCheckpoint()
{
    reportAcknowledgeFailure();
    return breakRequested != 0;
}
