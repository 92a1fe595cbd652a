#include "scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "../platform/linereader.h"
#include "../platform/runtime.h"
#include "break_handler.h"
#include "messages.h"

namespace {

// Exactly TAB and SPACE, whatever the locale: 0xFF, FF, VT and the rest are text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The length of the text up to its first NUL, within the `stored` characters
// of a line read.
std::size_t textLength(const char* line, std::size_t stored)
{
#if defined(__SSE2__)
    // An empty line: the line reader stores it byte by byte.
    if (stored == 1) return line[0] != '\0' ? 1 : 0;
    // A short line is searched in the chunks the line reader stores it in, so
    // each load is served straight from its store. No branch depends on the
    // line's length.
    static_assert(workBufferSize >= lineReaderSpan, "the chunks lie within readBuffer");
    if (stored <= lineReaderSpan) {
        const __m128i zero = _mm_setzero_si128();
        std::uint64_t nulLanes = 0;
        for (std::size_t c = 0; c < lineReaderSpan / lineReaderChunk; ++c) {
            const auto* at = reinterpret_cast<const __m128i*>(line + c * lineReaderChunk);
            const __m128i chunk = _mm_loadu_si128(at);
            const auto lanes = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, zero)));
            nulLanes |= lanes << (c * lineReaderChunk);
        }
        // No lane past the line needs masking: a shorter line's terminating
        // zero lies within the chunks.
        return nulLanes != 0 ? static_cast<std::size_t>(__builtin_ctzll(nulLanes)) : stored;
    }
#endif
    const void* nul = std::memchr(line, '\0', stored);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - line) : stored;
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
    hold->sourceStream = textStreamOpen(sourceName);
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
            if (breakCheckpoint()) {
                releaseRun(hold);
                return;
            }
            lineNumber += quiet;
        }
        const std::size_t stored = textStreamReadLine(hold->sourceStream, line, lineReadLimit);
        if (stored == 0) break;
        if (breakCheckpoint()) {
            releaseRun(hold);
            return;
        }
        ++lineNumber;
        // The text ends at its first NUL; a line that starts with one has none.
        // Branches, not selects: the NUL search then delays no other step.
        std::size_t length = stored;
        const std::size_t textEnd = textLength(line, stored);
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
