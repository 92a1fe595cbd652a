/*
 * Counts line ends and looks for loud lines byte by byte. Counting carries its state from block to
 * block in LineEndCounts, so blocks must come in file order, with watchFileEnd after the last. The
 * pass over a buffer keeps no state between calls.
 */
#include "platform/linecount.h"

namespace {

void foundLoud(LineEndCounts* counts, std::uint64_t linesBefore)
{
    counts->loudFound = true;
    counts->loudLineStart = counts->lineStart;
    counts->linesBeforeLoud = linesBefore;
}

}  // namespace

void countLineEndsScalar(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    unsigned char previous = counts->previousByte;
    unsigned char beforePrevious = counts->byteBeforePrevious;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char b = bytes[i];
        const std::uint64_t at = counts->offset + i;
        if (b == 0x0D) {
            ++counts->crCount;
        } else if (b == 0x0A) {
            ++counts->lfCount;
            if (previous == 0x0D) ++counts->crlfCount;
        }
        if (!counts->loudFound) {
            if (b == 0x0A) {
                // lfCount already includes this line's own LF, hence the 1 taken off.
                if (isBlank(previous) || (previous == 0x0D && isBlank(beforePrevious)))
                    foundLoud(counts, counts->lfCount - 1);
                counts->lineStart = at + 1;
            } else if (b == 0x00 || at - counts->lineStart >= quietLineLimit) {
                foundLoud(counts, counts->lfCount);
            }
        }
        if (b == 0x00) counts->nulFound = true;
        beforePrevious = previous;
        previous = b;
    }
    counts->previousByte = previous;
    counts->byteBeforePrevious = beforePrevious;
    counts->offset += length;
}

std::size_t passQuietLinesScalar(const unsigned char* bytes, std::size_t from, std::size_t end,
                                 std::size_t maxChars, QuietStop* stop)
{
    std::size_t passed = 0;
    std::size_t lineStart = from;
    std::size_t i = from;
    for (; i < end; ++i) {
        const unsigned char b = bytes[i];
        if (b == 0x00) break;
        if (b != 0x0A) continue;
        if (isBlank(bytes[i - 1]) || (bytes[i - 1] == 0x0D && isBlank(bytes[i - 2]))) break;
        if (i - lineStart >= maxChars) break;
        ++passed;
        lineStart = i + 1;
    }
    *stop = QuietStop{lineStart, i};
    return passed;
}

void watchFileEnd(LineEndCounts* counts)
{
    // An empty file has no last line, so nothing is loud.
    if (!counts->loudFound && counts->offset != 0 && counts->previousByte != 0x0A)
        foundLoud(counts, counts->lfCount);
}
