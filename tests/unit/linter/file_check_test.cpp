// One file checked in-process against the fake platform: randveeg-check's
// own passes read through the same file layer as the engine, so the fake's
// faults reach them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linter/file/file_check.h"
#include "linter/formats/reports.h"
#include "linter/spare_cores.h"
#include "tests/cases/scan_cases.h"
#include "tests/fake/fake_platform.h"

namespace {

struct Checked {
    FileTally tally;
    ReportBuffers to;
};

Checked checkF(LineEndRule lineEnds)
{
    const std::unique_ptr<Report> report = makeReport(Format::gnu, ReportStyle{});
    const CheckSettings settings{Format::gnu, report.get(), false};
    Checked checked;
    FileJob job{"f", true};
    job.rules.lineEnds = lineEnds;
    checked.tally = checkFile(job, settings, checked.to, [] {});
    return checked;
}

struct PassCase {
    const char* what;
    std::string bytes;
    LineEndRule expected;
    std::string out;  // the findings of a clean run
    int opens;        // the file is opened (and read whole) this often
};

const std::string longLine(20000, 'x');

const PassCase passCases[] = {
    {"LF line ends, the checker's own census and listing", "a \nb\n", LineEndRule::lf, "f:1:2: 1 trailing blank\n", 1},
    {"mixed line ends: the engine's census, then the checker's listing", "a \r\nb\n" + cases::repeated(10, "\r\n"),
     LineEndRule::crlf, "f:1:2: 1 trailing blank\nf:2:2: LF line end, CR LF expected (11 CR LF, 1 LF, 0 CR in the file)\n", 2},
    {"a line the engine cut: its scan, then the checker's listing from the cut",
     "a\r\n" + longLine + " \r\nb \r\n" + cases::repeated(200, "\r\n"), LineEndRule::crlf,
     "f:2:20001: 1 trailing blank\nf:3:2: 1 trailing blank\n", 3},
};

// Show, for each way a file reaches the checker's own passes, what a clean
// run reads, and that a read failing in the checker's own pass reports the
// file as unreadable, with the findings before it and nothing after.
TEST(FileCheckTest, TheCheckersOwnPassesReadThroughTheFileLayer)
{
    for (const PassCase& c : passCases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", c.bytes);
        const Checked clean = checkF(c.expected);
        EXPECT_EQ(clean.to.out, c.out);
        EXPECT_EQ(clean.to.err, "");
        EXPECT_EQ(fake::calls("DosOpen"), c.opens);
        const int reads = fake::calls("DosRead");

        // The last read of the run is the checker's listing's, the one
        // that finds the end of the file.
        fake::reset();
        fake::addFile("f", c.bytes);
        fake::failCall("DosRead", reads, 5);
        const Checked failed = checkF(c.expected);
        EXPECT_EQ(failed.tally.status, FileStatus::error);
        EXPECT_EQ(failed.to.err, "randveeg-check: f: cannot read: Input/output error\n");
    }
}

// Show that a failing first read of the checker's own census is the file's
// read failure, and nothing is listed.
TEST(FileCheckTest, AFailingCensusReadListsNothing)
{
    fake::reset();
    fake::addFile("f", "a \nb\n");
    fake::failCall("DosRead", 1, 5);
    const Checked failed = checkF(LineEndRule::lf);
    EXPECT_EQ(failed.tally.status, FileStatus::error);
    EXPECT_EQ(failed.to.out, "");
    EXPECT_EQ(failed.to.err, "randveeg-check: f: cannot read: Input/output error\n");
}

// Show that the listing reads only the file the engine counted: a file put
// under the name before the checker opens it again is refused as changed.
TEST(FileCheckTest, AFileReplacedBeforeTheListingIsRefused)
{
    fake::reset();
    fake::addFile("f", "a \r\nb\n" + cases::repeated(10, "\r\n"));
    fake::swapBeforeSecondOpen(cases::repeated(10, "x \r\n"));
    const Checked swapped = checkF(LineEndRule::crlf);
    EXPECT_EQ(swapped.tally.status, FileStatus::error);
    EXPECT_EQ(swapped.to.out, "");
    EXPECT_EQ(swapped.to.err, "randveeg-check: f: cannot open: the file changed while it was read\n");
}

// Show that under LF rules a clean file is read once, and a file with
// findings again only from the first line that needs it, at its number;
// a file with a line end of a wrong kind is listed from its start.
TEST(FileCheckTest, TheListingStartsAtTheFirstLineThatNeedsIt)
{
    struct StartCase {
        const char* what;
        std::string bytes;
        std::string out;
        std::vector<ULONGLONG> moves;  // where the listing started, if it was read
    };
    const StartCase cases[] = {
        {"clean LF: the census alone", "a\nb\nc\n", "", {}},
        {"blanks on line 3: listed from there", "a\nb\nc \nd\n", "f:3:2: 1 trailing blank\n", {4}},
        {"a CR LF among LF: listed from the start", "a\nb\r\nc \n", "f:2:2: CR LF line end, LF expected (1 CR LF, 2 LF, 0 CR in the file)\nf:3:2: 1 trailing blank\n", {0}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", c.bytes);
        const Checked checked = checkF(LineEndRule::lf);
        EXPECT_EQ(checked.to.out, c.out);
        EXPECT_EQ(fake::filePointerMoves(), c.moves);
        EXPECT_EQ(fake::calls("DosOpen"), 1);
    }
}

// Show that a file whose attributes say it is text is counted whole though
// it holds a NUL: the tally quoted and the kind a listing expects are the
// whole file's, not those of the blocks before the NUL; and that a NUL is
// text there, the engine's path (CR LF) included, whose scan a NUL cuts:
// the blanks that end a line after one are found, none before one is.
TEST(FileCheckTest, ATextFileWithANulIsCountedWhole)
{
    struct NulCase {
        const char* what;
        std::string bytes;
        LineEndRule lineEnds;
        std::string out;
    };
    const NulCase cases[] = {
        {"LF wanted", std::string("a\0\nb\nc\r\n", 8), LineEndRule::lf,
         "f:3:2: CR LF line end, LF expected (1 CR LF, 2 LF, 0 CR in the file)\n"},
        {"any: the kind most line ends are", std::string("\n\n\n\n\n\x1A\0\0a\t\r \r\n", 15), LineEndRule::any,
         "f:6:6: CR line end, LF expected (1 CR LF, 5 LF, 1 CR in the file)\nf:6:7: 1 trailing blank\n"},
        {"CR LF, where the engine serves", std::string("a \0b\r\nc\0d  \r\n", 14), LineEndRule::crlf,
         "f:2:4: 2 trailing blanks\n"},
    };
    for (const NulCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        // The NUL in the census's first block, the line ends after it.
        fake::setReadSize(4);
        fake::addFile("f", c.bytes);
        const std::unique_ptr<Report> report = makeReport(Format::gnu, ReportStyle{});
        const CheckSettings settings{Format::gnu, report.get(), false};
        FileJob job{"f", true};
        job.rules.lineEnds = c.lineEnds;
        job.rules.contents = PathRules::Contents::text;
        ReportBuffers to;
        checkFile(job, settings, to, [] {});
        EXPECT_EQ(to.out, c.out);
        EXPECT_EQ(to.err, "");
    }
}

// Show that whether a file the engine accepted ends in a line end is its
// census's own answer, from the last bytes it counted (in blocks of one
// byte, so that they come from two blocks): the check opens the file no
// more often than without the rule, but for the column of a missing one,
// whose search backwards for the last line's start takes its window in
// reads of one byte too.
TEST(FileCheckTest, TheFinalLineEndIsTheCensussAnswer)
{
    struct FinalCase {
        const char* what;
        std::string bytes;
        Format format;
        std::string out;
        bool readAgain;
    };
    const std::string lines = cases::repeated(3, "ab\r\n");
    const FinalCase cases[] = {
        {"ended", lines, Format::text, "", false},
        {"ended, then an end-of-file mark", lines + "\x1A", Format::text, "", false},
        {"blanks, ended", "a \r\n" + lines, Format::text, "f:1: 1 trailing blank: a-\n", false},
        {"not ended", lines + "cd", Format::text, "f:4: no line end at the end of the file\n", false},
        {"a mark after text is no line end", lines + "c\x1A", Format::text,
         "f:4: no line end at the end of the file\n", false},
        {"the mark is the file's only byte", "\x1A", Format::text, "", false},
        {"one byte, no line end", "c", Format::text, "f:1: no line end at the end of the file\n", false},
        {"not ended, with its column", lines + "cd", Format::gnu, "f:4:3: no line end at the end of the file\n",
         true},
    };
    for (const FinalCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<Report> report = makeReport(c.format, ReportStyle{});
        const CheckSettings settings{c.format, report.get(), false};
        const auto opens = [&](bool finalLineEnd) {
            fake::reset();
            fake::setReadSize(1);
            fake::addFile("f", c.bytes);
            FileJob job{"f", true};
            job.rules.lineEnds = LineEndRule::crlf;
            job.rules.finalLineEnd = finalLineEnd;
            ReportBuffers to;
            checkFile(job, settings, to, [] {});
            if (finalLineEnd) {
                EXPECT_EQ(to.out, c.out);
            }
            EXPECT_EQ(to.err, "");
            return fake::calls("DosOpen");
        };
        const int without = opens(false);
        EXPECT_EQ(opens(true), without + (c.readAgain ? 1 : 0));
    }
}

// Show that a file with many findings is reported the same whether they
// are formatted on the check's thread or, past the first thousand, on a
// spare core: through the engine and through the checker's own passes, in
// a format that keeps parts per thread, with the report written out as it
// grows, and with a read that fails on the way (its error after the
// findings before it).
TEST(FileCheckTest, ManyFindingsReportTheSameOnASpareCore)
{
    struct ManyCase {
        const char* what;
        std::string bytes;
        LineEndRule lineEnds;
    };
    std::string dirty;
    for (int n = 0; n < 6000; ++n)
        dirty += std::string("line ") + std::to_string(n) + (n % 3 == 0 ? " \t" : "") + "\r\n";
    const ManyCase cases[] = {
        {"CR LF: the engine's findings", dirty, LineEndRule::crlf},
        {"a cut line: the checker's listing from the cut", "a\r\n" + longLine + " \r\n" + dirty, LineEndRule::crlf},
        {"LF wanted: the checker's own passes", dirty, LineEndRule::lf},
    };
    for (const ManyCase& c : cases) {
        for (const Format format : {Format::json, Format::text}) {
            // 0: no read fails; else the read that fails, late in the
            // listing, past the findings formatted on the check's thread.
            for (const int failingRead : {0, -3}) {
                SCOPED_TRACE(std::string(c.what) + (format == Format::json ? ", json" : ", text") +
                             (failingRead != 0 ? ", a read failing" : ""));
                const std::unique_ptr<Report> report = makeReport(format, ReportStyle{});
                const CheckSettings settings{format, report.get(), false};
                const auto checked = [&](SpareCores* cores, int failAt) {
                    fake::reset();
                    fake::setReadSize(4096);
                    fake::addFile("f", c.bytes);
                    if (failAt != 0) fake::failCall("DosRead", failAt, 5);
                    FileJob job{"f", true};
                    job.rules.lineEnds = c.lineEnds;
                    ReportBuffers to;
                    to.spareCores = cores;
                    to.heardFrom = 4096;
                    std::string written;
                    const FileTally tally = checkFile(job, settings, to, [&] {
                        written += to.out;
                        to.out.clear();
                    });
                    return std::make_pair(tally.findings, written + to.out + to.err);
                };
                int failAt = 0;
                if (failingRead != 0) {
                    checked(nullptr, 0);
                    failAt = fake::calls("DosRead") + failingRead;
                }
                const auto alone = checked(nullptr, failAt);
                SpareCores cores(1);
                const auto helped = checked(&cores, failAt);
                EXPECT_GT(alone.first, 1024u);
                EXPECT_EQ(helped.first, alone.first);
                // Not printed whole: megabytes of report.
                EXPECT_TRUE(helped.second == alone.second)
                    << helped.second.size() << " bytes against " << alone.second.size() << "; they part at byte "
                    << std::mismatch(helped.second.begin(), helped.second.end(), alone.second.begin(),
                                     alone.second.end()).first - helped.second.begin();
                EXPECT_TRUE(cores.take()) << "the helper's core was not given back";
            }
        }
    }
}

}  // namespace
