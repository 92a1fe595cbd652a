#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/cases/scan_cases.h"
#include "tests/expected_output.h"
#include "tests/reference_lines.h"
#include "tests/unit/loud_files.h"
#include "tests/unit/run_helper.h"

namespace {

// Show that the blanks that end a text are counted from its end, whether
// the eight bytes judged at once hold all of them, some of them or none:
// next to SPACE and TAB lie the bytes that differ from them in one bit,
// the high bit included, and NUL; each case is counted by hand.
TEST(ScanTest, TrailingBlanksAreCountedFromTheTextsEnd)
{
    const struct {
        std::string text;
        std::size_t blanks;
    } cases[] = {
        {"", 0},
        {" ", 1},
        {"a\t \t", 3},
        {"abcdefg ", 1},
        {"abcdefgh", 0},
        {"abcdefg\t\t", 2},
        {"       a", 0},
        {"a       ", 7},
        {"        ", 8},
        {"x         ", 9},
        {"x\t\t\t\t \t \t \t ", 11},
        {"abcdefgh\xA0", 0},
        {"abcdefg\x89 ", 1},
        {"abcdef\x21\x08 ", 1},
        {"abcdefg\x28\x29\x19", 0},
        {std::string("abcdef\0 ", 8), 1},
        {std::string("abcdefg\x80\0\t", 10), 1},
        {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF ", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trailingBlanks(c.text.data(), c.text.size()), c.blanks) << '"' << c.text << '"';
        EXPECT_EQ(reference::trailingBlanks(c.text), c.blanks) << '"' << c.text << '"';
    }
    std::mt19937 random(8);
    static const unsigned char near[] = {' ', '\t', 0x00, 0x01, 0x08, 0x21, 0x29, 0x80, 0x89, 0xA0, 0xFF, 'a'};
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 24, 'a');
        for (char& ch : text) ch = static_cast<char>(near[random() % std::size(near)]);
        ASSERT_EQ(trailingBlanks(text.data(), text.size()), reference::trailingBlanks(text)) << round;
    }
}

// The resource events of a census that passed.
const Events census = {"open", "alloc 1", "alloc 2", "register", "close"};

Events afterCensus(const Events& tail)
{
    Events all = census;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// Show the report of each kind of line, at several read sizes, so that the
// census's blocks and the text stream's reads end anywhere; and that the
// file is read again only from its first loud line, with the lines before
// it counted, or not at all when every line is quiet.
TEST(ScanTest, ReportsEachKindOfLine)
{
    for (const cases::ScanCase& c : cases::scanCases) {
        for (const std::size_t readSize : {0, 1, 2, 3, 7, 4096}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of at most " + std::to_string(readSize));
            EXPECT_EQ(runCheckerOn(c.bytes, readSize), 0);
            EXPECT_EQ(fake::output(), printed(cases::outcome(c, "f")));
            EXPECT_EQ(fake::calls("DosOpen"), c.resumeAt == cases::notReadAgain ? 1 : 2);
            std::vector<ULONGLONG> moves;  // none for a scan from the start
            if (c.resumeAt > 0) moves.push_back(static_cast<ULONGLONG>(c.resumeAt));
            EXPECT_EQ(fake::filePointerMoves(), moves);
        }
    }
}

// Show that an over-long line counts once per 16,384-character piece, so
// that every later line number is one higher, and that blanks ending a piece
// are that piece's trailing blanks.
TEST(ScanTest, LongLinesCountOncePerPiece)
{
    const std::string first = std::string(16383, 'x') + " ";
    const std::string line20000 = first + std::string(3615, 'y') + " ";
    fake::reset();
    // Empty lines at the end keep line ends dense enough for the census.
    fake::addFile("f",
                  line20000 + "\r\n" + std::string(16384, 'z') + "\r\nlast \r\n" + cases::repeated(200, "\r\n"));
    runChecker("f");
    EXPECT_EQ(fake::output(),
              printed(expected::report({{1, first, 1}, {2, std::string(3615, 'y') + " ", 1}, {5, "last ", 1}},
                                       "f")));
}

struct ExitCase {
    const char* what;
    std::string bytes;
    void (*arrange)();  // what goes wrong
    Events released;    // the resource events of the whole run
};

// Show the scan's exits: each gives back the stream, both buffers and the
// registration in order; the summary comes before the registration's
// removal, the open failure message after it. A file put in the name's
// place since the census is refused like a failed open: it has not passed.
TEST(ScanTest, ExitsGiveBackInOrder)
{
    fake::reset();
    fake::addFile("f", "a \r\n");
    runChecker("f");
    EXPECT_EQ(fake::events(), (Events{"print", "open", "alloc 1", "alloc 2", "register", "close", "alloc 3",
                                      "open", "print", "close", "free 3", "free 1", "free 2", "print",
                                      "unregister"}));

    const ExitCase cases[] = {
        {"another file in its place", "a \r\n", [] { fake::swapBeforeSecondOpen("a \r\n"); },
         afterCensus({"alloc 3", "open", "close", "free 3", "free 1", "free 2", "unregister"})},
        {"the open fails", "a \r\n", [] { fake::failCall("DosOpen", 2); },
         afterCensus({"alloc 3", "free 3", "free 1", "free 2", "unregister"})},
        {"the stream's buffer cannot be had", "a \r\n", [] { fake::failCall("heapAllocZeroed", 3); },
         afterCensus({"free 1", "free 2", "unregister"})},
        {"sizing it again fails", "a \r\n", [] { fake::failCall("DosQueryFileInfo", 2); },
         afterCensus({"alloc 3", "open", "close", "free 3", "free 1", "free 2", "unregister"})},
        {"the move to the first loud line fails", "a\r\nb \r\n", [] { fake::failCall("DosSetFilePtr", 1); },
         afterCensus({"alloc 3", "open", "close", "free 3", "free 1", "free 2", "unregister"})},
    };
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", c.bytes);
        c.arrange();
        runChecker("f");
        EXPECT_EQ(fake::output(), printed(expected::streamOpenFailed("f")));
        EXPECT_EQ(resourceEvents(), c.released);
        EXPECT_EQ(fake::events().back(), "print");
    }
}

