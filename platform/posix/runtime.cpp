// Heap, standard output and the scan's text stream on POSIX.
#include "../runtime.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "../linereader.h"
#include "posix_open.h"

void* heapAllocZeroed(std::size_t count)
{
    return std::calloc(count, 1);
}

void heapFree(void* block)
{
    std::free(block);
}

void messagePrint(const char* format, ...)
{
    va_list values;
    va_start(values, format);
    std::vprintf(format, values);
    va_end(values);
}

namespace {

// Large enough that a long report goes out in few writes.
constexpr std::size_t outputBufferSize = 64 * 1024;
char outputBuffer[outputBufferSize];

// Large internal reads: few system calls per megabyte, still a small,
// fixed footprint.
constexpr std::size_t streamReadSize = 128 * 1024;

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

// Allocated once at the open; nothing is allocated per line.
struct TEXTSTREAM {
    LineReader reader;
    int fd;
    unsigned char buffer[lineReaderBufferSize(streamReadSize)];
};

TEXTSTREAM* textStreamOpen(const char* fileName)
{
    auto* stream = static_cast<TEXTSTREAM*>(std::malloc(sizeof(TEXTSTREAM)));
    if (stream == nullptr) return nullptr;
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

void textStreamClose(TEXTSTREAM* stream)
{
    close(stream->fd);
    std::free(stream);
}
