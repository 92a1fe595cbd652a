#include <gtest/gtest.h>

#include <string>

#include "run_helper.h"

namespace {

const std::string noBlanks = "Geen blanco tekens direct v\xA2\xA2r regeleindes gevonden in: `f'.\n";

std::string total(const std::string& n)
{
    return "\nEr staan mogelijk " + n + " onnodige tekens in: `f'.\n";
}

std::string lines(int count, const std::string& line)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += line;
    return bytes;
}

struct ScanCase {
    const char* what;
    std::string bytes;  // must pass the census
    std::string expected;  // everything after the empty first line
};

const ScanCase scanCases[] = {
    {"no trailing blanks: only the summary, no empty line before it", "abc\r\ndef\r\n", noBlanks},
    {"two spaces on line 12", lines(11, "x\r\n") + "abc  \r\n", "Regel 12: -->\"abc  \"<-- (2)\n" + total("2")},
    {"a line of blanks only counts every character", " \t \r\n", "Regel 1: -->\" \t \"<-- (3)\n" + total("3")},
    {"TAB and SPACE mixed, each counts one", "a \t\t \r\nb\t\r\n",
     "Regel 1: -->\"a \t\t \"<-- (4)\nRegel 2: -->\"b\t\"<-- (1)\n" + total("5")},
    {"an empty line is counted, never reported", "\r\n\r\nx \r\n", "Regel 3: -->\"x \"<-- (1)\n" + total("1")},
    {"0xFF is no blank", "a \xff\r\n", noBlanks},
    {"form feed is no blank", "a \x0c\r\n", noBlanks},
    {"vertical tab is no blank", "a \x0b\r\n", noBlanks},
    {"0x1A inside a line is no blank", "a \x1a\r\nb\r\n", noBlanks},
    {"bytes from 0x80 are no blanks", "a \x80\r\nb \xa0\r\n", noBlanks},
    {"CR LF then a final 0x1A: one line per pair", "a \r\nb\r\n\x1a", "Regel 1: -->\"a \"<-- (1)\n" + total("1")},
    {"a last line with blanks and a final 0x1A", "x\r\nabc  \x1a", "Regel 2: -->\"abc  \"<-- (2)\n" + total("2")},
    {"of two final 0x1A the first ends the last line", "x \r\n\x1a\x1a", "Regel 1: -->\"x \"<-- (1)\n" + total("1")},
    {"a NUL ends the line's text; blanks before it count", std::string("ab \0cd  \r\nx\r\n", 13),
     "Regel 1: -->\"ab \"<-- (1)\n" + total("1")},
    {"a line that starts with NUL is counted, never reported", std::string("\0 \r\nx \r\n", 8),
     "Regel 2: -->\"x \"<-- (1)\n" + total("1")},
    {"a last line without line end", "a\r\nb  ", "Regel 2: -->\"b  \"<-- (2)\n" + total("2")},
    {"a NUL in a line of more than 64 characters", std::string(70, 'a') + std::string(" \0b \r\n", 6),
     "Regel 1: -->\"" + std::string(70, 'a') + " \"<-- (1)\n" + total("1")},
    {"a NUL as the 63rd character of 64", std::string(61, 'a') + std::string(" \0\r\n", 4),
     "Regel 1: -->\"" + std::string(61, 'a') + " \"<-- (1)\n" + total("1")},
};

