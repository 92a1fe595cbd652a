// The first pass: open the file, take the work buffers, register the break
// handler, count the line ends over the whole file and judge them.
#pragma once

#include "run_hold.h"

// Opens and sizes the file and allocates readBuffer and lineCopy into hold.
// On failure prints its message, having given back what it took.
bool openAndAllocate(const char* sourceName, RunHold* hold, ULONGLONG* fileSize);

// Registers breakHandler with the registration record in the caller's frame.
void registerBreakHandler(RunHold* hold, PEXCEPTIONREGISTRATIONRECORD breakRegistration);

// Reads and counts the whole file, closes it and gives both verdicts. Returns
// true when the file is accepted as text; otherwise the run has been given
// back and its outcome (a message, a report, or nothing at a break) printed.
bool lineEndCensus(const char* sourceName, ULONGLONG fileSize, RunHold* hold);

// The plausibility rule: line ends are too rare when the net size exceeds
// 200 bytes and 200 bytes per CR LF pair.
bool lineEndsTooRare(ULONGLONG fileSize, RunCounter crlfCount);
