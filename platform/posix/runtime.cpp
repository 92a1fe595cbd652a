// Heap and the scan's text stream on POSIX.
#include "../runtime.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "../linereader.h"
#include "posix_breaks.h"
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
        if (errno != EINTR) return lineSourceFailed;
        if (breakTaken()) return lineSourceInterrupted;
    }
}

}  // namespace

// Allocated once at the open; nothing is allocated per line. The buffer is
// aligned so that every read lands at an aligned address (see lineReaderLead).
struct TEXTSTREAM {
    alignas(lineReaderLead) unsigned char buffer[lineReaderBufferSize(streamReadSize)];
    LineReader reader;
    int fd;  // below 0 when a break cut the open short
};

TEXTSTREAM* textStreamOpen(const char* fileName, const FileIdentity* censusFile)
{
    // aligned_alloc wants a multiple of the alignment.
    constexpr std::size_t align = alignof(TEXTSTREAM);
    constexpr std::size_t size = (sizeof(TEXTSTREAM) + align - 1) / align * align;
    auto* stream = static_cast<TEXTSTREAM*>(std::aligned_alloc(alignof(TEXTSTREAM), size));
    if (stream == nullptr) return nullptr;
    // Touched in full now, so that a small file holds as much memory as a large one.
    std::memset(stream->buffer, 0, sizeof stream->buffer);
    stream->fd = openForReading(fileName, true, censusFile);
    if (stream->fd < 0 && stream->fd != -EINTR) {
        std::free(stream);
        return nullptr;
    }
    lineReaderInit(&stream->reader, readFromFd, &stream->fd, stream->buffer, streamReadSize);
    // An open that a break cut short is no failure of the file: the stream
    // delivers nothing, as after a read cut short, and the run winds down.
    if (stream->fd < 0) stream->reader.failed = stream->reader.interrupted = true;
    return stream;
}

std::size_t textStreamReadLine(TEXTSTREAM* stream, char* destination, std::size_t limit)
{
    return lineReaderNext(&stream->reader, destination, limit);
}

bool textStreamInterrupted(const TEXTSTREAM* stream)
{
    return stream->reader.interrupted;
}

std::size_t textStreamSkipQuietLines(TEXTSTREAM* stream, std::size_t limit)
{
    return lineReaderSkipQuiet(&stream->reader, limit);
}

void textStreamClose(TEXTSTREAM* stream)
{
    if (stream->fd >= 0) close(stream->fd);
    std::free(stream);
}
