#include <gtest/gtest.h>

#include <string>

#include "census.h"
#include "../expected_output.h"
#include "run_helper.h"

namespace {

const std::string noBlanks = "Geen blanco tekens direct v\xA2\xA2r regeleindes gevonden in: `f'.\n";

std::string mixedReport(const std::string& cr, const std::string& lf, const std::string& crlf)
{
    return printed::mixedReport("f", cr, lf, crlf);
}

const std::string rareReport = printed::rareReport("f");

// n bytes of text without blanks or line ends, then the given tail.
std::string text(std::size_t n, const std::string& tail = "")
{
    return std::string(n, 'x') + tail;
}

std::string allByteValues()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Lines of 100 bytes, then a last line whose CR is byte 16,383 of the file
// and whose LF is the first byte of the second block.
std::string crlfAcrossBlocks()
{
    std::string bytes;
    for (int i = 0; i < 163; ++i) bytes += text(98, "\r\n");
    bytes += text(83, "\r\n");
    EXPECT_EQ(bytes.substr(16383, 2), "\r\n");
    return bytes;
}

struct CensusCase {
    const char* what;
    std::string bytes;
    std::string expected;  // everything printed
};

// Show the counting rule and both verdicts with their boundaries, on whole
// runs: a file that passes goes on to the scan's summary.
TEST(CensusTest, CountsAndVerdicts)
{
    const CensusCase cases[] = {
        {"LF only", "a\nb\n", mixedReport("0", "2", "0")},
        {"CR only", "a\rb\r", mixedReport("2", "0", "0")},
        {"LF CR", "a\n\rb", mixedReport("1", "1", "0")},
        {"CR CR LF", "a\r\r\n", mixedReport("2", "1", "1")},
        {"an LF as the first byte pairs with nothing", "\nab\r", mixedReport("1", "1", "0")},
        {"all 256 byte values once", allByteValues(), mixedReport("1", "1", "0")},
        {"CR LF split across two blocks", crlfAcrossBlocks(), "\n" + noBlanks},
        {"CR LF alone", "\r\n", "\n" + noBlanks},
        {"200 bytes without line ends pass", text(200), "\n" + noBlanks},
        {"201 bytes without line ends are too rare", text(201), rareReport},
        {"404 bytes with two pairs pass", text(200, "\r\n") + text(200, "\r\n"), "\n" + noBlanks},
        {"405 bytes with two pairs are too rare", text(201, "\r\n") + text(200, "\r\n"), rareReport},
        {"a mix is reported before rarity", text(1000, "\n"), mixedReport("0", "1", "0")},
    };
    for (const CensusCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", c.bytes);
        EXPECT_EQ(runChecker("f"), 0);
        EXPECT_EQ(fake::output(), c.expected);
    }
}

// Show that blocks are 16,384 bytes, read until a read delivers 0 bytes.
TEST(CensusTest, ReadsInBlocksUntilAnEmptyRead)
{
    fake::reset();
    fake::addFile("f", text(16384 * 2 + 10, "\r\n"));
    runChecker("f");
    EXPECT_EQ(fake::calls("DosRead"), 4);  // 16,384 + 16,384 + 12 + 0
}

struct FailureCase {
    const char* what;
    const char* operation;
    int invocation;
    std::string expected;
    Events released;  // every resource event of the run, in order
};

// Show each early exit of the census: its one message, and that what was
// taken is given back in the fixed order before the message is printed.
TEST(CensusTest, EachFailureGivesBackInOrderThenPrints)
{
    const Events taken = {"open", "alloc 1", "alloc 2", "register"};
    const FailureCase cases[] = {
        {"open fails", "DosOpen", 1, "\nFout: kan bronbestand `f' niet openen (SYS0005).\n", {}},
        {"size query fails", "DosQueryFileInfo", 1,
         "\nFout: grootte van bronbestand `f' is niet opvraagbaar (SYS0005).\n", {"open", "close"}},
        {"first buffer", "heapAllocZeroed", 1, "\nFout: onvoldoende geheugen toewijsbaar.\n", {"open", "close"}},
        {"second buffer", "heapAllocZeroed", 2, "\nFout: onvoldoende geheugen toewijsbaar.\n",
         {"open", "alloc 1", "close", "free 1"}},
        {"first read", "DosRead", 1, "\nFout: bronbestand `f' kan niet worden gelezen (SYS0005).\n",
         {"open", "alloc 1", "alloc 2", "register", "close", "free 1", "free 2", "unregister"}},
        {"final read", "DosRead", 2, "\nFout: bronbestand `f' kan niet worden gelezen (SYS0005).\n",
         {"open", "alloc 1", "alloc 2", "register", "close", "free 1", "free 2", "unregister"}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", "abc\r\n");
        fake::failCall(c.operation, c.invocation, 5);
        EXPECT_EQ(runChecker("f"), 0);
        EXPECT_EQ(fake::output(), c.expected);
        EXPECT_EQ(resourceEvents(), c.released);
        EXPECT_EQ(fake::events().back(), "print") << "the message comes after the releases";
    }
}

// Show the exits that need a particular file, and a code of five digits.
TEST(CensusTest, EmptyFilesDirectoriesAndLongCodes)
{
    fake::reset();
    fake::addFile("f", "");
    runChecker("f");
    EXPECT_EQ(fake::output(), "\nFout: de grootte van het bestand `f' is 0 bytes.\n");
    EXPECT_EQ(resourceEvents(), (Events{"open", "close"}));
    EXPECT_EQ(fake::calls("DosRead"), 0);

    fake::reset();
    fake::addDirectory("d");
    runChecker("d");
    EXPECT_EQ(fake::output(), "\nFout: kan bronbestand `d' niet openen (SYS0021).\n");

    fake::reset();
    fake::addFile("f", "abc\r\n");
    fake::failCall("DosRead", 1, 12345);
    runChecker("f");
    EXPECT_EQ(fake::output(), "\nFout: bronbestand `f' kan niet worden gelezen (SYS12345).\n");
}

struct BreakCase {
    const char* what;
    int checkpoint;  // the first checkpoint that finds the flag set
    std::string bytes;
    std::string expected;
    Events released;
};

// Show the quiet wind-down at each census checkpoint: nothing printed after
// the empty line, everything given back in order. The census of a one-block
// file passes checkpoints 1 and 2 (first read), 3 and 4 (final read), then
// 5 (the verdicts passed).
TEST(CensusTest, ABreakEndsTheRunQuietlyAtTheNextCheckpoint)
{
    const Events withFile = {"open", "alloc 1", "alloc 2", "register", "close", "free 1", "free 2", "unregister"};
    const BreakCase cases[] = {
        {"before the first read (checkpoint 1)", 1, "abc\r\n", "\n", withFile},
        {"during the first read (checkpoint 2)", 2, "abc\r\n", "\n", withFile},
        {"while the last block is counted (checkpoint 1, before the final read)", 3, "abc\r\n", "\n", withFile},
        {"during the final read (checkpoint 2)", 4, "abc\r\n", "\n", withFile},
        {"after the consistency verdict (checkpoint 3)", 5, "abc\r\n", "\n", withFile},
        {"after the plausibility verdict (checkpoint 4)", 6, "abc\r\n", "\n", withFile},
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("f", c.bytes);
        fake::breakBeforeCheckpoint(c.checkpoint);
        EXPECT_EQ(runChecker("f"), 0);
        EXPECT_EQ(fake::output(), c.expected);
        EXPECT_EQ(resourceEvents(), c.released);
        EXPECT_EQ(fake::checkpointsPassed(), c.checkpoint) << "no checkpoint after the wind-down";
    }
}

// Show that the flag counts only at checkpoints: a break after the final
// read does not suppress a failing verdict, and several breaks act as one.
TEST(CensusTest, AFailingVerdictIsPrintedDespiteALateBreak)
{
    fake::reset();
    fake::addFile("f", "a\nb\n");
    fake::breakDuring("DosClose", 1);
    runChecker("f");
    EXPECT_EQ(fake::output(), mixedReport("0", "2", "0"));

    fake::reset();
    fake::addFile("f", text(1000));
    fake::breakDuring("DosClose", 1);
    fake::breakDuring("DosClose", 1);
    runChecker("f");
    EXPECT_EQ(fake::output(), "\n");
}

// Show that a break before the handler is registered is not the checker's:
// it reaches no handler and changes nothing in the run.
TEST(CensusTest, ABreakBeforeTheRegistrationIsNotTaken)
{
    fake::reset();
    fake::addFile("f", "abc\r\n");
    fake::breakDuring("DosOpen", 1);
    runChecker("f");
    EXPECT_EQ(fake::output(), "\n" + noBlanks);
    EXPECT_EQ(fake::events().front(), "print");
    EXPECT_EQ(fake::events()[1], "break ignored");
}

// Show that a break whose acknowledgement fails is reported at the next
// checkpoint and otherwise ignored: the run goes on to its end.
TEST(CensusTest, AFailedAcknowledgementIsReportedAndTheBreakIgnored)
{
    fake::reset();
    fake::addFile("f", "abc\r\n");
    fake::breakDuring("DosRead", 1);
    fake::failCall("DosAcknowledgeSignalException", 1, 87);
    runChecker("f");
    EXPECT_EQ(fake::output(), "\nFout: DosAcknowledgeSignalException niet inschakelbaar (SYS0087).\n" + noBlanks);

    // After the last checkpoint, as the summary is printed: told as the
    // registration goes, and not left over for a later run.
    fake::reset();
    fake::addFile("f", "abc\r\n");
    fake::breakDuring("messagePrint", 2);
    fake::failCall("DosAcknowledgeSignalException", 1, 87);
    runChecker("f");
    EXPECT_EQ(fake::output(), "\n" + noBlanks + "Fout: DosAcknowledgeSignalException niet inschakelbaar (SYS0087).\n");
    fake::reset();
    fake::addFile("f", "abc\r\n");
    runChecker("f");
    EXPECT_EQ(fake::output(), "\n" + noBlanks);
}

struct RarityCase {
    ULONGLONG fileSize;
    RunCounter crlfCount;
    bool tooRare;
};

// Show the plausibility rule at its boundaries, also where 200 times the
// pairs would not fit in 32 bits and where the sizes pass 4 GiB.
TEST(CensusTest, PlausibilityBoundaries)
{
    const RarityCase cases[] = {
        {200, 0, false},
        {201, 0, true},
        {404, 2, false},
        {405, 2, true},
        {2, 1, false},
        {4294967296ull + 100, 0, true},
        {4294967296ull * 202, 4294967296ull, false},
        {4294967296ull * 202 + 1, 4294967296ull, true},
        {10, 100, false},  // the file grew after it was sized
    };
    for (const RarityCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileSize) + " bytes, " + std::to_string(c.crlfCount) + " pairs");
        EXPECT_EQ(lineEndsTooRare(c.fileSize, c.crlfCount), c.tooRare);
    }
}

}  // namespace
