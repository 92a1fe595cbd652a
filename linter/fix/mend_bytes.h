// A file's bytes mended as its path's rules ask, block by block as they
// are read: the blanks that end its lines removed, every line end made one
// kind, and the line end the last line lacks added. Every other byte is
// kept as it was.
//
// Line ends are the census's: CR LF, and LF and CR standing alone; each is
// made the kind asked, and the blanks before each are trailing blanks. A
// NUL is text like any other byte, as for the listing: a file is mended
// only where it is text. A 0x1A that is the file's very
// last byte is an end-of-file mark and stays the last byte. Lines are
// numbered as git and the listing number them, at each LF.
//
// What a block's mend depends on from the blocks before it is carried over
// in a few fields: a CR whose next byte decides whether it pairs, a 0x1A
// that may be the last byte, and the run of blanks that ends the text so
// far, which the next byte makes trailing (a line end) or text (anything
// else). A run longer than heldBlanks is not held: its place in the input
// is, and the caller's `recall` copies it from there should it turn out
// to be text. So a mend holds a few blocks whatever the file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "linter/fix/line_set.h"
#include "linter/report.h"

struct MendRules {
    LineEnd lineEnd = LineEnd::crlf;  // the kind every line end is made
    bool trailingBlanks = true;       // remove the blanks that end a line
    bool finalLineEnd = false;        // give the last line a line end
    // Remove the blank lines that end the mended bytes (blank_tail.h) but
    // for the first blankLinesKept of them.
    bool blankAtEof = false;
    std::uint64_t blankLinesKept = 0;
    // A line with text that ends in two spaces or more keeps two of them.
    bool hardBreaks = false;
};

// What a mending changed, by kind.
struct Mended {
    bool trailingBlanks = false;
    bool lineEnds = false;
    bool finalLineEnd = false;
    // A line end of another kind than the one asked stays, on a line that
    // may not be mended.
    bool otherKindKept = false;
    bool blankLinesAtEnd = false;
    bool any() const { return trailingBlanks || lineEnds || finalLineEnd || blankLinesAtEnd; }
};

// Where the mended bytes end when blank lines at the end go: the output is
// cut at `at` (what was written before it stays), and `tail` follows.
struct MendCut {
    std::uint64_t at = 0;
    std::string tail;
};

class ByteMender {
public:
    // Puts the input's bytes [offset, offset + length) after `out`, which
    // it may write away first: 0, or the errno of a failed read or write.
    using Recall = std::function<int(std::string& out, std::uint64_t offset, std::uint64_t length)>;

    // A run of blanks up to this long is held in memory; a longer one is
    // recalled from the input: lines of a few thousand blanks are common
    // in generated text, a run of gigabytes is possible.
    static constexpr std::size_t heldBlanks = 64 * 1024;

    // `only`: the lines that may be mended; nullptr: all of them.
    ByteMender(const MendRules& rules, const LineSet* only, Recall recall);

    // Appends the mend of the next `length` bytes of the input to `out`:
    // 0, or the errno of a failed recall.
    int feed(const char* bytes, std::size_t length, std::string& out);
    // After the last block.
    int finish(std::string& out);
    const Mended& mended() const { return mended_; }
    // After finish: where the output is cut, when blank lines at its end went.
    const std::optional<MendCut>& cut() const { return cut_; }

private:
    int take(const unsigned char* bytes, std::size_t length, std::string& out);
    void lineEnd(std::string_view found, std::string& out);
    int putHeldBlanks(std::string& out);
    void dropHeldBlanks(std::string& out);
    void holdBlank(unsigned char blank, std::uint64_t offset);
    // Whether the blanks now met may be trailing ones to remove.
    bool removing() const { return mendable_ && rules_.trailingBlanks; }
    // Where the output stands, counted from the first byte mended: `out`
    // holds what was not written away yet.
    std::uint64_t position(const std::string& out) const { return base_ + out.size(); }
    // A call begins and ends: what the caller wrote away of `out` since.
    void began(const std::string& out) { base_ = end_ - out.size(); }
    void ended(const std::string& out) { end_ = position(out); }
    // An LF ended a line whose bytes were all blank or not.
    void blankLineEnded(bool blank, std::uint64_t lineStart, std::uint64_t lineEnd);

    MendRules rules_;
    std::string_view wanted_;
    LineSet::Cursor chosen_;
    Recall recall_;
    Mended mended_;
    std::uint64_t lineNumber_ = 1;
    std::uint64_t at_ = 0;     // the input's offset of the next byte taken
    bool mendable_ = false;    // the line now taken may be mended
    bool lineKept_ = false;    // the line has text that stays (blanks included)
    bool lineText_ = false;    // the line has text other than blanks
    bool pendingCr_ = false;   // a CR whose next byte decides what it is
    bool markHeld_ = false;    // a 0x1A, at at_, that may be the last byte
    // The blanks that end the line's text so far: the first at
    // blankStart_, blankLength_ of them; held in heldBlanks_ while at most
    // heldBlanks long, else recalled.
    std::uint64_t blankStart_ = 0;
    std::uint64_t blankLength_ = 0;
    std::uint64_t spacesHeld_ = 0;  // the spaces that end them
    std::string heldBlanks_;
    std::uint64_t base_ = 0;  // the output's position of out's first byte
    std::uint64_t end_ = 0;   // the position after the last call
    // The line up to its LF: whether its bytes so far are all a blank
    // line's, whether it has any, where the output has its start.
    bool lineBlank_ = true;
    bool lineBegun_ = false;
    std::uint64_t lineStart_ = 0;
    // The blank lines that end what was taken so far, and where the output
    // would be cut after the first blankLinesKept of them.
    std::uint64_t blankRun_ = 0;
    std::uint64_t cutAt_ = 0;
    std::optional<MendCut> cut_;
};
