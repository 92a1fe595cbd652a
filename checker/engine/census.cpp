/*
 * Makes the counting pass over one file and tells each outcome to the sink instead of printing it.
 * The file is opened and sized, its buffers are borrowed from the sink or taken from the heap, and
 * the blocks are then counted up to the end of the file. The same counts serve both verdicts and
 * the starting point of the later scan. Each failure or verdict releases the run before the sink
 * hears of it.
 */
#include "checker/engine/census.h"

#include "checker/engine/break_handler.h"
#include "platform/doscalls.h"
#include "platform/linecount.h"
#include "platform/runtime.h"

bool openAndAllocate(const char* sourceName, const CheckSink* sink, RunHold* hold, ULONGLONG* fileSize)
{
    APIRET rc = DosOpen(sourceName, &hold->file, OPEN_FLAGS_SEQUENTIAL);
    if (rc != NO_ERROR) {
        sink->openFailed(sink->context, sourceName, rc);
        return false;
    }
    hold->fileOpen = true;

    FILESTATUS3 status = {};
    rc = DosQueryFileInfo(hold->file, &status);
    if (rc != NO_ERROR) {
        releaseRun(hold);
        sink->sizeFailed(sink->context, sourceName, rc);
        return false;
    }
    *fileSize = status.cbFile;
    hold->censusFile = status.identity;
    if (*fileSize == 0) {
        releaseRun(hold);
        sink->emptyFile(sink->context, sourceName);
        return false;
    }

    if (sink->lentMemory != nullptr) {
        // The loan is noted beside the borrowed pointers, because these buffers belong to the
        // front end and are not heap blocks of this run.
        hold->lentMemory = sink->lentMemory;
        hold->readBuffer = sink->lentMemory->readBuffer;
        hold->lineCopy = sink->lentMemory->lineCopy;
        return true;
    }
    hold->readBuffer = static_cast<char*>(heapAllocZeroed(readBufferSize));
    if (hold->readBuffer != nullptr) hold->lineCopy = static_cast<char*>(heapAllocZeroed(lineCopySize));
    // Covers both allocations, as lineCopy stays null when readBuffer could not be had.
    if (hold->lineCopy == nullptr) {
        releaseRun(hold);
        sink->noMemory(sink->context);
        return false;
    }
    return true;
}

void registerBreakHandler(RunHold* hold, PEXCEPTIONREGISTRATIONRECORD breakRegistration)
{
    breakRegistration->ExceptionHandler = breakHandler;
    DosSetExceptionHandler(breakRegistration);
    hold->breakRegistration = breakRegistration;
}

bool lineEndCensus(const char* sourceName, const CheckSink* sink, ULONGLONG fileSize, RunHold* hold,
                   ScanStart* scanStart)
{
    const LineEndCounter countLineEnds = lineEndCounter();
    auto* block = reinterpret_cast<unsigned char*>(hold->readBuffer);
    LineEndCounts counts = {};
    // Set before the first block, so that the whole file is counted under the same setting.
    counts.nulWanted = sink->countsNul;
    for (;;) {
        if (windDownAtCheckpoint(hold)) return false;
        ULONG bytesRead = 0;
        const APIRET rc = DosRead(hold->file, block, censusBlockSize, &bytesRead);
        // A read that a break cut short is no failure of the file.
        if (rc == ERROR_INTERRUPT && windDownAtCheckpoint(hold)) return false;
        // An interrupted read without a pending break also ends here and is told as a read
        // failure.
        if (rc != NO_ERROR) {
            releaseRun(hold);
            sink->readFailed(sink->context, sourceName, rc);
            return false;
        }
        if (windDownAtCheckpoint(hold)) return false;
        if (bytesRead == 0) break;
        countLineEnds(block, bytesRead, &counts);
    }
    DosClose(hold->file);
    hold->fileOpen = false;
    // Runs once, after the last block and before the counts are handed to the sink or used for
    // scanStart.
    watchFileEnd(&counts);
    // Told before the verdicts, so the sink gets the counts of a rejected file too, but none after
    // a failed read or a break.
    sink->lineEndsCounted(sink->context, counts, hold->censusFile);

    // Lone CRs and lone LFs in equal number would pass the first test; the second finds them,
    // since they add nothing to crlfCount.
    if (counts.crCount != counts.lfCount || counts.crCount != counts.crlfCount) {
        releaseRun(hold);
        sink->mixedLineEnds(sink->context, sourceName, counts);
        return false;
    }
    if (windDownAtCheckpoint(hold)) return false;

    // Every line end is a pair by now.
    if (lineEndsTooRare(fileSize, LineEndTally{counts.crlfCount})) {
        releaseRun(hold);
        sink->lineEndsTooRare(sink->context, sourceName);
        return false;
    }
    // scanStart is filled only past this last checkpoint, so the caller may use it only after a
    // true result. When no loud line was found, nothingToList becomes true.
    if (windDownAtCheckpoint(hold)) return false;
    *scanStart = ScanStart{!counts.loudFound, counts.loudLineStart, counts.linesBeforeLoud};
    return true;
}
