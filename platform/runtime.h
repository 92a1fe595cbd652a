// The language run-time services the checker uses besides the Control
// Program: zero-filled heap blocks and formatted output to standard output.
// They sit behind this seam so that tests can fail them and record their order.
#pragma once

#include <cstddef>
#include <cstdint>

// A zero-filled block of count bytes, or nullptr when no memory is left.
void* heapAllocZeroed(std::size_t count);
void heapFree(void* block);

// One message: a printf-style format from the catalogue and its values,
// written to standard output. The result is deliberately not reported.
void messagePrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A report line: what messagePrint(format, lineNumber, text, count) prints
// for a format of a number, a text and a number, the text's length known
// (a zero byte follows it), so that it is not measured again.
void reportLinePrint(const char* format, std::uint64_t lineNumber, const char* text, std::size_t length,
                     std::uint64_t count);
// Writes out what standard output still holds, waiting for its reader as
// long as it takes. Called while breaks are still taken, so that a break
// during this last write changes nothing and a second one ends the write,
// not the process; and once more at the very end for what was printed after.
void outputFlush();

// The run is at a break checkpoint, about to look at the break flag. Does
// nothing on a real platform; a test platform places a break here.
void checkpointReached();

// The arguments as the run reads them, their count in *argumentCount: on
// POSIX those main was given; on Windows the UTF-16 command line's, in UTF-8.
char** processArguments(int* argumentCount, char* arguments[]);

// Sets up the process before the run: standard output is fully buffered
// when it is not a terminal, so that a long report costs few writes, and a
// reader that goes away or a file size limit is told by the write's result,
// not by a signal that would end the run.
void processStart();
