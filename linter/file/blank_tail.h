// The blank lines that end a file, as git diff --check's blank-at-eof
// counts them: lines of SPACE, TAB and CR alone (platform/line_rules.h),
// lines ending at an LF, a last line without one included; a 0x1A that is
// the very last byte is the end-of-file mark, no line's text. A file of
// blank lines alone is blank to its first line (git's own count stops one
// or two lines short of a file's start).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "linter/fix/line_set.h"

class BlankTail {
public:
    // The file's bytes from its end backwards: each block the bytes just
    // before those fed so far. False once the count is decided.
    bool feedBack(const unsigned char* bytes, std::size_t length);
    // The file's start was reached.
    void atStart();
    bool decided() const { return decided_; }

    // The blank lines that end the file, and the first of them in a file
    // of `lineFeeds` LFs.
    std::uint64_t lines() const { return lines_; }
    std::uint64_t firstLine(std::uint64_t lineFeeds) const { return lineFeeds - feeds_ + 1; }

private:
    bool first_ = true;     // nothing fed yet
    bool current_ = false;  // a line's bytes, all blank so far, are being fed
    bool ended_ = false;    // it ends in an LF
    bool decided_ = false;
    std::uint64_t lines_ = 0;
    std::uint64_t feeds_ = 0;  // the LFs of those lines
};

// Lines a change removed, as git diff's hunk tells them: `count` lines that
// stood just before the new side's line `before`, the last `blankAtEnd` of
// them blank.
struct RemovedLines {
    std::uint64_t before;
    std::uint64_t count;
    std::uint64_t blankAtEnd;
};

// The blank lines that ended the file before the change, from its new side
// read forward: each line's blankness in order, the lines `added` left
// out and the `removed` ones put back (in the order of their places).
class OldBlankTail {
public:
    OldBlankTail(const LineSet& added, const std::vector<RemovedLines>& removed) : added_(&added), removed_(removed) {}
    // The new side's next line, whole.
    void line(bool blank);
    // After its last line: the old side's count.
    std::uint64_t finish();

private:
    void putBack(std::uint64_t upTo);

    LineSet::Cursor added_;
    const std::vector<RemovedLines>& removed_;
    std::size_t nextRemoved_ = 0;
    std::uint64_t lineNumber_ = 1;
    std::uint64_t run_ = 0;
};
