#include "linereader.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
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
    // The fast path finds no LF in the slack: its loads past the data see zeros.
    std::memset(reader->buffer + reader->end, 0, lineReaderSpan);
}

// Any line, in pieces across refills: the reference for the fast path.
// Kept out of line, so that the fast path saves no registers for it.
__attribute__((noinline)) std::size_t generalLine(LineReader* reader, char* destination, std::size_t limit)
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

#if defined(__SSE2__)

constexpr std::size_t spanChunks = lineReaderSpan / lineReaderChunk;

// Read from offset lineReaderSpan - n on, lineReaderSpan bytes of keptLanes
// are 0xFF for the first n lanes and 0 for the rest; likewise lfLane holds an
// LF in lane n alone.
constexpr auto keptLanes = [] {
    struct Table {
        unsigned char lanes[2 * lineReaderSpan];
    } table{};
    for (std::size_t i = 0; i < lineReaderSpan; ++i) table.lanes[i] = 0xFF;
    return table;
}();
constexpr auto lfLane = [] {
    struct Table {
        unsigned char lanes[2 * lineReaderSpan];
    } table{};
    table.lanes[lineReaderSpan] = LF;
    return table;
}();

__m128i loadChunk(const unsigned char* bytes, std::size_t c)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + c * lineReaderChunk));
}

// Lane masks of the 64 bytes at `bytes` that equal `value`.
std::uint64_t lanesEqual(const unsigned char* bytes, __m128i value)
{
    std::uint64_t lanes = 0;
    for (std::size_t c = 0; c < spanChunks; ++c) {
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(loadChunk(bytes, c), value)));
        lanes |= static_cast<std::uint64_t>(hits) << (c * lineReaderChunk);
    }
    return lanes;
}

// fast path: a line of at most lineReaderSpan raw bytes that lies within
// [pos, decidedEnd), handled with a fixed amount of work and no branch on
// where its LF falls, since line lengths vary too much to predict. Returns the
// characters stored, or 0 when the line needs the general path; the
// destination may then hold chunks already.
std::size_t shortLine(LineReader* reader, char* destination, std::size_t limit)
{
    const unsigned char* raw = reader->buffer + reader->pos;

    // The buffer's slack keeps these loads within it, and the bytes past the
    // data are zeros: an LF found lies before decidedEnd, since the one byte
    // held back at the end is a CR or a 0x1A.
    __m128i chunk[spanChunks];
    std::uint64_t lfLanes = 0;
    const __m128i lf = _mm_set1_epi8(static_cast<char>(LF));
    for (std::size_t c = 0; c < spanChunks; ++c) {
        chunk[c] = loadChunk(raw, c);
        const auto lanes = static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk[c], lf)));
        lfLanes |= lanes << (c * lineReaderChunk);
    }
    if (lfLanes == 0) return 0;

    const auto k = static_cast<std::size_t>(__builtin_ctzll(lfLanes));
    assert(k < reader->decidedEnd - reader->pos);
    const bool pair = k > 0 && raw[k - 1] == CR;
    const std::size_t delivered = pair ? k : k + 1;
    if (delivered > limit - 1) return 0;  // the LF starts the next line

    // Every chunk keeps the text before the line's LF, gets the LF in its
    // place (where a pair's CR stood) and zeros from the terminating zero on.
    const std::size_t textLength = delivered - 1;
    const unsigned char* kept = keptLanes.lanes + lineReaderSpan - textLength;
    const unsigned char* lineEnd = lfLane.lanes + lineReaderSpan - textLength;
    for (std::size_t c = 0; c < spanChunks; ++c) {
        const __m128i text = _mm_and_si128(chunk[c], loadChunk(kept, c));
        const __m128i bytes = _mm_or_si128(text, loadChunk(lineEnd, c));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + c * lineReaderChunk), bytes);
    }
    if (delivered == lineReaderSpan) destination[delivered] = '\0';  // just past the chunks
    reader->pos += k + 1;
    return delivered;
}

#endif

}  // namespace

void lineReaderInit(LineReader* reader, LineSourceRead read, void* context,
                    unsigned char* buffer, std::size_t readSize)
{
    assert(readSize >= 1);
    *reader = LineReader{read, context, buffer, readSize, lineReaderLead, lineReaderLead, lineReaderLead,
                         false, false, false};
}

std::size_t lineTextLength(const char* line, std::size_t stored)
{
#if defined(__SSE2__)
    // An empty line: it is stored byte by byte.
    if (stored == 1) return line[0] != '\0' ? 1 : 0;
    if (stored <= lineReaderSpan) {
        const std::uint64_t nulLanes = lanesEqual(reinterpret_cast<const unsigned char*>(line), _mm_setzero_si128());
        // No lane past the line needs masking: its terminating zero lies
        // within the chunks. No branch depends on the line's length.
        return nulLanes != 0 ? static_cast<std::size_t>(__builtin_ctzll(nulLanes)) : stored;
    }
#endif
    const void* nul = std::memchr(line, '\0', stored);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - line) : stored;
}

std::size_t lineReaderNext(LineReader* reader, char* destination, std::size_t limit)
{
    assert(limit >= 2);
#if defined(__SSE2__)
    // Most lines lie whole in the buffer and are short; every chunk of the
    // fast path is stored whole, so the limit must hold them all.
    if (limit >= lineReaderSpan) {
        if (reader->pos == reader->decidedEnd && !reader->atEnd && !reader->failed) refill(reader);
        if (reader->pos != reader->decidedEnd && !reader->failed) {
            // An empty line, CR LF alone: a CR before decidedEnd has its successor
            // in the buffer.
            const unsigned char* raw = reader->buffer + reader->pos;
            if (raw[0] == CR && raw[1] == LF) {
                destination[0] = static_cast<char>(LF);
                destination[1] = '\0';
                reader->pos += 2;
                return 1;
            }
            const std::size_t whole = shortLine(reader, destination, limit);
            if (whole != 0) return whole;
        }
    }
#endif
    return generalLine(reader, destination, limit);
}

#if defined(__SSE2__)

namespace {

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

}  // namespace

std::size_t lineReaderSkipQuiet(LineReader*, std::size_t)
{
    return 0;  // every line is read one by one
}

#endif
