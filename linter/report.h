// What checking one file finds, and the shape every output format gives it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line_rules.h"

class SpareCores;

enum class LineEnd { crlf, lf, cr };

enum class FindingKind { trailingBlanks, lineEnds, noFinalLineEnd, blankAtEof };

struct Finding {
    FindingKind kind;
    std::uint64_t line = 0;  // 0: the finding is about the whole file
    // trailingBlanks: how many blanks end the line, and its text, blanks
    // included, at most quoteLimit bytes; textCut when the line is longer.
    std::uint64_t blanks = 0;
    std::string_view text = {};
    bool textCut = false;
    // lineEnds: the kind found at `line`, the kind expected, the whole file's tally.
    LineEnd found = LineEnd::crlf;
    LineEnd expected = LineEnd::crlf;
    LineEndTally tally = {};
    // noFinalLineEnd: `line` is the file's last, and has no line end.
    // blankAtEof: `line` is the first of the blank lines that end the
    // file, blankLines of them.
    std::uint64_t blankLines = 0;
    // Where on the line, counted only for a report that shows columns
    // (Report::columns): the characters (file/character_count.h) from
    // `column` up to before `endColumn`, both from 1. trailingBlanks: the
    // blanks; lineEnds: the line end; noFinalLineEnd: the place where the
    // line end is missing, column and endColumn alike. 0: not counted, or,
    // for blanks whose text is quoted whole, left to the format to count
    // from the text (findingPlace).
    std::uint64_t column = 0;
    std::uint64_t endColumn = 0;
};

// Why a file could not be checked, with the errno where there is one.
struct Problem {
    enum What {
        cannotOpen, cannotRead, notRegular, cannotList, zeroLengthName, noMemory, changedWhileRead,
        cannotReadNames, gitUnavailable, gitRefused, nothingToCheck,
    };
    What what;
    int error = 0;
    std::string detail = {};  // gitUnavailable: why git could not be run; gitRefused: git's words
};

// Lines are quoted up to this many bytes: randveeg's own longest line.
inline constexpr std::size_t quoteLimit = linePieceLimit;

// gone: a file git listed that is no file of the work tree now (deleted,
// or a link): no file of the run, nothing said of it.
enum class FileStatus { clean, findings, error, skipped, gone };

// What --fix did with a file that has findings.
struct Mending {
    enum Outcome {
        mended,      // the kinds below were mended
        unchanged,   // nothing that it may mend was wrong
        hardLinks,   // left alone: a rename would part it from its other names
        changed,     // left alone: it changed after it was read
        notRegular,  // left alone: no regular file by the time it was mended
        symbolicLink,  // left alone: named by a symbolic link, never written through
        sparse,      // left alone: a copy would fill its holes
        // left alone (--changed): its changed lines' line ends made the
        // kind expected, the file would hold two kinds, as unchanged lines
        // end in another
        mixedAfter,
        notWritten,  // left alone: a call failed (`error`)
    };
    // notWritten: the property of the file that its copy could not be
    // given, when that was the call that failed.
    enum Lost { noLoss, group, mode, extendedAttribute, fileFlags };
    Outcome outcome = unchanged;
    Lost lost = noLoss;
    std::string attribute = {};  // lost == extendedAttribute: the extended attribute's name
    bool trailingBlanks = false;
    bool lineEnds = false;  // each made `lineEnd`
    bool finalLineEnd = false;
    bool blankLinesAtEnd = false;
    LineEnd lineEnd = LineEnd::crlf;
    int error = 0;
};

// Why a file was skipped: it is binary, by a NUL byte as git tells, or by
// its attributes (binary, -text).
enum class SkipReason { nulByte, attributes };

struct FileTally {
    FileStatus status = FileStatus::clean;
    SkipReason skippedFor = SkipReason::nulByte;  // skipped: why
    LineEndTally lineEnds = {};
    std::uint64_t findings = 0;
    std::uint64_t blanks = 0;
    // Blank lines at the end were found: --fix removes those after the
    // first blankLinesKept of them (under --changed, as many as ended the
    // file before the change).
    bool blankLinesFound = false;
    std::uint64_t blankLinesKept = 0;
    // --fix: whether it was mended, or left alone though it has findings.
    bool mended = false;
    bool leftAlone = false;
    bool fixFailed = false;  // left alone by a failed call
    // The file the check read: --fix writes no other. Zero: none read.
    std::uint64_t readDevice = 0;
    std::uint64_t readInode = 0;
};

struct RunTotals {
    std::uint64_t files = 0;
    std::uint64_t withFindings = 0;
    std::uint64_t findings = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;
    std::uint64_t mended = 0;
    std::uint64_t leftAlone = 0;
    std::uint64_t fixFailures = 0;
    // A report was cut short when the output went: what it held was findings.
    bool findingsCut = false;
};

// Where one file's report goes: its standard output and standard error
// text, written out in the order the files were named.
struct ReportBuffers {
    std::string out;
    std::string err;
    // A document's parts that wait for the run's end (a SARIF log's
    // notifications, a JUnit suite that its counts must head): kept aside
    // in the files' order, and written out after the last file.
    std::string held;
    // The report opened an element for the file that its last record closes.
    bool opened = false;
    // The run that writes them out wants to hear of them (the check's
    // `wrote` call) only once they hold this many bytes: a dirty file has a
    // finding on every tenth line, and the call per finding cost more than
    // the size test.
    std::size_t heardFrom = 0;
    // The run's cores that no check holds, where a file with many findings
    // may have them formatted (file/formatting_helper.h); nullptr: none.
    SpareCores* spareCores = nullptr;
};

// How the run ended, for the report's last words.
struct RunEnd {
    RunTotals totals;
    bool summary = true;  // not --quiet
    bool failed = false;  // the exit status is 2, or a break cut the run short
};

// One output format. Each call appends to the file's buffers; the file's
// name is the bytes as given.
class Report {
public:
    virtual ~Report() = default;
    virtual void finding(ReportBuffers& to, std::string_view file, const Finding& finding) = 0;
    // The file could not be checked.
    virtual void problem(ReportBuffers& to, std::string_view file, const Problem& problem) = 0;
    // After the file's findings; a skipped file has none, and this call only.
    // --fix: after fileDone, when the file's findings asked for a fix.
    virtual void mending(ReportBuffers& to, std::string_view file, const Mending& mending) = 0;
    virtual void fileDone(ReportBuffers& to, std::string_view file, const FileTally& tally);
    // Before the first file: a record that says the format's version, or
    // the head of a document.
    virtual void begin(std::string& out);
    // The byte that starts each element of a document's arrays, in the
    // files' output and in what they held alike; the first element goes
    // without it. '\0': none.
    virtual char separator() const { return '\0'; }
    // Whether the report puts parts in ReportBuffers::held.
    virtual bool holdsBack() const { return false; }
    // Whether what it writes is one document whose every element is a
    // line of its own: cut after any line by a break, it is closed all the
    // same (end), and stays whole for its reader.
    virtual bool closedAfterABreak() const { return false; }
    // After the last file: what goes out before the parts held (the
    // summary, unless --quiet) and after them.
    virtual void end(std::string& before, std::string& after, const RunEnd& run);
    // The summary line.
    virtual void summary(std::string& out, const RunTotals& totals);
    // Whether the findings are to come with their columns: they cost a
    // count of the line's characters, which the text format never shows.
    virtual bool columns() const { return false; }
};
