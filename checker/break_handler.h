// Breaks (Ctrl+C, Ctrl+\, a request to end, a hang-up) while the passes run.
#pragma once

#include "../platform/os2types.h"

// Set to 1 by breakHandler and by nothing else; never reset.
extern volatile int breakRequested;

// Takes a signal exception: acknowledges it and sets breakRequested. It runs
// in signal context, so it only stores; a failed acknowledgement is printed
// later, by the next checkpoint, where printing is safe.
ULONG breakHandler(PEXCEPTIONREPORTRECORD report, PEXCEPTIONREGISTRATIONRECORD registration,
                   PCONTEXTRECORD context, PVOID dispatcherContext);

// Prints the message of a failed acknowledgement that is still waiting, if any.
void reportAcknowledgeFailure();

// A break checkpoint: true when the run must wind down quietly now.
bool breakCheckpoint();
