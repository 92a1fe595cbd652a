// Real breaks sent to the built binary: during the census they end the run
// quietly; during the scan the report lines printed so far stay and no
// summary follows. Either way the exit status is 0 and no signal ends it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <sstream>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

// Zero bytes without end for practical purposes: the census reads them for
// many seconds, and they take no disk.
constexpr unsigned long long hugeSize = 64ULL << 30;

struct BreakCase {
    const char* what;
    std::vector<int> signals;
};

using SignalsE2e = E2eTree;

TEST_F(SignalsE2e, ABreakDuringTheCensusEndsTheRunQuietly)
{
    const BreakCase cases[] = {
        {"SIGINT", {SIGINT}},
        {"SIGQUIT", {SIGQUIT}},
        {"SIGTERM", {SIGTERM}},
        {"SIGHUP", {SIGHUP}},
        {"several breaks act as one", {SIGINT, SIGTERM, SIGINT}},
    };
    makeSparseFile(path("groot.bin"), hugeSize);
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram running = start({"groot.bin"});
        // Once it has read a block, the census is under way and breaks are taken.
        const bool reading = waitUntilReading(running.pid, path("groot.bin"), 10);
        EXPECT_TRUE(reading) << "the census did not start reading";
        for (int s : c.signals) kill(running.pid, s);
        // Read to its end, the file would have got the plausibility report.
        expectOutcome(finishProgram(&running, 30), "\n");
    }
}

// The program writes its report into a pipe that nobody reads, so it blocks
// in the middle of the report; the break comes while it waits there.
TEST_F(SignalsE2e, ABreakDuringTheScanKeepsTheLinesPrintedSoFar)
{
    constexpr unsigned long lineCount = 200000;
    write("veel.txt", repeated("x \r\n", lineCount));

    RunningProgram running = start({"veel.txt"});
    const bool blocked = waitUntilPipeFull(running.outFd, 10);
    EXPECT_TRUE(blocked) << "the report never filled the pipe";
    kill(running.pid, SIGINT);
    const ProgramResult r = finishProgram(&running, 30);

    expectCleanEnd(r);
    EXPECT_EQ(r.out.find(expected::blankTotalOpening), std::string::npos) << "a summary followed the break";
    // What arrived is the empty line and then report lines 1, 2, 3 ... in
    // order, each whole, and fewer than the file has.
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out[0], '\n');
    std::size_t at = 1;
    unsigned long number = 0;
    while (at < r.out.size()) {
        const std::string line = expected::reportLine(++number, "x ", 1);
        ASSERT_EQ(r.out.compare(at, line.size(), line), 0)
            << "line " << number << " reads: " << r.out.substr(at, 60);
        at += line.size();
    }
    EXPECT_GT(number, 0u);
    EXPECT_LT(number, lineCount);
}


class BlockedOutputE2e : public E2eTree {
protected:
    // A file whose every line is reported: `lines` lines "x " ended by CR LF.
    std::string dirtyFile(unsigned long lines) const
    {
        write("veel.txt", repeated("x \r\n", lines));
        return "veel.txt";
    }
};

// Show that a break ends a run that waits to write into a full pipe, while
// nobody reads it (a pager that shows its first screen): the run must not
// wait for the reader to free it. What it wrote is a start of its output.
TEST_F(BlockedOutputE2e, ABreakEndsARunThatWaitsOnAFullPipe)
{
    constexpr unsigned long lines = 200000;
    const std::string name = dirtyFile(lines);
    const std::string whole = printed(expected::uniformReport(name, "x ", lines));
    for (const SignalCase& c : breakSignals) {
        SCOPED_TRACE(c.what);
        RunningProgram running = start({name});
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the report never filled the pipe";
        kill(running.pid, c.signal);
        EXPECT_TRUE(waitUntilEnded(running.pid, 5)) << "the run still waits for its reader";
        const ProgramResult r = finishProgram(&running, 10);
        expectCleanEnd(r);
        EXPECT_LT(r.out.size(), whole.size());
        EXPECT_TRUE(isStartOf(r.out, whole)) << "ends with: " << r.out.substr(r.out.size() - 40);
    }
}

// Show that a break while the last of the output is written out, into a
// pipe that takes no more, cuts that write short, not the process: the
// break handler is still in force then (without it, SIGTERM ends the run
// with status 143).
TEST_F(BlockedOutputE2e, ABreakDuringTheLastWriteEndsOnlyTheWrite)
{
    // About 27 KB of report: the whole output waits in the buffer until the end.
    constexpr unsigned long lines = 1000;
    constexpr int smallPipe = 4096;
    const std::string name = dirtyFile(lines);
    const std::string whole = printed(expected::uniformReport(name, "x ", lines));
    for (const SignalCase& c : breakSignals) {
        SCOPED_TRACE(c.what);
        ProgramOptions options;
        options.stdoutPipeSize = smallPipe;
        RunningProgram running = start({name}, options);
        ASSERT_EQ(fcntl(running.outFd, F_GETPIPE_SZ), smallPipe);
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the output never filled the pipe";
        kill(running.pid, c.signal);
        EXPECT_TRUE(waitUntilEnded(running.pid, 5)) << "the run still waits for its reader";
        const ProgramResult r = finishProgram(&running, 10);
        expectCleanEnd(r);
        EXPECT_TRUE(isStartOf(r.out, whole));
    }
}