// Show that a file whose lines are all quiet is read once: its summary
// follows the census with no second open, no stream and no checkpoint of
// the scan.
TEST(ScanTest, AQuietFileIsReadOnce)
{
    fake::reset();
    fake::addFile("f", "ab\r\ncd\r\n");
    runChecker("f");
    EXPECT_EQ(fake::output(), printed(expected::noBlanks("f")));
    EXPECT_EQ(fake::events(), (Events{"print", "open", "alloc 1", "alloc 2", "register", "close", "free 1",
                                      "free 2", "print", "unregister"}));
    EXPECT_EQ(fake::calls("DosRead"), 2);
    EXPECT_EQ(fake::checkpointsPassed(), 6);
}

// Show that a read failing mid-file ends the scan like the end of the data:
// the line it interrupts is lost, the summary counts the lines before it,
// and no error is printed; and that a read or the open that a break cut
// short is no end of the data: the run winds down with no summary.
TEST(ScanTest, AReadCutShortEndsTheScan)
{
    // Reads of at most 4 bytes: the census reads "a \r\n", "b  \r", "\nc  ",
    // " \r\n" and nothing (5 reads); the scan, from the start, the same.
    const int censusReads = 5;
    const Events withStream =
        afterCensus({"alloc 3", "open", "close", "free 3", "free 1", "free 2", "unregister"});
    struct CutCase {
        const char* what;
        void (*arrange)();
        std::string expected;
        Events released;
    };
    const CutCase cases[] = {
        {"the read fails", [] { fake::failCall("DosRead", censusReads + 3); },
         printed(expected::report({{1, "a ", 1}}, "f")), withStream},
        {"a break cuts the read short", [] { fake::interruptCall("DosRead", censusReads + 3); },
         printed(expected::reportLine(1, "a ", 1)), withStream},
        {"a break cuts the open short", [] { fake::interruptCall("DosOpen", 2); }, "\n",
         afterCensus({"alloc 3", "free 3", "free 1", "free 2", "unregister"})},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::setReadSize(4);
        fake::addFile("f", "a \r\nb  \r\nc   \r\n");
        c.arrange();
        runChecker("f");
        EXPECT_EQ(fake::output(), c.expected);
        EXPECT_EQ(resourceEvents(), c.released);
    }
}

struct ScanBreakCase {
    const char* what;
    std::string file;
    int checkpoint;  // counted over the whole run: the census passes 6
    std::string expected;
};

