#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>

#include "checker/engine/census.h"
#include "tests/cases/census_cases.h"
#include "tests/expected_output.h"
#include "tests/reference_lines.h"
#include "tests/unit/loud_files.h"
#include "tests/unit/run_helper.h"

namespace {

using cases::text;

// Show the counting rule and both verdicts with their boundaries, on whole
// runs: a file that passes goes on to the scan's summary. The census's
// reads are also cut short anywhere, so that its blocks end anywhere.
TEST(CensusTest, CountsAndVerdicts)
{
    ASSERT_EQ(cases::crlfAcrossBlocks().substr(censusBlockSize - 1, 2), "\r\n") << "the fixture is as it says";
    ASSERT_EQ(cases::blockEndingInLoneLf().size(), censusBlockSize) << "the fixture is as it says";
    for (const cases::CensusCase& c : cases::censusCases) {
        for (const std::size_t readSize : {0, 1, 3, 4096}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of at most " + std::to_string(readSize));
            EXPECT_EQ(runCheckerOn(c.bytes, readSize), 0);
            EXPECT_EQ(fake::output(), printed(cases::outcome(c, "f")));
        }
    }
}

struct ReadCase {
    std::size_t readSize;  // the most one read delivers; 0: all it is asked for
    std::size_t fileSize;
    int reads;
};

// Show that the census reads until a read delivers nothing, however much
// each read brings: a short read is no end of the file, nor is a full block.
TEST(CensusTest, ReadsUntilAnEmptyRead)
{
    static_assert(censusBlockSize > 4096, "the short reads below are shorter than a block");
    const ReadCase cases[] = {
        {1, 12, 13},
        {5, 12, 4},  // 5 + 5 + 2 + 0
        {4096, 4096, 2},
        {4096, 10000, 4},
        {0, 12, 2},
        {0, censusBlockSize, 2},
        {0, 2 * censusBlockSize + 10, 4},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.fileSize) + " bytes, reads of at most " + std::to_string(c.readSize));
        // Past 200 bytes the one line end is too rare: the run ends at the census.
        runCheckerOn(text(c.fileSize - 2, "\r\n"), c.readSize);
        EXPECT_EQ(fake::calls("DosOpen"), 1) << "only the census read";
        EXPECT_EQ(fake::calls("DosRead"), c.reads);
    }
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
    const Events taken = {"open", "alloc 1", "alloc 2", "register", "close", "free 1", "free 2", "unregister"};
    const FailureCase cases[] = {
        {"open fails", "DosOpen", 1, printed(expected::openFailed("f", 5)), {}},
        {"size query fails", "DosQueryFileInfo", 1, printed(expected::sizeFailed("f", 5)), {"open", "close"}},
        {"first buffer", "heapAllocZeroed", 1, printed(expected::noMemory), {"open", "close"}},
        {"second buffer", "heapAllocZeroed", 2, printed(expected::noMemory),
         {"open", "alloc 1", "close", "free 1"}},
        {"first read", "DosRead", 1, printed(expected::readFailed("f", 5)), taken},
        {"final read", "DosRead", 2, printed(expected::readFailed("f", 5)), taken},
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
    EXPECT_EQ(fake::output(), printed(expected::emptyFile("f")));
    EXPECT_EQ(resourceEvents(), (Events{"open", "close"}));
    EXPECT_EQ(fake::calls("DosRead"), 0);

    fake::reset();
    fake::addDirectory("d");
    runChecker("d");
    EXPECT_EQ(fake::output(), printed(expected::openFailed("d", 21)));

    fake::reset();
    fake::addFile("f", "abc\r\n");
    fake::failCall("DosRead", 1, 12345);
    runChecker("f");
    EXPECT_EQ(fake::output(), printed(expected::readFailed("f", 12345)));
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
// 5 and 6 (the verdicts passed).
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
    EXPECT_EQ(fake::output(), printed(expected::mixedReport("f", "0", "2", "0")));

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
    EXPECT_EQ(fake::output(), printed(expected::noBlanks("f")));
    EXPECT_EQ(fake::events().front(), "print");
    EXPECT_EQ(fake::events()[1], "break ignored");
}

