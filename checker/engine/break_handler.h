// Breaks (Ctrl+C, Ctrl+\, a request to end, a hang-up) while the passes run.
#pragma once

#include <atomic>

#include "platform/os2types.h"

// Set to 1 by breakHandler (and, in a front end that checks many files on
// several threads, by whatever stops them all); never reset. Atomic: a
// signal handler stores it, and other threads than the one that reads it may.
extern std::atomic<int> breakRequested;

// Takes a signal exception and sets breakRequested. It runs in signal
// context, so it only stores. The platform needs no acknowledgement of the
// signal: POSIX delivers each one once.
ULONG breakHandler(PEXCEPTIONREPORTRECORD report);

// A break checkpoint: true when the run must wind down quietly now.
bool breakCheckpoint();
