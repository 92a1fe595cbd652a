// Heap, standard output and the scan's text stream on POSIX.
#include "../runtime.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "../linereader.h"
#include "posix_open.h"

void* heapAllocZeroed(std::size_t count)
{
    // Blocks start on a cache line: reading a file into a misaligned buffer
    // costs several times as much. Zeroing touches every page now, so the
    // memory a run holds does not depend on how much of the file it reads.
    constexpr std::size_t cacheLine = 64;
    void* block = std::aligned_alloc(cacheLine, (count + cacheLine - 1) / cacheLine * cacheLine);
    if (block != nullptr) std::memset(block, 0, count);
    return block;
}

void heapFree(void* block)
{
    std::free(block);
}

namespace {

// The conversions the message catalogue uses: %s, %u, %lu, %0Nu and %%.
// Any other format goes to vprintf.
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

// Collects a message's pieces and writes them to stdout in one call when they
// fit, so that a long report costs one write into the stdio buffer per line.
struct MessageText {
    char bytes[512];
    std::size_t used;
};

void flushText(MessageText* text)
{
    // One thread prints: stdout's lock buys nothing.
    if (text->used != 0) fwrite_unlocked(text->bytes, 1, text->used, stdout);
    text->used = 0;
}

void putBytes(MessageText* text, const char* bytes, std::size_t count)
{
    if (count > sizeof text->bytes - text->used) {
        flushText(text);
        if (count > sizeof text->bytes) {
            fwrite_unlocked(bytes, 1, count, stdout);
            return;
        }
    }
    std::memcpy(text->bytes + text->used, bytes, count);
    text->used += count;
}

// The decimal digits of value, at least `width` of them with leading zeros,
// as printf's %0Nlu writes them.
void putUnsigned(MessageText* text, unsigned long value, int width)
{
    char digits[24];
    int count = 0;
    do {
        digits[sizeof digits - 1 - count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (count < width && count < static_cast<int>(sizeof digits))
        digits[sizeof digits - 1 - count++] = '0';
    putBytes(text, digits + sizeof digits - count, static_cast<std::size_t>(count));
}

}  // namespace

// fast path: the report of the scan prints one message per reported line;
// formatting its few conversions by hand costs a fraction of vprintf, with
// the same bytes.
void messagePrint(const char* format, ...)
{
    // The report prints the same format line after line: it is checked once.
    static const char* checkedFormat = nullptr;
    va_list values;
    va_start(values, format);
    if (format != checkedFormat) {
        if (!plainFormat(format)) {
            std::vprintf(format, values);
            va_end(values);
            return;
        }
        checkedFormat = format;
    }
    MessageText text;
    text.used = 0;
    for (const char* at = format; *at != '\0'; ++at) {
        if (*at != '%') {
            // The text up to the next conversion, in one piece.
            const char* percent = std::strchr(at, '%');
            const std::size_t run = percent != nullptr ? static_cast<std::size_t>(percent - at) : std::strlen(at);
            putBytes(&text, at, run);
            at += run - 1;
            continue;
        }
        ++at;
        int width = 0;
        while (*at >= '0' && *at <= '9') width = width * 10 + (*at++ - '0');
        switch (*at) {
        case '%':
            putBytes(&text, "%", 1);
            break;
        case 's': {
            const char* value = va_arg(values, const char*);
            putBytes(&text, value, std::strlen(value));
            break;
        }
        case 'u':
            putUnsigned(&text, va_arg(values, unsigned), width);
            break;
        default:  // 'l', 'u'
            ++at;
            putUnsigned(&text, va_arg(values, unsigned long), width);
            break;
        }
    }
    flushText(&text);
    va_end(values);
}

namespace {

// Large enough that a long report goes out in few writes.
constexpr std::size_t outputBufferSize = 64 * 1024;
char outputBuffer[outputBufferSize];

// Large internal reads: few system calls per megabyte (128 KiB reads were no
// faster), and a footprint small enough that a large file leaves the peak
// memory of the run where a small one does.
constexpr std::size_t streamReadSize = 64 * 1024;

long readFromFd(void* context, unsigned char* into, std::size_t wanted)
{
    const int fd = *static_cast<int*>(context);
    for (;;) {
        const ssize_t got = read(fd, into, wanted);
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -1;
    }
}

}  // namespace

void processStart()
{
    if (!isatty(STDOUT_FILENO)) std::setvbuf(stdout, outputBuffer, _IOFBF, outputBufferSize);
}

// Allocated once at the open; nothing is allocated per line. The buffer is
// aligned so that every read lands at an aligned address (see lineReaderLead).
struct TEXTSTREAM {
    alignas(lineReaderLead) unsigned char buffer[lineReaderBufferSize(streamReadSize)];
    LineReader reader;
    int fd;
};

TEXTSTREAM* textStreamOpen(const char* fileName)
{
    // aligned_alloc wants a multiple of the alignment.
    constexpr std::size_t align = alignof(TEXTSTREAM);
    constexpr std::size_t size = (sizeof(TEXTSTREAM) + align - 1) / align * align;
    auto* stream = static_cast<TEXTSTREAM*>(std::aligned_alloc(alignof(TEXTSTREAM), size));
    if (stream == nullptr) return nullptr;
    // Touched in full now, so that a small file holds as much memory as a large one.
    std::memset(stream->buffer, 0, sizeof stream->buffer);
    stream->fd = openForReading(fileName, true);
    if (stream->fd < 0) {
        std::free(stream);
        return nullptr;
    }
    lineReaderInit(&stream->reader, readFromFd, &stream->fd, stream->buffer, streamReadSize);
    return stream;
}

std::size_t textStreamReadLine(TEXTSTREAM* stream, char* destination, std::size_t limit)
{
    return lineReaderNext(&stream->reader, destination, limit);
}

std::size_t textStreamSkipQuietLines(TEXTSTREAM* stream, std::size_t limit)
{
    return lineReaderSkipQuiet(&stream->reader, limit);
}

void textStreamClose(TEXTSTREAM* stream)
{
    close(stream->fd);
    std::free(stream);
}