// Show that a break during a call needs no acknowledgement: it is taken at
// the next checkpoint; one after the last checkpoint, while the summary is
// printed, changes nothing; and neither is left over for a later run.
TEST(CensusTest, ABreakDuringACallIsTakenAtTheNextCheckpointOnly)
{
    fake::reset();
    fake::addFile("f", "abc\r\n");
    fake::breakDuring("DosRead", 1);
    runChecker("f");
    EXPECT_EQ(fake::output(), "\n");
    EXPECT_EQ(fake::checkpointsPassed(), 2);

    fake::reset();
    fake::addFile("f", "abc\r\n");
    fake::breakDuring("messagePrint", 2);
    runChecker("f");
    EXPECT_EQ(fake::output(), printed(expected::noBlanks("f")));
    EXPECT_EQ(resourceEvents(),
              (Events{"open", "alloc 1", "alloc 2", "register", "close", "free 1", "free 2", "unregister"}));

    fake::reset();
    fake::addFile("f", "abc\r\n");
    runChecker("f");
    EXPECT_EQ(fake::output(), printed(expected::noBlanks("f")));
}

struct RarityCase {
    ULONGLONG fileSize;
    std::uint64_t crlfCount;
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
        EXPECT_EQ(lineEndsTooRare(c.fileSize, LineEndTally{c.crlfCount}), c.tooRare);
    }
}

// Show that the census's decision to read the file once gives what reading
// it twice gives: on random files that pass the census, with each loud
// condition placed across the census's block boundaries and at the file's
// end, and files without one, the output is the reference's, and the file
// is opened again (and the stream's buffer taken) exactly when some line is
// loud.
TEST(CensusTest, OnePassDecisionGivesTheTwoPassOutput)
{
    using loudfiles::Loud;
    std::mt19937 random(131072);
    const std::size_t readSizes[] = {0, 4096, 65537, censusBlockSize - 1, censusBlockSize + 1};
    int readOnce = 0;
    for (const Loud kind : loudfiles::censusPassing) {
        for (const std::size_t boundary : {std::size_t{censusBlockSize}, std::size_t{2 * censusBlockSize}}) {
            for (int shift = -2; shift <= 2; ++shift) {
                for (const bool atTheEnd : {false, true}) {
                    if (loudfiles::endsTheFile(kind) && !atTheEnd) continue;
                    const std::size_t at = boundary + static_cast<std::size_t>(shift);
                    // What follows the loud line: nothing, or lines of every
                    // kind; a file without one is quiet to its end.
                    std::string tail;
                    if (!atTheEnd)
                        tail = kind == Loud::none ? loudfiles::quietLines(random, 2 + random() % 20000)
                                                  : loudfiles::scanLines(random, random() % 20000);
                    const std::optional<std::string> file = loudfiles::placed(random, kind, at, tail);
                    ASSERT_TRUE(file.has_value());
                    const std::string& bytes = *file;
                    ASSERT_TRUE(reference::passesCensus(bytes)) << "the file is built as it should be";
                    const bool loud = reference::firstLoudLine(bytes).found;
                    readOnce += loud ? 0 : 1;

                    const std::size_t readSize = readSizes[random() % std::size(readSizes)];
                    SCOPED_TRACE(std::string(loudfiles::name(kind)) + " at " + std::to_string(at) + " of " +
                                 std::to_string(bytes.size()) + " bytes, reads of at most " +
                                 std::to_string(readSize));
                    fake::reset();
                    fake::setReadSize(readSize);
                    fake::addFile("f", bytes);
                    EXPECT_EQ(runChecker("f"), 0);
                    EXPECT_EQ(fake::output(), loudfiles::printedByReference(bytes, "f"));
                    EXPECT_EQ(fake::calls("DosOpen"), loud ? 2 : 1);
                    const Events& events = fake::events();
                    EXPECT_EQ(std::count(events.begin(), events.end(), "alloc 3"), loud ? 1 : 0);
                }
            }
        }
    }
    EXPECT_GE(readOnce, 10) << "quiet files are among them";
}

}  // namespace
