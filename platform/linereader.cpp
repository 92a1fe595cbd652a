#include "platform/linereader.h"

#include <cassert>
#include <cstring>

#include "platform/linecount.h"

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


std::size_t lineReaderSkipQuiet(LineReader* reader, std::size_t limit, LineInPlace* taken)
{
    *taken = LineInPlace{nullptr, 0};
    if (reader->pos == reader->decidedEnd && !reader->atEnd && !reader->failed) refill(reader);
    if (reader->failed) return 0;
    const std::size_t maxChars = limit - 1;
    QuietStop stop{};
    const std::size_t passed = quietLinePass()(reader->buffer, reader->pos, reader->decidedEnd, maxChars, &stop);
    reader->pos = stop.next;
    // Within [pos, decidedEnd) a CR before the LF is the pair's, and the
    // line's bytes before it are its characters: no copy needed to tell them.
    if (stop.at < reader->decidedEnd && reader->buffer[stop.at] == LF && stop.at - stop.next < maxChars) {
        std::size_t textEnd = stop.at;
        if (textEnd > stop.next && reader->buffer[textEnd - 1] == CR) --textEnd;
        // The bytes before pos are looked at again only for being a blank
        // or a CR (see passQuietLinesScalar), which a zero byte is not, as
        // the CR or LF it overwrites is not.
        reader->buffer[textEnd] = 0;
        *taken = LineInPlace{reinterpret_cast<char*>(reader->buffer + stop.next), textEnd - stop.next};
        reader->pos = stop.at + 1;
    }
    return passed;
}
