#include "linereader.h"

#include <cassert>
#include <cstdint>
#include <cstring>

// The pass over quiet lines is vectorised with SSE2, which every x86-64 CPU
// has; a portable build (RANDVEEG_PORTABLE) reads every line one by one.
#if defined(__SSE2__) && !defined(RANDVEEG_PORTABLE)
#define RANDVEEG_VECTOR_READER 1
#include <emmintrin.h>
#endif

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;
constexpr unsigned char EndOfFileMark = 0x1A;  // dropped when it is the file's last byte

// Moves the undelivered byte (at most one) to the end of the lead and reads
// on behind it.
void refill(LineReader* reader)
{
    const std::size_t kept = reader->end - reader->pos;
    assert(kept <= 1);
    if (kept == 1) reader->buffer[lineReaderLead - 1] = reader->buffer[reader->pos];
    reader->pos = lineReaderLead - kept;
    reader->end = lineReaderLead;
    reader->decidedEnd = reader->pos;

    const long got = reader->read(reader->context, reader->buffer + lineReaderLead, reader->readSize);
    if (got < 0) {
        reader->failed = true;
        reader->interrupted = got == lineSourceInterrupted;
        return;
    }
    if (got > 0) {
        reader->end += static_cast<std::size_t>(got);
        // A CR or a 0x1A as the last byte read so far cannot be delivered yet:
        // what follows it (an LF, more data, or the end) decides what it stands for.
        const unsigned char last = reader->buffer[reader->end - 1];
        reader->decidedEnd = reader->end - (last == CR || last == EndOfFileMark ? 1 : 0);
    } else {
        reader->atEnd = true;
        if (kept == 1 && reader->buffer[reader->pos] == EndOfFileMark) reader->pos = reader->end;
        reader->decidedEnd = reader->end;
    }
    // The quiet pass finds no LF in the slack: its loads past the data see zeros.
    std::memset(reader->buffer + reader->end, 0, lineReaderSpan);
}

// Any line, in pieces across refills.
std::size_t generalLine(LineReader* reader, char* destination, std::size_t limit)
{
    const std::size_t maxChars = limit - 1;
    std::size_t stored = 0;

    while (!reader->failed) {
        if (reader->pos == reader->decidedEnd) {
            if (reader->atEnd) break;
            refill(reader);
            continue;
        }

        // Within [pos, decidedEnd) every CR has its successor in the buffer, and
        // the only CR LF pair a line can hold is the one that ends it. So with
        // `need` characters still allowed, need + 1 raw bytes are enough to
        // find a line end that fits.
        const unsigned char* raw = reader->buffer + reader->pos;
        const std::size_t need = maxChars - stored;
        const std::size_t available = reader->decidedEnd - reader->pos;
        const std::size_t window = available < need + 1 ? available : need + 1;
        const auto* lf = static_cast<const unsigned char*>(std::memchr(raw, LF, window));

        if (lf != nullptr) {
            const std::size_t k = static_cast<std::size_t>(lf - raw);
            const bool pair = k > 0 && raw[k - 1] == CR;
            const std::size_t delivered = pair ? k : k + 1;
            if (delivered <= need) {
                std::memcpy(destination + stored, raw, delivered - 1);
                destination[stored + delivered - 1] = static_cast<char>(LF);
                stored += delivered;
                reader->pos += k + 1;
                break;
            }
            // The LF would be one character too many: it starts the next line.
        }

        const std::size_t taken = window == need + 1 ? need : window;
        std::memcpy(destination + stored, raw, taken);
        stored += taken;
        reader->pos += taken;
        if (stored == maxChars) break;
    }

    if (reader->failed) return 0;  // a failed read loses the line it interrupted
    destination[stored] = '\0';
    return stored;
}

}  // namespace

void lineReaderInit(LineReader* reader, LineSourceRead read, void* context,
                    unsigned char* buffer, std::size_t readSize)
{
    assert(readSize >= 1);
    *reader = LineReader{read, context, buffer, readSize, lineReaderLead, lineReaderLead, lineReaderLead,
                         false, false, false};
}

std::size_t lineReaderNext(LineReader* reader, char* destination, std::size_t limit)
{
    assert(limit >= 2);
    return generalLine(reader, destination, limit);
}

#if defined(RANDVEEG_VECTOR_READER)

namespace {

// Lane masks of the lineReaderSpan bytes at `bytes` that equal `value`.
std::uint64_t lanesEqual(const unsigned char* bytes, __m128i value)
{
    constexpr std::size_t chunk = 16;
    std::uint64_t lanes = 0;
    for (std::size_t c = 0; c < lineReaderSpan / chunk; ++c) {
        const __m128i bytesHere = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + c * chunk));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytesHere, value)));
        lanes |= static_cast<std::uint64_t>(hits) << (c * chunk);
    }
    return lanes;
}

