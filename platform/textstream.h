// The scan's text stream: the examined file opened again by name and read as
// lines by the rules of platform/linereader.h, over the Control Program's
// open, read and close (platform/doscalls.h).
#pragma once

#include <cstddef>

#include "platform/linereader.h"
#include "platform/os2types.h"

struct TEXTSTREAM;

// Opens fileName read-only as a text stream whose first line starts `offset`
// bytes into the file (the start of a line, so no CR is pending there).
// nullptr when it cannot be opened, or when the name no longer leads to a
// regular file, or leads to another file than censusFile: that file has not
// passed the census. An open that a break cut short gives a stream that is
// interrupted at once.
// The stream lives in lentMemory (textStreamMemorySize() bytes on a cache
// line, whatever they hold; one stream at a time, until its close) or, when
// that is nullptr, in a zero-filled block of the heap.
TEXTSTREAM* textStreamOpen(const char* fileName, const FileIdentity& censusFile, ULONGLONG offset,
                           void* lentMemory);
// The memory a stream needs.
std::size_t textStreamMemorySize();
// Reads the next line into destination (at most limit - 1 characters and a
// zero byte). Returns the number of characters stored; 0 means no line: the
// data ended, reading the file failed, or a break cut a read short.
std::size_t textStreamReadLine(TEXTSTREAM* stream, char* destination, std::size_t limit);
// Passes over the lines ahead that a trailing-blank scan would only count
// (see lineReaderSkipQuiet) and returns how many it passed: each is a line
// read. Reads on at most once per call. The line it stops before may be
// read too and left in the stream's buffer, in *taken (see LineInPlace).
std::size_t textStreamSkipQuietLines(TEXTSTREAM* stream, std::size_t limit, LineInPlace* taken);
// Whether the stream's data ended because a break cut a read short.
bool textStreamInterrupted(const TEXTSTREAM* stream);
void textStreamClose(TEXTSTREAM* stream);
