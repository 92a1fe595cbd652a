#include "scan.h"

#include <cstring>

#include "../platform/linereader.h"
#include "../platform/runtime.h"
#include "break_handler.h"
#include "messages.h"

namespace {

static_assert(workBufferSize >= lineReaderSpan, "lineTextLength may read a short line's chunks");

// Exactly TAB and SPACE, whatever the locale: 0xFF, FF, VT and the rest are text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// How many blanks end the line of the given length, counted back from its end.
RunCounter trailingBlanks(const char* line, std::size_t length)
{
    std::size_t kept = length;
    while (kept > 0 && isBlank(line[kept - 1])) --kept;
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
    // Only the file the census counted is listed: the name may lead
    // elsewhere by now.
    hold->sourceStream = textStreamOpen(sourceName, &hold->censusFile);
    if (hold->sourceStream == nullptr) {
        releaseRun(hold);
        messagePrint(msgStreamOpenFailed, sourceName);
        return;
    }

    RunCounter lineNumber = 0;
    RunCounter blankTotal = 0;
    char* line = hold->readBuffer;
    for (;;) {
        // Lines that can only be counted are counted in bulk, with one break
        // check for the lot: what a break leaves printed is the same.
        const std::size_t quiet = textStreamSkipQuietLines(hold->sourceStream, lineReadLimit);
        if (quiet != 0) {
            if (windDownAtCheckpoint(hold)) return;
            lineNumber += quiet;
        }
        const std::size_t stored = textStreamReadLine(hold->sourceStream, line, lineReadLimit);
        if (stored == 0) {
            // A read that a break cut short is no end of the file: the
            // checkpoint after the read winds down instead of summing up.
            if (textStreamInterrupted(hold->sourceStream) && windDownAtCheckpoint(hold)) return;
            break;
        }
        if (windDownAtCheckpoint(hold)) return;
        ++lineNumber;
        // The text ends at its first NUL; a line that starts with one has none.
        // Branches, not selects: the NUL search then delays no other step.
        std::size_t length = stored;
        const std::size_t textEnd = lineTextLength(line, stored);
        if (__builtin_expect(textEnd != stored, 0)) {
            if (textEnd == 0) continue;
            length = textEnd;
        }
        if (__builtin_expect(line[length - 1] == '\n', 1)) --length;  // the line end is no part of the text
        const RunCounter lineBlanks = trailingBlanks(line, length);
        // Only a reported line is quoted, so only its copy is taken, before the cut.
        if (lineBlanks != 0) {
            std::memcpy(hold->lineCopy, line, length);
            hold->lineCopy[length] = '\0';
            line[length - lineBlanks] = '\0';
        }
        if (windDownAtCheckpoint(hold)) return;
        if (lineBlanks == 0) continue;
        blankTotal += lineBlanks;
        messagePrint(msgReportLine, lineNumber, hold->lineCopy, lineBlanks);
    }

    releaseFileAndBuffers(hold);
    printSummary(sourceName, blankTotal);
    removeBreakRegistration(hold);
}
