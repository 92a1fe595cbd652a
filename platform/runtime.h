// The language run-time services the checker uses besides the Control
// Program: zero-filled heap blocks, formatted output to standard output and
// the text stream of the scan. They sit behind this seam so that tests can
// fail them and record their order.
#pragma once

#include <cstddef>

#include "os2types.h"

// A zero-filled block of count bytes, or nullptr when no memory is left.
void* heapAllocZeroed(std::size_t count);
void heapFree(void* block);

// One message: a printf-style format from the catalogue and its values,
// written to standard output. The result is deliberately not reported.
void messagePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes out what standard output still holds. Called while breaks are still
// taken, so that a break during this last write ends nothing but the write,
// and once more at the very end for what was printed after.
void outputFlush();

// The scan's text stream, with the line rules of platform/linereader.h.
struct TEXTSTREAM;
// Opens the named file read-only as a text stream, or nullptr. Also nullptr
// when the name no longer leads to a regular file, or to another file than
// censusFile: that file has not passed the census.
TEXTSTREAM* textStreamOpen(const char* fileName, const FileIdentity* censusFile);
// Reads the next line into destination (at most limit - 1 characters and a
// zero byte). Returns the number of characters stored; 0 means no line: the
// data ended, reading the file failed, or a break cut a read short.
std::size_t textStreamReadLine(TEXTSTREAM* stream, char* destination, std::size_t limit);
// Whether the stream's data ended because a break cut a read short.
bool textStreamInterrupted(const TEXTSTREAM* stream);
// Passes over the lines ahead that a trailing-blank scan would only count
// (see lineReaderSkipQuiet) and returns how many it passed: each is a line
// read. Reads on at most once per call.
std::size_t textStreamSkipQuietLines(TEXTSTREAM* stream, std::size_t limit);
void textStreamClose(TEXTSTREAM* stream);

// Sets up the process before the run: standard output is fully buffered
// when it is not a terminal, so that a long report costs few writes, and a
// reader that goes away or a file size limit is told by the write's result,
// not by a signal that would end the run.
void processStart();
