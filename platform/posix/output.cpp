// Standard output on POSIX: the messages, formatted straight into one
// buffer, and the writes that deliver it. A break stops the run's work, not
// the delivery of what it printed; a further break once that output waits
// for its reader, a reader that went away or a failing device ends it, and
// nothing here kills the run or hangs it past a further break.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "platform/decimal.h"
#include "platform/posix/posix_breaks.h"
#include "platform/runtime.h"

namespace {

// Large enough that a long report goes out in few writes.
constexpr std::size_t outputBufferSize = 64 * 1024;
// A short literal of a message is copied whole, in a move of this many
// bytes, however long it is: the bytes past it are written over by what
// follows, or lie past outputUsed and are never delivered. The buffer has
// that much room behind its outputBufferSize bytes.
constexpr std::size_t literalMove = 16;
char outputBuffer[outputBufferSize + literalMove];
std::size_t outputUsed = 0;  // outputUsed <= outputBufferSize: bytes not yet delivered

// On a terminal each message is shown as it is printed.
bool outputToTerminal = false;
// Nothing more is delivered: a write failed, or a second break came while
// output waited. What reached standard output is then a prefix of the run's
// output, never a stretch with a gap in it.
bool outputStopped = false;

void stopOutput(int error)
{
    outputStopped = true;
    if (error == EPIPE) raiseReaderGone();
}

// Whether standard output takes a write now or within timeoutMs (-1: no
// limit); false also when a signal cut the wait short.
bool outputWritable(int timeoutMs)
{
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, timeoutMs) > 0;
}

// Whether a write to standard output would have to wait now. When poll
// cannot tell, the write is made and tells.
bool outputWouldWait()
{
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    const int ready = poll(&out, 1, 0);
    return ready == 0 || (ready < 0 && errno == EINTR);
}

// Output after a break waits for its reader, or has waited until a signal
// came: from now on a break may be a further one. True when one has come:
// nothing more is delivered.
bool waitEndedByBreak()
{
    outputWaitsAfterBreak();
    if (furtherBreakTaken()) outputStopped = true;
    return outputStopped;
}

// After a break: every byte is delivered, however long the reader takes,
// unless a further break comes once they wait (furtherBreakTaken). While
// breaks are taken, a write never blocks here with a break unseen: a pipe
// that polls writable takes PIPE_BUF bytes at once, and any other wait is
// cut short by the break watchdog's signal.
void deliverAfterBreak(const char* bytes, std::size_t count)
{
    while (count > 0) {
        if (outputWouldWait()) {
            if (waitEndedByBreak()) return;
            outputWritable(-1);  // until there is room, or a signal comes
            continue;
        }
        const ssize_t put = write(STDOUT_FILENO, bytes, count < PIPE_BUF ? count : PIPE_BUF);
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            if (waitEndedByBreak()) return;  // the write waited
        } else if (put == 0 || errno != EAGAIN) {
            stopOutput(put == 0 ? EIO : errno);
            return;
        }
    }
}

void deliver(const char* bytes, std::size_t count)
{
    while (count > 0 && !outputStopped) {
        if (breakTaken()) {
            deliverAfterBreak(bytes, count);
            return;
        }
        const ssize_t put = write(STDOUT_FILENO, bytes, count);
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            // Someone left standard output non-blocking: wait as a blocking write would.
            outputWritable(-1);
        } else if (put == 0 || errno != EINTR) {
            stopOutput(put == 0 ? EIO : errno);
        }
        // EINTR: the loop looks at the break before it writes again.
    }
}

void putBytes(const char* bytes, std::size_t count)
{
    if (outputStopped) return;
    while (count > outputBufferSize - outputUsed) {
        const std::size_t room = outputBufferSize - outputUsed;
        std::memcpy(outputBuffer + outputUsed, bytes, room);
        outputUsed += room;
        bytes += room;
        count -= room;
        outputFlush();
    }
    std::memcpy(outputBuffer + outputUsed, bytes, count);
    outputUsed += count;
}

// The most digits a number takes: the 20 of the largest 64-bit number, or
// a width of up to that many.
constexpr int maxDigits = static_cast<int>(decimalDigitsMost);

// The decimal digits of value written at `at`, at least `width` of them (at
// most maxDigits) with leading zeros, as printf's %0Nlu writes them, the
// count known first: digits stored a byte at a time and then moved on as a
// whole would wait for the stores to land. Returns where they end.
char* digitsAt(char* at, unsigned long value, int width)
{
    const std::size_t length = decimalLength(value);
    const std::size_t wanted = static_cast<std::size_t>(width < maxDigits ? width : maxDigits);
    char* const end = at + (length > wanted ? length : wanted);
    writeDecimal(value, end);
    // Leading zeros only for a width (the message codes): no call for none.
    for (char* zero = end - length; zero > at;) *--zero = '0';
    return end;
}

