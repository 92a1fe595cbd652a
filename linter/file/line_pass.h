// The file read by the checker itself, where randveeg's answer is not the
// one a linter gives: line ends of any kind, each finding at the file's
// real line, lines of any length. Two passes, like randveeg's: the first
// counts the line ends and looks for NUL bytes, the second lists. Both read
// through the platform's file layer, as the engine does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "linter/file/blank_tail.h"
#include "linter/file/line_lister.h"
#include "linter/report.h"
#include "platform/linecount.h"
#include "platform/os2types.h"

struct PassOutcome {
    enum Result { done, failed, interrupted } result = done;
    int error = 0;  // the platform's code of a failed read
};

// The file as a census leaves it, its own or the engine's: the line-end
// tally, the bytes counted, and whether they hold a NUL (then a census of
// its own may stop early).
struct FileCensus {
    PassOutcome outcome;
    std::uint64_t size = 0;
    LineEndTally lineEnds;
    bool holdsNul = false;
    // The first line a listing must read (platform/linecount.h), when any.
    bool loudFound = false;
    std::uint64_t loudLineStart = 0;
    std::uint64_t linesBeforeLoud = 0;
    // The last byte counted, but for a final end-of-file mark, is a line
    // end, or none was counted: of a file counted to its end, whether its
    // last line is ended.
    bool lastLineEnded = true;
};

// What the counting kernels found over the whole file.
FileCensus censusOfCounts(const LineEndCounts& counts);

// The file opened through the file layer, closed when it goes; only a
// regular file is read. `sameAs`: the file must be this one, the file an
// earlier pass read under the name, or it is refused as changed.
class PassFile {
public:
    explicit PassFile(const char* name, const FileIdentity* sameAs = nullptr);
    ~PassFile();
    PassFile(const PassFile&) = delete;
    PassFile& operator=(const PassFile&) = delete;

    // What keeps the file from being read, if anything.
    std::optional<Problem> refusal() const { return refusal_; }
    // The file opened, once it was not refused.
    const FileIdentity& identity() const { return identity_; }
    // The first pass, from the read position on. stopAtNul: a NUL makes the
    // file binary, and the count ends with the block that holds one; a file
    // that is text whatever it holds is counted whole. `tail`, when given:
    // the blank lines that end a file counted whole.
    FileCensus takeCensus(bool stopAtNul, BlankTail* tail = nullptr);
    // The second pass, from `offset` (the start of settings.firstLine) on:
    // every line whose text ends in blanks, and the first line end of the
    // wrong kind.
    PassOutcome listLines(const ListSettings& settings, std::uint64_t offset,
                          const std::function<void(const Finding&)>& found);
    // Where the last line of the file, `size` bytes long, starts: after
    // its last LF, or at 0.
    PassOutcome lastLineStart(std::uint64_t size, std::uint64_t* start);

    // The blank lines that ended the file before a change, from the file
    // (its new side) read from its start.
    PassOutcome oldBlankTail(OldBlankTail& old);

private:
    // The tail counted on from the bytes before `end`, read backwards.
    PassOutcome countTail(std::uint64_t end, BlankTail& tail);

    HFILE file_ = 0;
    bool open_ = false;
    std::optional<Problem> refusal_;
    FileIdentity identity_ = {};
};