// Show the wind-down at the scan's checkpoints: report lines already printed
// stay, the line in hand is not reported, and no summary follows. A line
// that lies whole in the stream's buffer is judged there, with one
// checkpoint; one read by the line (here for the NUL after its blanks) has
// two, after the read and after the cut.
TEST(ScanTest, ABreakEndsTheScanQuietly)
{
    const std::string inPlace = "a \r\nb \r\nc \r\n";
    const std::string readByLine("a \0\r\nb \0\r\nc \0\r\n", 15);
    const std::string firstReported = printed(expected::reportLine(1, "a ", 1));
    const std::string twoReported = printed(expected::reportLine(1, "a ", 1) + expected::reportLine(2, "b ", 1));
    const ScanBreakCase cases[] = {
        {"in place: when the first line is taken", inPlace, 7, "\n"},
        {"in place: when the second line is taken", inPlace, 8, firstReported},
        {"in place: when the third line is taken", inPlace, 9, twoReported},
        {"by line: after the first line is read", readByLine, 7, "\n"},
        {"by line: after the first line's blanks are counted", readByLine, 8, "\n"},
        {"by line: after the second line is read", readByLine, 9, firstReported},
        {"by line: after the second line's blanks are counted", readByLine, 10, firstReported},
    };
    for (const ScanBreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", c.file);
        fake::breakBeforeCheckpoint(c.checkpoint);
        runChecker("f");
        EXPECT_EQ(fake::output(), c.expected);
        EXPECT_EQ(resourceEvents(),
                  afterCensus({"alloc 3", "open", "close", "free 3", "free 1", "free 2", "unregister"}));
    }
}

// Show that a line made empty by its NUL passes only the first checkpoint,
// and that a break after the last read stops nothing.
TEST(ScanTest, CheckpointsOnlyWhereTheLineNeedsThem)
{
    fake::reset();
    fake::addFile("f", std::string("\0a\r\n", 4));
    runChecker("f");
    EXPECT_EQ(fake::checkpointsPassed(), 6 + 1);

    fake::reset();
    fake::addFile("f", "a \r\n");
    fake::breakDuring("DosClose", 2);  // the stream's
    runChecker("f");
    EXPECT_EQ(fake::output(), printed(expected::report({{1, "a ", 1}}, "f")));
}

// Show that the scan resumed at the first loud line reports what a scan from
// the file's start reports, line numbers included: on random files that
// pass the census, with the first loud line at the start, around the vector
// widths, the kernels' groups and the census's and the stream's 128 KiB,
// followed by lines of every kind, at random read sizes. The file is moved
// to exactly the first loud line's start, and not moved when that is 0.
TEST(ScanTest, AResumedScanReportsWhatAScanFromTheStartReports)
{
    using loudfiles::Loud;
    std::mt19937 random(16385);
    const std::size_t bases[] = {0, 16, 32, 4082, 8162, fileReadSize, fileReadSize + 4082};
    int moved = 0;
    for (const Loud kind : loudfiles::censusPassing) {
        if (kind == Loud::none) continue;
        for (const std::size_t base : bases) {
            for (int shift = -1; shift <= 1; ++shift) {
                if (base == 0 && shift < 0) continue;
                const std::size_t at = base + static_cast<std::size_t>(shift);
                const std::optional<std::string> file =
                    loudfiles::placed(random, kind, at, loudfiles::scanLines(random, random() % 140000));
                if (!file) continue;
                const std::string& bytes = *file;
                ASSERT_TRUE(reference::passesCensus(bytes)) << "the file is built as it should be";
                const reference::LoudLine loud = reference::firstLoudLine(bytes);
                ASSERT_TRUE(loud.found);

                const std::size_t readSize = random() % 2 == 0 ? 0 : 100 + random() % 140000;
                SCOPED_TRACE(std::string(loudfiles::name(kind)) + " at " + std::to_string(at) + ", its line at " +
                             std::to_string(loud.start) + " of " + std::to_string(bytes.size()) +
                             " bytes, reads of at most " + std::to_string(readSize));
                fake::reset();
                fake::setReadSize(readSize);
                fake::addFile("f", bytes);
                EXPECT_EQ(runChecker("f"), 0);
                EXPECT_EQ(fake::output(), loudfiles::printedByReference(bytes, "f"));
                EXPECT_EQ(fake::calls("DosOpen"), 2);
                const std::vector<ULONGLONG> moves =
                    loud.start != 0 ? std::vector<ULONGLONG>{loud.start} : std::vector<ULONGLONG>{};
                EXPECT_EQ(fake::filePointerMoves(), moves);
                moved += loud.start != 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GE(moved, 50) << "scans resume mid-file";
}

}  // namespace
