/*
 * Takes one file through opening, break registration, census and trailing blank scan, ending at
 * the first step that refuses it.
 */
#include "checker/engine/examine.h"

#include "checker/engine/census.h"
#include "checker/engine/scan.h"

void examineFile(const char* sourceName, const CheckSink* sink)
{
    RunHold hold = {};
    // The handler chain and hold both point to this record, so it must live in this frame until
    // the run is released.
    EXCEPTIONREGISTRATIONRECORD breakRegistration = {};
    ULONGLONG fileSize = 0;
    // No release is needed here: a step that returns false has already given back what hold had.
    if (!openAndAllocate(sourceName, sink, &hold, &fileSize)) return;
    registerBreakHandler(&hold, &breakRegistration);
    ScanStart scanStart = {};
    if (!lineEndCensus(sourceName, sink, fileSize, &hold, &scanStart)) return;
    trailingBlankScan(sourceName, sink, &hold, scanStart);
}
