#include "checker/engine/scan.h"

#include <cstring>

#include "platform/line_rules.h"
#include "platform/textstream.h"

namespace {

// Lists the lines from the first loud one on, adding their blanks to
// blankTotal. False when the run has ended on the way: its stream could not
// be opened, or a break wound it down.
bool listLoudLines(const char* sourceName, const CheckSink* sink, RunHold* hold, const ScanStart& scanStart,
                   RunCounter* blankTotal)
{
    // Only the file the census counted is listed: the name may lead
    // elsewhere by now. The lines before the first loud one are quiet.
    void* streamMemory = hold->lentMemory != nullptr ? hold->lentMemory->streamMemory : nullptr;
    hold->sourceStream = textStreamOpen(sourceName, hold->censusFile, scanStart.offset, streamMemory);
    if (hold->sourceStream == nullptr) {
        releaseRun(hold);
        sink->streamOpenFailed(sink->context, sourceName);
        return false;
    }

    RunCounter lineNumber = scanStart.linesBefore;
    char* line = hold->readBuffer;
    for (;;) {
        // Lines that can only be counted are counted in bulk, with one break
        // check for the lot: what a break leaves printed is the same.
        LineInPlace taken{};
        const std::size_t quiet = textStreamSkipQuietLines(hold->sourceStream, lineReadLimit, &taken);
        if (quiet != 0) {
            if (windDownAtCheckpoint(hold)) return false;
            lineNumber += quiet;
        }
        if (taken.text != nullptr) {
            // fast path: the line after them, whole in the stream's buffer,
            // is judged where it lies. Nothing is cut from it, so its text
            // there is the copy that a report quotes.
            if (windDownAtCheckpoint(hold)) return false;
            ++lineNumber;
            const RunCounter lineBlanks = trailingBlanks(taken.text, taken.length);
            if (lineBlanks == 0) continue;
            *blankTotal += lineBlanks;
            sink->blanksAtLineEnd(sink->context, lineNumber, taken.text, taken.length, lineBlanks);
            continue;
        }
        const std::size_t stored = textStreamReadLine(hold->sourceStream, line, lineReadLimit);
        if (stored == 0) {
            // A read that a break cut short is no end of the file: the
            // checkpoint after the read winds down instead of summing up.
            if (textStreamInterrupted(hold->sourceStream) && windDownAtCheckpoint(hold)) return false;
            break;
        }
        if (windDownAtCheckpoint(hold)) return false;
        ++lineNumber;
        if (stored == lineReadLimit - 1 && line[stored - 1] != '\n') sink->lineCut(sink->context, lineNumber);
        std::size_t length = textBeforeNul(line, stored);
        if (length == 0) continue;
        if (line[length - 1] == '\n') --length;  // the line end is no part of the text
        const RunCounter lineBlanks = trailingBlanks(line, length);
        // Only a reported line is quoted, so only its copy is taken, before the cut.
        if (lineBlanks != 0) {
            std::memcpy(hold->lineCopy, line, length);
            hold->lineCopy[length] = '\0';
            line[length - lineBlanks] = '\0';
        }
        if (windDownAtCheckpoint(hold)) return false;
        if (lineBlanks == 0) continue;
        *blankTotal += lineBlanks;
        sink->blanksAtLineEnd(sink->context, lineNumber, hold->lineCopy, length, lineBlanks);
    }
    return true;
}

}  // namespace

void trailingBlankScan(const char* sourceName, const CheckSink* sink, RunHold* hold, const ScanStart& scanStart)
{
    RunCounter blankTotal = 0;
    // fast path: every line is quiet, so reading them again would list
    // nothing; the file is as the census left it, or the run could not tell.
    if (!scanStart.nothingToList && !listLoudLines(sourceName, sink, hold, scanStart, &blankTotal)) return;
    releaseFileAndBuffers(hold);
    sink->scanEnded(sink->context, sourceName, blankTotal);
    removeBreakRegistration(hold);
}
