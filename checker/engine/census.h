// The first pass: open the file, take the work buffers, register the break
// handler, count the line ends over the whole file and judge them; and, on
// the way, find where the second pass must begin.
#pragma once

#include "checker/engine/run_hold.h"
#include "checker/engine/sink.h"

// Where the scan begins: at the first loud line (platform/linecount.h), its
// number carried over; a file without one has nothing to list.
struct ScanStart {
    bool nothingToList;
    ULONGLONG offset;
    RunCounter linesBefore;
};

// Opens and sizes the file and allocates readBuffer and lineCopy into hold,
// or takes them from the sink's lent memory.
// On failure tells the sink, having given back what it took.
bool openAndAllocate(const char* sourceName, const CheckSink* sink, RunHold* hold, ULONGLONG* fileSize);

// Registers breakHandler with the registration record in the caller's frame.
void registerBreakHandler(RunHold* hold, PEXCEPTIONREGISTRATIONRECORD breakRegistration);

// Reads and counts the whole file, closes it and gives both verdicts. Returns
// true when the file is accepted as text, with where the scan begins;
// otherwise the run has been given back and its outcome (a failure, a
// verdict, or nothing at a break) told.
bool lineEndCensus(const char* sourceName, const CheckSink* sink, ULONGLONG fileSize, RunHold* hold,
                   ScanStart* scanStart);