// Show the report of each kind of line, at several internal read sizes of
// the text stream.
TEST(ScanTest, ReportsEachKindOfLine)
{
    for (const ScanCase& c : scanCases) {
        for (const std::size_t readSize : {1, 2, 3, 7, 4096}) {
            SCOPED_TRACE(std::string(c.what) + ", read size " + std::to_string(readSize));
            fake::reset();
            fake::setStreamReadSize(readSize);
            fake::addFile("f", c.bytes);
            EXPECT_EQ(runChecker("f"), 0);
            EXPECT_EQ(fake::output(), "\n" + c.expected);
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
    fake::addFile("f", line20000 + "\r\n" + std::string(16384, 'z') + "\r\nlast \r\n" + lines(200, "\r\n"));
    runChecker("f");
    EXPECT_EQ(fake::output(), "\nRegel 1: -->\"" + first + "\"<-- (1)\n"
                              "Regel 2: -->\"" + std::string(3615, 'y') + " \"<-- (1)\n"
                              "Regel 5: -->\"last \"<-- (1)\n" + total("3"));
}

// Show the scan's exits: each gives back the stream, both buffers and the
// registration in order; the summary comes before the registration's
// removal, the open failure message after it. A file put in the name's
// place since the census is refused like a failed open: it has not passed.
TEST(ScanTest, ExitsGiveBackInOrder)
{
    const Events census = {"open", "alloc 1", "alloc 2", "register", "close"};
    auto with = [&](Events tail) {
        Events all = census;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };

    fake::reset();
    fake::addFile("f", "a \r\n");
    runChecker("f");
    EXPECT_EQ(fake::events(), (Events{"print", "open", "alloc 1", "alloc 2", "register", "close", "stream open",
                                      "print", "stream close", "free 1", "free 2", "print", "unregister"}));

    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "another file in its place" : "the open fails");
        fake::reset();
        fake::addFile("f", "a \r\n");
        if (swapped) {
            fake::swapBeforeStreamOpen("a \r\n");
        } else {
            fake::failCall("textStreamOpen", 1);
        }
        runChecker("f");
        EXPECT_EQ(fake::output(), "\nFout: kan bronbestand `f' niet openen.\n");
        EXPECT_EQ(resourceEvents(), with({"free 1", "free 2", "unregister"}));
        EXPECT_EQ(fake::events().back(), "print");
    }
}

// Show that a read failing mid-file ends the scan like the end of the data:
// the line it interrupts is lost, the summary counts the lines before it,
// and no error is printed; and that a read a break cut short is no end of
// the data: the run winds down with no summary.
TEST(ScanTest, AReadCutShortEndsTheScan)
{
    struct CutCase {
        const char* what;
        bool interrupted;
        std::string expected;
    };
    const CutCase cases[] = {
        {"the read fails", false, "\nRegel 1: -->\"a \"<-- (1)\n" + total("1")},
        {"a break cuts the read short", true, "\nRegel 1: -->\"a \"<-- (1)\n"},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::setStreamReadSize(4);
        fake::addFile("f", "a \r\nb  \r\nc   \r\n");  // reads: "a \r\n", "b  \r", "\nc  ", ...
        if (c.interrupted) {
            fake::interruptStreamRead(3);
        } else {
            fake::failCall("streamRead", 3);
        }
        runChecker("f");
        EXPECT_EQ(fake::output(), c.expected);
        EXPECT_EQ(resourceEvents(), (Events{"open", "alloc 1", "alloc 2", "register", "close", "stream open",
                                            "stream close", "free 1", "free 2", "unregister"}));
    }
}

struct ScanBreakCase {
    const char* what;
    int checkpoint;  // counted over the whole run: the census passes 6
    std::string expected;
};

// Show the wind-down at the scan's checkpoints: report lines already printed
// stay, the line in hand is not reported, and no summary follows.
TEST(ScanTest, ABreakEndsTheScanQuietly)
{
    const ScanBreakCase cases[] = {
        {"after the first line is read", 7, "\n"},
        {"after the first line's blanks are counted", 8, "\n"},
        {"after the second line is read", 9, "\nRegel 1: -->\"a \"<-- (1)\n"},
        {"after the second line's blanks are counted", 10, "\nRegel 1: -->\"a \"<-- (1)\n"},
    };
    for (const ScanBreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", "a \r\nb \r\nc \r\n");
        fake::breakBeforeCheckpoint(c.checkpoint);
        runChecker("f");
        EXPECT_EQ(fake::output(), c.expected);
        EXPECT_EQ(resourceEvents(), (Events{"open", "alloc 1", "alloc 2", "register", "close", "stream open",
                                            "stream close", "free 1", "free 2", "unregister"}));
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
    fake::breakDuring("textStreamClose", 1);
    runChecker("f");
    EXPECT_EQ(fake::output(), "\nRegel 1: -->\"a \"<-- (1)\n" + total("1"));
}

}  // namespace
