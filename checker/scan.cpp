#include "scan.h"

#include <cstring>

#include "../platform/runtime.h"
#include "break_handler.h"
#include "messages.h"

namespace {

// Exactly TAB and SPACE, whatever the locale: 0xFF, FF, VT and the rest are text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Cuts the trailing blanks of the zero-terminated line of the given length
// and returns how many were cut.
RunCounter cutTrailingBlanks(char* line, std::size_t length)
{
    std::size_t kept = length;
    while (kept > 0 && isBlank(line[kept - 1])) --kept;
    line[kept] = '\0';
    return length - kept;
}

void printSummary(const char* sourceName, RunCounter blankTotal)
{
    if (blankTotal != 0) {
        messagePrint(msgBlankTotal, blankTotal, sourceName);
        return;
    }
    messagePrint(msgNoBlanks, sourceName);
}

}  // namespace

void trailingBlankScan(const char* sourceName, RunHold* hold)
{
    hold->sourceStream = textStreamOpen(sourceName);
    if (hold->sourceStream == nullptr) {
        releaseRun(hold);
        messagePrint(msgStreamOpenFailed, sourceName);
        return;
    }

    RunCounter lineNumber = 0;
    RunCounter blankTotal = 0;
    char* line = hold->readBuffer;
    std::size_t stored = 0;
    while ((stored = textStreamReadLine(hold->sourceStream, line, lineReadLimit)) != 0) {
        if (breakCheckpoint()) {
            releaseRun(hold);
            return;
        }
        ++lineNumber;
        // The text ends at its first NUL; a line that starts with one has none.
        std::size_t length = std::strlen(line);
        if (length == 0) continue;
        if (line[length - 1] == '\n') line[--length] = '\0';
        std::memcpy(hold->lineCopy, line, length + 1);
        const RunCounter lineBlanks = cutTrailingBlanks(line, length);
        if (breakCheckpoint()) {
            releaseRun(hold);
            return;
        }
        if (lineBlanks == 0) continue;
        blankTotal += lineBlanks;
        messagePrint(msgReportLine, lineNumber, hold->lineCopy, lineBlanks);
    }

    releaseFileAndBuffers(hold);
    printSummary(sourceName, blankTotal);
    removeBreakRegistration(hold);
}
