// The file read by the checker itself, where randveeg's answer is not the
// one a linter gives: line ends of any kind, each finding at the file's
// real line, lines of any length. Two passes, like randveeg's: the first
// counts the line ends and looks for NUL bytes, the second lists.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "linter/file/line_lister.h"
#include "linter/report.h"

struct PassOutcome {
    enum Result { done, failed, interrupted } result = done;
    int error = 0;  // errno of a failed open or read
};

// The first pass over the open file: the line-end tally, and whether the
// file holds a NUL byte (then it stops early).
struct FileCensus {
    PassOutcome outcome;
    std::uint64_t size = 0;
    LineEndTally lineEnds;
    bool holdsNul = false;
};
FileCensus takeCensus(int fd);

// randveeg's plausibility rule over line ends of every kind: the net size
// exceeds 200 bytes and 200 bytes per line end.
bool lineEndsTooRare(std::uint64_t size, const LineEndTally& lineEnds);

// The second pass, from the start of the file: every line whose text ends
// in blanks, and the first line end of the wrong kind.
PassOutcome listLines(int fd, const ListSettings& settings, const std::function<void(const Finding&)>& found);