void putUnsigned(unsigned long value, int width)
{
    char digits[maxDigits];
    putBytes(digits, static_cast<std::size_t>(digitsAt(digits, value, width) - digits));
}

// The conversions the message catalogue uses: %s, %u, %lu, %0Nu and %%.
bool plainFormat(const char* format)
{
    for (const char* at = format; (at = std::strchr(at, '%')) != nullptr;) {
        ++at;
        if (*at == '%' || *at == 's' || *at == 'u') {
            ++at;
            continue;
        }
        if (*at == 'l' && at[1] == 'u') {
            at += 2;
            continue;
        }
        if (*at != '0') return false;
        while (*at >= '0' && *at <= '9') ++at;
        if (*at != 'u') return false;
        ++at;
    }
    return true;
}

// Any other format: formatted by the library, then delivered the same way.
void putFormatted(const char* format, va_list values)
{
    va_list again;
    va_copy(again, values);
    const int length = std::vsnprintf(nullptr, 0, format, values);
    char* text = length < 0 ? nullptr : static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (text != nullptr) {
        std::vsnprintf(text, static_cast<std::size_t>(length) + 1, format, again);
        putBytes(text, static_cast<std::size_t>(length));
        std::free(text);
    }
    va_end(again);
}

// A catalogue format taken apart once: its literal runs and conversions.
struct FormatPiece {
    const char* text;  // a literal run, or nullptr for a conversion
    std::size_t length;
    char conversion;   // 's', 'u' or 'l' (for "lu")
    int width;         // of "%0Nu"
    // The most bytes this piece and the ones after it can take, texts of
    // %s not counted: a literal its length, a number maxDigits.
    std::size_t fixedFrom;
    // A literal of at most literalMove bytes, padded, so that it is copied
    // in one fixed move (see literalMove); a longer one is copied from text.
    char shortText[literalMove];
};
constexpr int maxPieces = 16;

// Returns the number of pieces, or 0 when the format has more than
// maxPieces or a conversion the catalogue does not use.
int compileFormat(const char* format, FormatPiece* pieces)
{
    if (!plainFormat(format)) return 0;
    int count = 0;
    const char* at = format;
    while (*at != '\0' && count < maxPieces) {
        if (*at != '%' || at[1] == '%') {
            // "%%" is the one percent sign that starts the next run.
            const char* runStart = *at == '%' ? at + 1 : at;
            const char* percent = std::strchr(*at == '%' ? at + 2 : at, '%');
            const char* runEnd = percent != nullptr ? percent : runStart + std::strlen(runStart);
            FormatPiece& piece = pieces[count++];
            piece = FormatPiece{runStart, static_cast<std::size_t>(runEnd - runStart), 0, 0, 0, {}};
            if (piece.length <= literalMove) std::memcpy(piece.shortText, runStart, piece.length);
            at = runEnd;
            continue;
        }
        ++at;
        int width = 0;
        while (*at >= '0' && *at <= '9') width = width * 10 + (*at++ - '0');
        pieces[count++] = FormatPiece{nullptr, 0, *at, width, 0, {}};
        at += *at == 'l' ? 2 : 1;
    }
    if (*at != '\0') return 0;
    std::size_t fixed = 0;
    for (int p = count - 1; p >= 0; --p) {
        if (pieces[p].text != nullptr) fixed += pieces[p].length;
        if (pieces[p].text == nullptr && pieces[p].conversion != 's') fixed += maxDigits;
        pieces[p].fixedFrom = fixed;
    }
    return count;
}

// A format's pieces, taken apart once and kept while the same format is
// printed line after line.
struct CompiledFormat {
    const char* format;
    FormatPiece pieces[maxPieces];
    int pieceCount;  // 0: the format is left to the library
    // A report line's shape: short literals around a number, a text and a
    // number, each literal short enough for one fixed move (msgReportLine).
    bool reportShaped;
};

bool hasReportShape(const FormatPiece* pieces, int count)
{
    static constexpr char shape[] = "LnLsLnL";  // L a literal, n a number, s a text
    if (count != static_cast<int>(sizeof shape - 1)) return false;
    for (int p = 0; p < count; ++p) {
        const FormatPiece& piece = pieces[p];
        const bool fits = shape[p] == 'L'   ? piece.text != nullptr && piece.length <= literalMove
                          : shape[p] == 's' ? piece.text == nullptr && piece.conversion == 's'
                                            : piece.text == nullptr && piece.conversion != 's' && piece.width == 0;
        if (!fits) return false;
    }
    return true;
}

// Zero at the start, with no constructor to run: a guarded static would
// pull in the C++ run-time library for its lock.
constinit CompiledFormat last{};

const CompiledFormat& compiled(const char* format)
{
    if (format != last.format) {
        last.pieceCount = compileFormat(format, last.pieces);
        last.format = last.pieceCount != 0 ? format : nullptr;
        last.reportShaped = hasReportShape(last.pieces, last.pieceCount);
    }
    return last;
}

