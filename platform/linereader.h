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
// the data), lineSourceFailed or lineSourceInterrupted.
using LineSourceRead = long (*)(void* context, unsigned char* into, std::size_t wanted);
constexpr long lineSourceFailed = -1;
// A break cut the read short: no data follows, as after a failure, but the
// caller is told apart, since the file has not ended.
constexpr long lineSourceInterrupted = -2;

// Reads land at buffer + lineReaderLead, so that a buffer aligned to
// lineReaderLead bytes gets every read at an aligned address: copying a file
// into a misaligned one costs several times as much. The byte before them
// holds a CR or 0x1A kept back from the previous read.
constexpr std::size_t lineReaderLead = 64;

// The vector pass over quiet lines loads vectors that may reach past the
// data into the buffer's slack, and looks at the two bytes before a line.
constexpr std::size_t lineReaderSpan = 64;

struct LineReader {
    LineSourceRead read;
    void* context;
    // lineReaderBufferSize(readSize) bytes: the lead with the kept-back byte
    // at its end, one read, then slack that the quiet pass's loads may touch.
    unsigned char* buffer;
    std::size_t readSize;  // bytes asked of the source per read, at least 1
    // lineReaderLead - 1 <= pos <= decidedEnd <= end <= lineReaderLead + readSize;
    // [pos, end) is not yet delivered, and [pos, decidedEnd) can be: a CR or
    // 0x1A ending the data read so far waits for what follows it.
    std::size_t pos;
    std::size_t end;
    std::size_t decidedEnd;
    bool atEnd;   // the source reported the end of its data
    bool failed;  // the source reported an error or an interruption: no line follows
    bool interrupted;  // ... and it was an interruption
};

// Size of the buffer lineReaderInit expects for a given read size.
constexpr std::size_t lineReaderBufferSize(std::size_t readSize)
{
    return lineReaderLead + readSize + lineReaderSpan;
}

void lineReaderInit(LineReader* reader, LineSourceRead read, void* context,
                    unsigned char* buffer, std::size_t readSize);

// Stores the next line and a zero byte in destination (limit >= 2 bytes,
// terminating zero included), byte for byte by the line model above.
// Returns the characters stored, 0 for no line.
std::size_t lineReaderNext(LineReader* reader, char* destination, std::size_t limit);

// A line left where it lies in the reader's buffer: its text, with a zero
// byte written over the line end that followed it. It stays valid until the
// reader's next call.
struct LineInPlace {
    char* text;  // nullptr: no line was taken
    std::size_t length;
};

// Passes over the whole lines ahead that a trailing-blank scan would only
// count: each ends in an LF within the data at hand, holds no NUL, fits in
// limit - 1 characters, and is empty or ends in a character other than SPACE
// and TAB. Stops before the first line that is not surely such a line, and
// reads on at most once, so that a caller checking something per call
// checks it at least once per read. Returns how many lines it passed; each
// counts as one line read.
// fast path: when the line it stops before holds no NUL, ends in an LF
// within the data at hand and has fewer than limit - 1 bytes before it (a
// line that may end in blanks), that line is read too and left in place in
// *taken, its text the characters before its line end, as lineReaderNext
// would deliver them; otherwise taken->text is nullptr.
std::size_t lineReaderSkipQuiet(LineReader* reader, std::size_t limit, LineInPlace* taken);
