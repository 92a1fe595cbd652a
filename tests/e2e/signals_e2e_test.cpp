// Real breaks sent to the built binary: during the census they end the run
// quietly; during the scan the report lines printed so far stay and no
// summary follows. Either way the exit status is 0 and no signal ends it.
#include <gtest/gtest.h>

#include <signal.h>

#include "program.h"

namespace {

// Zero bytes without end for practical purposes: the census reads them for
// many seconds, and they take no disk.
constexpr unsigned long long hugeSize = 64ULL << 30;

struct BreakCase {
    const char* what;
    std::vector<int> signals;
};

TEST(SignalsE2e, ABreakDuringTheCensusEndsTheRunQuietly)
{
    const BreakCase cases[] = {
        {"SIGINT", {SIGINT}},
        {"SIGQUIT", {SIGQUIT}},
        {"SIGTERM", {SIGTERM}},
        {"SIGHUP", {SIGHUP}},
        {"several breaks act as one", {SIGINT, SIGTERM, SIGINT}},
    };
    const std::string tree = makeTempDirectory();
    makeSparseFile(tree + "/groot.bin", hugeSize);
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram running = startProgram({"groot.bin"}, {tree});
        // Once it has read a block, the census is under way and breaks are taken.
        const bool reading = waitUntilReading(running.pid, tree + "/groot.bin", 10);
        EXPECT_TRUE(reading) << "the census did not start reading";
        for (int s : c.signals) kill(running.pid, s);
        const ProgramResult r = finishProgram(&running, 30);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 0);
        // Read to its end, the file would have got the plausibility report.
        EXPECT_EQ(r.out, "\n");
        EXPECT_EQ(r.err, "");
    }
    removeTree(tree);
}

std::string reportLine(unsigned long number)
{
    return "Regel " + std::to_string(number) + ": -->\"x \"<-- (1)\n";
}

// The program writes its report into a pipe that nobody reads, so it blocks
// in the middle of the report; the break comes while it waits there.
TEST(SignalsE2e, ABreakDuringTheScanKeepsTheLinesPrintedSoFar)
{
    constexpr unsigned long lineCount = 200000;
    const std::string tree = makeTempDirectory();
    std::string content;
    for (unsigned long i = 0; i < lineCount; ++i) content += "x \r\n";
    writeFile(tree + "/veel.txt", content);

    RunningProgram running = startProgram({"veel.txt"}, {tree});
    const bool blocked = waitUntilPipeFull(running.outFd, 10);
    EXPECT_TRUE(blocked) << "the report never filled the pipe";
    kill(running.pid, SIGINT);
    const ProgramResult r = finishProgram(&running, 30);

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Er staan"), std::string::npos) << "a summary followed the break";
    // What arrived is the empty line and then report lines 1, 2, 3 ... in
    // order, each whole, and fewer than the file has.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out[0], '\n');
    std::size_t at = 1;
    unsigned long number = 0;
    while (at < r.out.size()) {
        const std::string expected = reportLine(++number);
        ASSERT_EQ(r.out.compare(at, expected.size(), expected), 0)
            << "line " << number << " reads: " << r.out.substr(at, 60);
        at += expected.size();
    }
    EXPECT_GT(number, 0u);
    EXPECT_LT(number, lineCount);
    removeTree(tree);
}

}  // namespace