// The values of a message as a call of messagePrint passes them.
struct PassedValues {
    va_list* values;
    const char* text() { return va_arg(*values, const char*); }
    std::size_t textLength(const char* text) { return std::strlen(text); }
    unsigned long number(char conversion)
    {
        return conversion == 'u' ? va_arg(*values, unsigned) : va_arg(*values, unsigned long);
    }
};

// The values of a report line: a number, a text of known length, a number.
struct ReportValues {
    unsigned long numbers[2];
    const char* lineText;
    std::size_t length;
    int numbersTaken = 0;
    const char* text() { return lineText; }
    std::size_t textLength(const char*) { return length; }
    unsigned long number(char conversion)
    {
        const unsigned long value = numbers[numbersTaken++ & 1];
        return conversion == 'u' ? static_cast<unsigned>(value) : value;
    }
};

// A literal piece written at `at`, where the buffer has room for it and
// for literalMove bytes: returns where it ends.
char* literalAt(char* at, const FormatPiece& piece)
{
    if (piece.length <= literalMove) {
        std::memcpy(at, piece.shortText, literalMove);
    } else {
        std::memcpy(at, piece.text, piece.length);
    }
    return at + piece.length;
}

// fast path: the report of the scan prints the same format line after
// line: it is taken apart once, and each line costs a copy per piece, with
// the bytes vprintf would give. While the buffer has room for what is left
// of the message, each piece is written straight into it; a text too long
// for the room sends the rest of the message the piece-by-piece way, which
// fills the buffer, delivers it and goes on, so the bytes and the writes
// that deliver them are the same either way.
template <typename Values>
void printPieces(const CompiledFormat& format, Values& values)
{
    const FormatPiece* const pieces = format.pieces;
    char* const limit = outputBuffer + outputBufferSize;
    char* at = outputBuffer + outputUsed;
    bool direct = !outputStopped && pieces[0].fixedFrom <= static_cast<std::size_t>(limit - at);
    for (int p = 0; p < format.pieceCount; ++p) {
        const FormatPiece& piece = pieces[p];
        if (!direct) {
            if (piece.text != nullptr) {
                putBytes(piece.text, piece.length);
            } else if (piece.conversion == 's') {
                const char* text = values.text();
                putBytes(text, values.textLength(text));
            } else {
                putUnsigned(values.number(piece.conversion), piece.width);
            }
            continue;
        }
        if (piece.text != nullptr) {
            at = literalAt(at, piece);
        } else if (piece.conversion == 's') {
            const char* text = values.text();
            const std::size_t length = values.textLength(text);
            if (length + piece.fixedFrom > static_cast<std::size_t>(limit - at)) {
                outputUsed = static_cast<std::size_t>(at - outputBuffer);
                direct = false;
                putBytes(text, length);
                continue;
            }
            std::memcpy(at, text, length);
            at += length;
        } else {
            at = digitsAt(at, values.number(piece.conversion), piece.width);
        }
    }
    if (direct) outputUsed = static_cast<std::size_t>(at - outputBuffer);
}

}  // namespace

void messagePrint(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    const CompiledFormat& pieces = compiled(format);
    if (pieces.pieceCount == 0) {
        putFormatted(format, values);
    } else {
        PassedValues passed{&values};
        printPieces(pieces, passed);
    }
    va_end(values);
    if (outputToTerminal) outputFlush();
}

void reportLinePrint(const char* format, unsigned long lineNumber, const char* text, std::size_t length,
                     unsigned long count)
{
    const CompiledFormat& pieces = compiled(format);
    if (pieces.pieceCount == 0) {
        messagePrint(format, lineNumber, text, count);
        return;
    }
    const std::size_t room = outputBufferSize - outputUsed;
    ReportValues values{{lineNumber, count}, text, length};
    if (pieces.reportShaped && !outputStopped && pieces.pieces[0].fixedFrom + length <= room) {
        // fast path: the line in the report's shape, with room for all of
        // it: seven moves in a row, and no loop over the pieces.
        const FormatPiece* const piece = pieces.pieces;
        char* at = literalAt(outputBuffer + outputUsed, piece[0]);
        at = digitsAt(at, values.number(piece[1].conversion), piece[1].width);
        at = literalAt(at, piece[2]);
        std::memcpy(at, text, length);
        at = literalAt(at + length, piece[4]);
        at = digitsAt(at, values.number(piece[5].conversion), piece[5].width);
        at = literalAt(at, piece[6]);
        outputUsed = static_cast<std::size_t>(at - outputBuffer);
    } else {
        printPieces(pieces, values);
    }
    if (outputToTerminal) outputFlush();
}

void outputFlush()
{
    const std::size_t count = outputUsed;
    outputUsed = 0;
    deliver(outputBuffer, count);
}

void processStart()
{
    outputToTerminal = isatty(STDOUT_FILENO) != 0;
    // A write past a closed pipe or the file size limit fails with EPIPE or
    // EFBIG instead; the run still ends with its own status.
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