// The set bits of a window's lane mask, without a library call on CPUs
// whose baseline has no population count instruction.
unsigned countLanes(std::uint64_t lanes)
{
#if defined(__POPCNT__)
    return static_cast<unsigned>(__builtin_popcountll(lanes));
#else
    lanes -= lanes >> 1 & 0x5555555555555555u;
    lanes = (lanes & 0x3333333333333333u) + (lanes >> 2 & 0x3333333333333333u);
    lanes = (lanes + (lanes >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>(lanes * 0x0101010101010101u >> 56);
#endif
}

bool isBlankByte(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// The line ends among `ends` (more than a few) that close a line whose text
// ends in a blank: an LF after a blank, or after a CR that follows a blank,
// found for all lanes at once. Lanes before `from` belong to no line ahead.
std::uint64_t endsAfterBlank(const unsigned char* window, std::uint64_t ends, std::size_t w, std::size_t from)
{
    const std::uint64_t blank = lanesEqual(window, _mm_set1_epi8(' ')) | lanesEqual(window, _mm_set1_epi8('\t'));
    const std::uint64_t cr = lanesEqual(window, _mm_set1_epi8(static_cast<char>(CR)));
    const std::uint64_t blankBefore1 = w > from && isBlankByte(window[-1]) ? 1 : 0;
    const std::uint64_t blankBefore2 = w > from + 1 && isBlankByte(window[-2]) ? 1 : 0;
    const std::uint64_t crBefore1 = w > from && window[-1] == CR ? 1 : 0;
    const std::uint64_t blankBefore = blank << 1 | blankBefore1;
    const std::uint64_t crBefore = cr << 1 | crBefore1;
    const std::uint64_t blankTwoBefore = blank << 2 | blankBefore1 << 1 | blankBefore2;
    return ends & (blankBefore | (crBefore & blankTwoBefore));
}

// Whether the mask has more than four lanes set.
bool manyLanes(std::uint64_t lanes)
{
    for (int i = 0; i < 4; ++i) lanes &= lanes - 1;
    return lanes != 0;
}

}  // namespace

std::size_t lineReaderSkipQuiet(LineReader* reader, std::size_t limit)
{
    // Lines shorter than a window are then surely within the limit.
    if (limit <= lineReaderSpan) return 0;
    if (reader->pos == reader->decidedEnd && !reader->atEnd && !reader->failed) refill(reader);
    if (reader->failed) return 0;

    const std::size_t maxChars = limit - 1;
    const std::size_t from = reader->pos;
    std::size_t passed = 0;
    std::size_t lineStart = from;
    for (std::size_t w = from; w < reader->decidedEnd; w += lineReaderSpan) {
        const unsigned char* window = reader->buffer + w;
        std::uint64_t lfLanes = lanesEqual(window, _mm_set1_epi8(static_cast<char>(LF)));
        std::uint64_t nulLanes = lanesEqual(window, _mm_setzero_si128());
        const std::size_t left = reader->decidedEnd - w;
        if (left < lineReaderSpan) {
            const std::uint64_t within = (std::uint64_t{1} << left) - 1;
            lfLanes &= within;
            nulLanes &= within;
        }
        // A line holding a NUL is left to be read, since its text ends there.
        const std::uint64_t ends = nulLanes == 0 ? lfLanes : lfLanes & ((nulLanes & (~nulLanes + 1)) - 1);
        if (ends == 0) {
            if (nulLanes != 0) break;
            continue;
        }
        if (!manyLanes(ends)) {
            // Few line ends, as in prose: each is looked at.
            for (std::uint64_t rest = ends; rest != 0; rest &= rest - 1) {
                const std::size_t at = w + static_cast<std::size_t>(__builtin_ctzll(rest));
                if (at - lineStart >= maxChars) goto done;  // a piece of a long line
                // The text's last character: before the LF, or before the CR of a pair.
                std::size_t last = at;
                if (last > lineStart && reader->buffer[last - 1] == CR) --last;
                if (last > lineStart && isBlankByte(reader->buffer[last - 1])) goto done;
                ++passed;
                lineStart = at + 1;
            }
            if (nulLanes != 0) break;
            continue;
        }
        {
            // Many, as in a run of empty lines: all lanes at once.
            const std::uint64_t loud = endsAfterBlank(window, ends, w, from);
            const std::uint64_t quiet = loud == 0 ? ends : ends & ((loud & (~loud + 1)) - 1);
            if (quiet != 0) {
                // Only the first line end of a window can close a piece of a long line.
                const std::size_t first = w + static_cast<std::size_t>(__builtin_ctzll(quiet));
                if (first - lineStart >= maxChars) break;
                passed += countLanes(quiet);
                lineStart = w + static_cast<std::size_t>(63 - __builtin_clzll(quiet)) + 1;
            }
            if (loud != 0 || nulLanes != 0) break;
        }
    }
done:
    reader->pos = lineStart;
    return passed;
}

#else

std::size_t lineReaderSkipQuiet(LineReader*, std::size_t)
{
    return 0;  // every line is read one by one
}

#endif
