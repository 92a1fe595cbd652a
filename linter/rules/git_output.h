// What a git command wrote on standard error, kept in a file of its own
// (GitProcess's errors) however much it says.
#pragma once

#include <string>

// What git said there, its last 64 KiB at most: the end is what matters,
// as a failing git says why last.
std::string saidIn(int errors);
// What git said last: its last line that is a message of its own, "fatal:
// ...", "error: ..." (a refused repository's "fatal: detected dubious
// ownership" comes before the advice how to allow it), else its last line
// that holds anything.
std::string lastLineIn(int errors);