// Show that a break signal that was ignored when the program started stays
// ignored, as under nohup (SIGHUP) or in a script's background job (SIGINT,
// SIGQUIT): the run goes on to its summary.
TEST_F(BlockedOutputE2e, ASignalIgnoredAtTheStartStaysIgnored)
{
    constexpr unsigned long lines = 200000;
    const std::string name = dirtyFile(lines);
    for (const SignalCase& c : breakSignals) {
        SCOPED_TRACE(c.what);
        ProgramOptions options;
        options.ignoredSignals = {c.signal};
        RunningProgram running = start({name}, options);
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the report never filled the pipe";
        kill(running.pid, c.signal);
        const ProgramResult r = finishProgram(&running, 30);
        expectOutcome(r, printed(expected::uniformReport(name, "x ", lines)));
    }
}

struct WaitingCallCase {
    const char* what;
    const char* call;        // the libc call that waits
    const char* occurrence;  // which of its calls, counted over the run
    int signal;
    unsigned long lines;  // of the file, each "x " ended by CR LF
    std::string expected;
};

// Show that a break ends the run quietly while a call waits that only a
// signal would end (a file on a stalled network mount, a pipe nobody
// drains): the fault shim cuts that call and every later one of its kind
// short, as each signal would. Retried, the call would wait forever.
TEST_F(BlockedOutputE2e, ABreakEndsACallThatWaits)
{
    const WaitingCallCase cases[] = {
        {"the census reading the file", "read", "1", SIGINT, 1, "\n"},
        {"the scan opening the file again", "open", "2", SIGTERM, 1, "\n"},
        {"the scan reading the file", "read", "3", SIGHUP, 1, "\n"},
        // The first write carries the first 64 KiB; nothing gets out.
        {"the report's first write", "write", "1", SIGQUIT, 20000, ""},
    };
    for (const WaitingCallCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dirtyFile(c.lines);
        ProgramOptions options = inTree(10);
        options.environment = {std::string("LD_PRELOAD=") + RANDVEEG_FAULT_SHIM,
                               std::string("RANDVEEG_FAULT_CALL=") + c.call,
                               std::string("RANDVEEG_FAULT_AT=") + c.occurrence, "RANDVEEG_FAULT_ERRNO=4",
                               "RANDVEEG_FAULT_RAISE=" + std::to_string(c.signal)};
        expectOutcome(run({name}, options), c.expected);
    }
}

// The number of read() calls a run made, from the fault shim's counts.
unsigned long readsOfRun(const std::string& countsFile)
{
    std::istringstream counts(readFile(countsFile));
    std::string name;
    unsigned long count = 0;
    while (counts >> name >> count)
        if (name == "read") return count;
    return 0;
}

// Show that a reader that goes away ends the run quietly at its next check,
// as a break does: with a pipe whose reader is gone, the run stops reading
// the file instead of listing the rest of it for nobody, and ends with
// status 0 (SIGPIPE would end it with 141).
TEST_F(BlockedOutputE2e, AReaderThatGoesAwayEndsTheRun)
{
    const std::string name = dirtyFile(700000);
    auto countedRun = [&](int stdoutFd, const std::string& countsFile) {
        ProgramOptions options = inTree();
        options.stdoutFd = stdoutFd;
        options.environment = {std::string("LD_PRELOAD=") + RANDVEEG_FAULT_SHIM,
                               "RANDVEEG_FAULT_COUNTS=" + path(countsFile)};
        return run({name}, options);
    };
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    const ProgramResult whole = countedRun(devNull, "whole.counts");
    close(devNull);
    expectCleanEnd(whole);

    int unread[2];
    ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
    close(unread[0]);
    const ProgramResult gone = countedRun(unread[1], "gone.counts");
    close(unread[1]);
    expectCleanEnd(gone);
    // 2,800,000 bytes: 22 blocks of 128 KiB and the read of 0 bytes, for the
    // census and again for the listing, which starts at line 1.
    constexpr unsigned long censusReads = 23;
    EXPECT_EQ(readsOfRun(path("whole.counts")), 2 * censusReads);
    // The census reads it all; the listing stops at its first full buffer.
    EXPECT_LE(readsOfRun(path("gone.counts")), censusReads + 2) << "the run went on reading for nobody";
}

}  // namespace
