// Columns as the findings give them: a line's characters counted from 1,
// a well-formed UTF-8 sequence as one character and every byte that is part
// of none as one as well, whatever the locale; a TAB is one character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "linter/report.h"

// The characters of bytes[0, length): a sequence cut off by the end counts
// a character per byte.
std::uint64_t characterCount(const unsigned char* bytes, std::size_t length);

// Where a finding lies: its columns as it gives them (Finding::column),
// or, for trailing blanks whose text it quotes whole, counted from that
// text. A format asks for it as it writes the finding, on whichever core
// formats it: the check's thread counts only what no text shows.
struct FindingPlace {
    std::uint64_t column = 0;  // 0: none
    std::uint64_t endColumn = 0;
};
FindingPlace findingPlace(const Finding& finding);

// The same count over bytes that come in pieces of any size: a sequence cut
// by the end of a piece is finished in the next, and the count is always
// that of characterCount over all the bytes added so far.
class CharacterCounter {
public:
    void add(const unsigned char* bytes, std::size_t length);
    std::uint64_t count() const { return counted_ + pendingSize_; }
    void clear()
    {
        counted_ = 0;
        pendingSize_ = 0;
    }

private:
    void settlePending();

    std::uint64_t counted_ = 0;
    // The start of a sequence that the bytes so far leave unfinished.
    unsigned char pending_[4] = {};
    std::size_t pendingSize_ = 0;
};
