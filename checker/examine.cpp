/*
 * Takes one file through opening, census and scan, all sharing one RunHold on this stack frame; a
 * false from either earlier stage ends the run.
 */
#include "examine.h"

#include "census.h"
#include "scan.h"

void examineFile(const char* sourceName, const CheckSink* sink)
{
    RunHold hold = {};
    EXCEPTIONREGISTRATIONRECORD breakRegistration = {};
    ULONGLONG fileSize = 0;
    if (!openAndAllocate(sourceName, sink, &hold, &fileSize)) return;
    registerBreakHandler(&hold, &breakRegistration);
    ScanStart scanStart = {};
    if (!lineEndCensus(sourceName, sink, fileSize, &hold, &scanStart)) return;
    trailingBlankScan(sourceName, sink, &hold, scanStart);
}
