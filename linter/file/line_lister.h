// The lines of a file, fed in blocks of any size, and what a linter finds
// in them: each line whose text ends in blanks, and the first line end of
// the wrong kind, each at the file's own line number; and, where asked, a
// last line that has no line end.
//
// Line model: a line ends at LF, and a CR directly before it belongs to the
// line end; a lone CR is text (as for grep -n, vim, less), but where CR is
// the kind expected (end_of_line = cr), where it ends a line as LF does; a 0x1A that is
// the very last byte is an end-of-file mark, not text; a NUL is text like
// any other byte: a file that holds one is listed only where its
// attributes say it is text (randveeg's scan, whose text a NUL ends, is
// the engine's). Blanks are SPACE and TAB.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "linter/file/character_count.h"
#include "linter/fix/line_set.h"
#include "linter/report.h"

struct ListSettings {
    // The kind every line end must be (under any, the kind most of the
    // file's line ends are: PathRules::expected).
    LineEnd expected = LineEnd::crlf;
    LineEndTally lineEnds;  // the census's, quoted by a line-end finding
    // Findings on earlier lines were reported already.
    std::uint64_t fromLine = 1;
    bool trailingBlanks = true;  // blanks that end a line are findings
    bool finalLineEnd = false;   // the last line must end in a line end
    // A line with text that ends in two spaces or more keeps two of them:
    // only the blanks before those count (Markdown's hard break).
    bool hardBreaks = false;
    // lineEnds is the whole file's tally, so that where it holds no line
    // end of a wrong kind (or once the first one is reported) runs of lines
    // that can hold no finding are passed over by the vector kernels. Then
    // the blocks fed must have 2 readable bytes before them and 63 after.
    bool wholeFileTally = false;
    // The number of the first line fed: a listing may start at a line that
    // the census found to be the first to need it.
    std::uint64_t firstLine = 1;
    // --changed: the only lines on which a finding is reported, and the
    // only ones whose line end counts as the first of a wrong kind; the
    // kind expected is still the whole file's. nullptr: every line.
    const LineSet* judged = nullptr;
    // Each finding comes with its columns (Finding::column): the lines'
    // characters are counted, where a finding needs them.
    bool columns = false;
};

// Whether a file with these line ends has none of a kind other than the
// expected one.
bool noWrongLineEnd(const LineEndTally& lineEnds, LineEnd expected);

class LineLister {
public:
    LineLister(const ListSettings& settings, const std::function<void(const Finding&)>& found);
    void feed(const unsigned char* bytes, std::size_t length);
    // After the last block.
    void finish();

private:
    bool atLineStart() const;
    // Whether no line end ahead can be a finding: the next lines that end
    // in an LF, hold no NUL and no blank before their line end are then
    // passed over at once.
    bool lineEndsSettled() const;
    // Whether every line end among the bytes, which start a line, is of the
    // kind expected, as far as the block shows: counted as the census
    // counts, where the whole file's tally vouches for the slack the vector
    // pass needs.
    bool rightLineEndsIn(const unsigned char* bytes, std::size_t length) const;
    // A line that ends in an LF within the block, given without the LF,
    // which follows it there.
    void wholeLine(const unsigned char* line, std::size_t length);
    void takeByte(unsigned char byte);
    // bytes[from, to) by the byte rules, where no LF lies before the last of
    // them: the text before their line end, if any, goes in as one run
    // (a line of 100,000 characters crosses the end of every block, and one
    // byte at a time took 34 times the time of a file of short lines).
    void takeLineBytes(const unsigned char* bytes, std::size_t from, std::size_t to);
    // Text holding no LF, and a CR only as text, as addText would take it
    // byte by byte.
    void addTextRun(const unsigned char* run, std::size_t length);
    void addText(unsigned char byte);
    void loneCr();
    // `whole`: the line's bytes before its line end, when they are at
    // hand; else the count of the bytes taken so far gives the column.
    void lineEnd(LineEnd kind, const unsigned char* whole = nullptr, std::size_t length = 0);
    void endLine(LineEnd kind);
    // `column`: where the blanks start, when columns are counted and the
    // text is cut; 0: the format counts it from the text (findingPlace).
    void blanksFound(std::string_view text, std::uint64_t blanks, bool cut, std::uint64_t column);
    // The blanks that count of the `blanks` that end a text of `length`
    // bytes, its last `spaces` of them spaces.
    std::uint64_t countedBlanks(std::uint64_t blanks, std::uint64_t length, std::uint64_t spaces) const;
    // Where the blanks that end the text taken so far start, as blanksFound
    // takes it.
    std::uint64_t blanksColumn() const;
    // Whether the line now listed may hold a finding; asked in line order.
    bool judgedLine() { return judged_.holds(gitLine_); }

    const ListSettings& settings_;
    const std::function<void(const Finding&)>& found_;
    LineEnd expected_;
    bool wrongReported_ = false;
    LineSet::Cursor judged_;
    std::uint64_t lineNumber_;
    // The line as git numbers it, at each LF, as the judged lines are:
    // lineNumber_ but where a lone CR ends a line.
    std::uint64_t gitLine_;
    // The kind expected is CR: a lone CR ends a line, and the blanks before
    // it are trailing blanks (the line model of a file of CR line ends).
    const bool crEnds_;
    std::string text_;            // the line's first quoteLimit bytes
    std::uint64_t length_ = 0;    // the line's text so far
    std::uint64_t blankRun_ = 0;  // blanks ending the text so far
    std::uint64_t spaceRun_ = 0;  // spaces ending the text so far
    bool pendingCr_ = false;   // a CR whose next byte decides what it is
    bool pendingEof_ = false;  // a 0x1A that may be the file's last byte
    // settings_.columns: the characters of the line's bytes taken so far.
    CharacterCounter characters_;
};
