/*
 * Reads a file to its end in blocks and accepts it only if its line ends are all CR LF pairs and
 * not too rare for its size. openAndAllocate must come first, since lineEndCensus reads through
 * the handle and into the buffer it leaves in hold. Whatever is taken is noted in hold, so that a
 * failing step can give everything back through releaseRun before it prints its message. A false
 * result therefore means that the run is over and the caller has nothing to report.
 */
#include "census.h"

#include "../platform/doscalls.h"
#include "../platform/linecount.h"
#include "../platform/runtime.h"
#include "break_handler.h"
#include "messages.h"

namespace {

// Read-only, never creating, not inherited, and read front to back once.
constexpr ULONG censusOpenFlags = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
constexpr ULONG censusOpenMode =
    OPEN_FLAGS_SEQUENTIAL | OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYWRITE | OPEN_ACCESS_READONLY;

void printMixedLineEnds(const char* sourceName, const LineEndCounts& counts)
{
    messagePrint(msgMixed1, sourceName);
    messagePrint(msgMixed2);
    messagePrint(msgMixed3);
    messagePrint(msgMixedCr, static_cast<RunCounter>(counts.crCount));
    messagePrint(msgMixedLf, static_cast<RunCounter>(counts.lfCount));
    messagePrint(msgMixedCrlf, static_cast<RunCounter>(counts.crlfCount));
}

void printTooRare(const char* sourceName)
{
    messagePrint(msgRare1, sourceName);
    messagePrint(msgRare2);
    messagePrint(msgRare3);
}

}  // namespace

bool openAndAllocate(const char* sourceName, RunHold* hold, ULONGLONG* fileSize)
{
    ULONG action = 0;
    APIRET rc = DosOpen(sourceName, &hold->file, &action, 0, FILE_NORMAL, censusOpenFlags,
                        censusOpenMode, nullptr);
    if (rc != NO_ERROR) {
        messagePrint(msgOpenFailed, sourceName, rc);
        return false;
    }
    // Set only after the open succeeded, so hold never claims a handle it does not have.
    hold->fileOpen = true;

    FILESTATUS3 status = {};
    rc = DosQueryFileInfo(hold->file, FIL_STANDARD, &status, sizeof status);
    if (rc != NO_ERROR) {
        releaseRun(hold);
        messagePrint(msgSizeFailed, sourceName, rc);
        return false;
    }
    *fileSize = status.cbFile;
    // Kept in hold because it must outlast the handle, which lineEndCensus closes.
    hold->censusFile = status.identity;
    if (*fileSize == 0) {
        releaseRun(hold);
        messagePrint(msgEmptyFile, sourceName);
        return false;
    }

    hold->readBuffer = static_cast<char*>(heapAllocZeroed(workBufferSize));
    // Tried only when the first block was granted, so the one test of lineCopy below covers both
    // failures. This relies on hold->lineCopy being null on entry.
    if (hold->readBuffer != nullptr) hold->lineCopy = static_cast<char*>(heapAllocZeroed(workBufferSize));
    if (hold->lineCopy == nullptr) {
        releaseRun(hold);
        messagePrint(msgNoMemory);
        return false;
    }
    return true;
}

void registerBreakHandler(RunHold* hold, PEXCEPTIONREGISTRATIONRECORD breakRegistration)
{
    // The handler goes in before the record is registered, since a signal may arrive from then on.
    breakRegistration->ExceptionHandler = breakHandler;
    DosSetExceptionHandler(breakRegistration);
    hold->breakRegistration = breakRegistration;
}

// With 3 pairs, a size of 606 leaves 600 net bytes and 599 / 200 = 2, which is accepted; 607
// leaves 601 and 600 / 200 = 3, too rare. The test against 200 also keeps netTotal - 1 from
// wrapping at zero, and accepts a file of up to 200 bytes without any line end.
bool lineEndsTooRare(ULONGLONG fileSize, RunCounter crlfCount)
{
    // The two bytes of each pair are distinct bytes of the file, unless the
    // file grew after it was sized: then there is no net text to speak of.
    const ULONGLONG pairBytes = 2 * static_cast<ULONGLONG>(crlfCount);
    const ULONGLONG netTotal = fileSize > pairBytes ? fileSize - pairBytes : 0;
    // netTotal > 200 * crlfCount, in a form that cannot overflow.
    return netTotal > 200 && (netTotal - 1) / 200 >= crlfCount;
}

bool lineEndCensus(const char* sourceName, ULONGLONG fileSize, RunHold* hold)
{
    const LineEndCounter countLineEnds = lineEndCounter();
    auto* block = reinterpret_cast<unsigned char*>(hold->readBuffer);
    LineEndCounts counts = {};
    for (;;) {
        if (windDownAtCheckpoint(hold)) return false;
        ULONG bytesRead = 0;
        const APIRET rc = DosRead(hold->file, block, censusBlockSize, &bytesRead);
        if (rc != NO_ERROR) {
            releaseRun(hold);
            messagePrint(msgReadFailed, sourceName, rc);
            return false;
        }
        // Asked again after the read, so a break that came during it ends the run before the block
        // is counted.
        if (windDownAtCheckpoint(hold)) return false;
        // The end is where a read delivers nothing, not where fileSize says, so a file that has
        // grown is read on.
        if (bytesRead == 0) break;
        countLineEnds(block, bytesRead, &counts);
    }
    DosClose(hold->file);
    // Cleared with the close, so a later releaseRun does not find the handle still marked open.
    hold->fileOpen = false;

    // A pair counts in all three, so equality means no lone CR or LF. Both tests are needed: 5
    // pairs, one lone CR and one lone LF give 6, 6 and 5, which only the second catches.
    if (counts.crCount != counts.lfCount || counts.crCount != counts.crlfCount) {
        releaseRun(hold);
        printMixedLineEnds(sourceName, counts);
        return false;
    }
    if (windDownAtCheckpoint(hold)) return false;

    if (lineEndsTooRare(fileSize, counts.crlfCount)) {
        releaseRun(hold);
        printTooRare(sourceName);
        return false;
    }
    if (windDownAtCheckpoint(hold)) return false;
    return true;
}
