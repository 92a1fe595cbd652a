// A file's bytes mended as its path's rules ask: the blanks that end its
// lines removed, every line end made one kind, and the line end the last
// line lacks added. Every other byte is kept as it was.
//
// Line ends are the census's: CR LF, and LF and CR standing alone; each is
// made the kind asked, and the blanks before each are trailing blanks. A
// line whose text holds a NUL keeps its blanks: its text ends at the NUL,
// so what ends the line is no text to judge. A 0x1A that is the file's very
// last byte is an end-of-file mark and stays the last byte. Lines are
// numbered as git and the listing number them, at each LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "linter/fix/line_set.h"
#include "linter/report.h"

struct MendRules {
    LineEnd lineEnd = LineEnd::crlf;  // the kind every line end is made
    bool trailingBlanks = true;       // remove the blanks that end a line
    bool finalLineEnd = false;        // give the last line a line end
};

// What a mending changed, by kind.
struct Mended {
    bool trailingBlanks = false;
    bool lineEnds = false;
    bool finalLineEnd = false;
    bool any() const { return trailingBlanks || lineEnds || finalLineEnd; }
};

// The line ends of the bytes, as the census counts them.
LineEndTally tallyOf(std::string_view bytes);

// The kind most of the line ends are; on a tie CR LF, then LF (and CR LF
// where there is none).
LineEnd majorityKind(const LineEndTally& lineEnds);

// Appends the mended bytes to `out`. `only`: the lines that may be mended;
// nullptr: all of them.
Mended mendBytes(std::string_view bytes, const MendRules& rules, const LineSet* only, std::string& out);
