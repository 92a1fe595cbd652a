// Breaks (Ctrl+C, Ctrl+\, a request to end, a hang-up) while the passes run.
#pragma once

#include "platform/breaks.h"
#include "platform/os2types.h"

// Takes a signal exception and sets breakRequested (platform/breaks.h). It
// runs in signal context, so it only stores. The platform needs no
// acknowledgement of the signal: POSIX delivers each one once.
ULONG breakHandler(PEXCEPTIONREPORTRECORD report);

// A break checkpoint: true when the run must wind down quietly now.
bool breakCheckpoint();
