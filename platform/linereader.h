// The text-mode line reader behind the scan's text stream.
//
// Line model: the raw bytes of a file become a stream of characters in which
//  - a CR directly followed by LF is one LF, wherever the pair falls relative
//    to the internal reads;
//  - a lone CR, NUL, 0x1A and every other byte stand for themselves, except
//  - a 0x1A that is the very last byte of the file, which is dropped.
// A line read takes characters up to and including an LF, or up to the limit,
// or up to the end of the data, and never yields an empty line. A read of the
// source that fails ends the data; the line being read is then lost.
#pragma once

#include <cstddef>

// Reads up to `wanted` bytes into `into`. Returns the count (0 at the end of
// the data) or -1 when reading failed.
using LineSourceRead = long (*)(void* context, unsigned char* into, std::size_t wanted);

struct LineReader {
    LineSourceRead read;
    void* context;
    unsigned char* buffer;  // readSize + 1 bytes: one held-back byte plus one read
    std::size_t readSize;   // bytes asked of the source per read, at least 1
    std::size_t pos;        // pos <= end <= readSize + 1; [pos, end) not yet delivered
    std::size_t end;
    bool atEnd;   // the source reported the end of its data
    bool failed;  // the source reported an error: no line follows
};

// Size of the buffer lineReaderInit expects for a given read size.
constexpr std::size_t lineReaderBufferSize(std::size_t readSize) { return readSize + 1; }

void lineReaderInit(LineReader* reader, LineSourceRead read, void* context,
                    unsigned char* buffer, std::size_t readSize);

// Stores the next line and a zero byte in destination (limit >= 2 bytes,
// terminating zero included). Returns the characters stored, 0 for no line.
std::size_t lineReaderNext(LineReader* reader, char* destination, std::size_t limit);
