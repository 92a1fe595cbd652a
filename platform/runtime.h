// The language run-time services the checker uses besides the Control
// Program: zero-filled heap blocks, formatted output to standard output and
// the text stream of the scan. They sit behind this seam so that tests can
// fail them and record their order.
#pragma once

#include <cstddef>

// A zero-filled block of count bytes, or nullptr when no memory is left.
void* heapAllocZeroed(std::size_t count);
void heapFree(void* block);

// One message: a printf-style format from the catalogue and its values,
// written to standard output. The result is deliberately not reported.
void messagePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The scan's text stream, with the line rules of platform/linereader.h.
struct TEXTSTREAM;
// Opens the named file read-only as a text stream, or nullptr.
TEXTSTREAM* textStreamOpen(const char* fileName);
// Reads the next line into destination (at most limit - 1 characters and a
// zero byte). Returns the number of characters stored; 0 means no line: the
// data ended or reading the file failed.
std::size_t textStreamReadLine(TEXTSTREAM* stream, char* destination, std::size_t limit);
// Passes over the lines ahead that a trailing-blank scan would only count
// (see lineReaderSkipQuiet) and returns how many it passed: each is a line
// read. Reads on at most once per call.
std::size_t textStreamSkipQuietLines(TEXTSTREAM* stream, std::size_t limit);
void textStreamClose(TEXTSTREAM* stream);

// Sets up the process before the run: standard output is fully buffered
// when it is not a terminal, so that a long report costs few writes.
void processStart();
