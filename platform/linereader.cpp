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
                         false, false};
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

std::size_t lineReaderSkipQuiet(LineReader* reader, std::size_t limit)
{
#if defined(__SSE2__)
    // Lines shorter than a window are then surely within the limit.
    if (limit <= lineReaderSpan) return 0;
    if (reader->pos == reader->decidedEnd && !reader->atEnd && !reader->failed) refill(reader);
    if (reader->failed) return 0;

    const std::size_t maxChars = limit - 1;
    const unsigned char* bytes = reader->buffer;
    const __m128i lf = _mm_set1_epi8(static_cast<char>(LF));
    const __m128i cr = _mm_set1_epi8(static_cast<char>(CR));
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i zero = _mm_setzero_si128();

    std::size_t passed = 0;
    std::size_t lineStart = reader->pos;
    // Blank and CR lanes of the window before, for the line ends at the front
    // of this one; nothing before pos belongs to the lines ahead.
    std::uint64_t blankCarry = 0;
    std::uint64_t crCarry = 0;
    for (std::size_t w = reader->pos; w < reader->decidedEnd; w += lineReaderSpan) {
        std::uint64_t lfLanes = 0, crLanes = 0, blankLanes = 0, nulLanes = 0;
        for (std::size_t c = 0; c < spanChunks; ++c) {
            const __m128i chunk = loadChunk(bytes + w, c);
            const auto at = [&](__m128i hits) {
                return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << (c * lineReaderChunk);
            };
            lfLanes |= at(_mm_cmpeq_epi8(chunk, lf));
            crLanes |= at(_mm_cmpeq_epi8(chunk, cr));
            blankLanes |= at(_mm_or_si128(_mm_cmpeq_epi8(chunk, space), _mm_cmpeq_epi8(chunk, tab)));
            nulLanes |= at(_mm_cmpeq_epi8(chunk, zero));
        }
        const std::size_t left = reader->decidedEnd - w;
        if (left < lineReaderSpan) {
            const std::uint64_t within = (std::uint64_t{1} << left) - 1;
            lfLanes &= within;
            nulLanes &= within;
        }
        // An LF after a blank, or after a CR that follows a blank, ends a
        // line whose text ends in a blank.
        const std::uint64_t blankBefore = blankLanes << 1 | blankCarry >> 63;
        const std::uint64_t crBefore = crLanes << 1 | crCarry >> 63;
        const std::uint64_t blankTwoBefore = blankLanes << 2 | blankCarry >> 62;
        const std::uint64_t loud = lfLanes & (blankBefore | (crBefore & blankTwoBefore));
        const std::uint64_t stops = loud | nulLanes;
        const std::uint64_t quiet = stops == 0 ? lfLanes : lfLanes & ((stops & -stops) - 1);
        if (quiet != 0) {
            // Only the first line end of a window can close a long line.
            const std::size_t first = w + static_cast<std::size_t>(__builtin_ctzll(quiet));
            if (first - lineStart >= maxChars) break;
            passed += static_cast<std::size_t>(__builtin_popcountll(quiet));
            lineStart = w + static_cast<std::size_t>(63 - __builtin_clzll(quiet)) + 1;
        }
        if (stops != 0) break;
        blankCarry = blankLanes;
        crCarry = crLanes;
    }
    reader->pos = lineStart;
    return passed;
#else
    (void)reader;
    (void)limit;
    return 0;
#endif
}
