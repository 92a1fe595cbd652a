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
        // Sent while it stands still, the breaks all arrive before it runs
        // on: on a busy machine a later one could otherwise come after the
        // run has ended its registration, and meet the default action.
        kill(running.pid, SIGSTOP);
        EXPECT_TRUE(waitUntilStopped(running.pid, 10));
        for (int s : c.signals) kill(running.pid, s);
        kill(running.pid, SIGCONT);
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

// How long a reader that comes late stays away after the break: long enough
// that a run which gave up on it would have ended meanwhile.
constexpr double lateReaderDelay = 1.0;

// Show that a break during the scan, while the report waits on a full pipe
// for a reader that comes late, stops the listing but not the delivery:
// every line printed before the break arrives, whole, and no summary.
TEST_F(BlockedOutputE2e, ABreakKeepsEveryPrintedLineForALateReader)
{
    constexpr unsigned long lines = 200000;
    const std::string name = dirtyFile(lines);
    const std::string whole = printed(expected::uniformReport(name, "x ", lines));
    for (const SignalCase& c : breakSignals) {
        SCOPED_TRACE(c.what);
        RunningProgram running = start({name});
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the report never filled the pipe";
        kill(running.pid, c.signal);
        pauseFor(lateReaderDelay);
        const ProgramResult r = finishProgram(&running, 30);
        expectCleanEnd(r);
        EXPECT_LT(r.out.size(), whole.size()) << "the break did not stop the listing";
        EXPECT_TRUE(isStartOf(r.out, whole)) << "ends with: " << r.out.substr(r.out.size() - 40);
        EXPECT_EQ(r.out.back(), '\n') << "a line printed before the break was cut: "
                                       << r.out.substr(r.out.size() - 40);
    }
}

// Show that a break while the closing output waits on a full pipe (the
// listing done, its summary printed) changes nothing: the reader, however
// late, gets the whole output with its summary. Breaks are still taken
// then: without the handler SIGTERM would end the run with status 143.
TEST_F(BlockedOutputE2e, ABreakWhileTheClosingOutputWaitsChangesNothing)
{
    // About 27 KB of report: the whole output waits in the buffer until the end.
    constexpr unsigned long lines = 1000;
    constexpr int smallPipe = 4096;
    const std::string name = dirtyFile(lines);
    for (const SignalCase& c : breakSignals) {
        SCOPED_TRACE(c.what);
        ProgramOptions options;
        options.stdoutPipeSize = smallPipe;
        RunningProgram running = start({name}, options);
        ASSERT_EQ(fcntl(running.outFd, F_GETPIPE_SZ), smallPipe);
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the output never filled the pipe";
        kill(running.pid, c.signal);
        pauseFor(lateReaderDelay);
        expectOutcome(finishProgram(&running, 30), printed(expected::uniformReport(name, "x ", lines)));
    }
}

struct BurstCase {
    const char* what;
    std::vector<int> signals;  // different ones: a signal still pending would not arrive twice
    // Sent while the run stands stopped (SIGSTOP, the signals, SIGCONT), so
    // that they all arrive at once; otherwise one after the other at once.
    bool whileStopped;
    // The run's output waits on a full pipe at its close, the summary
    // printed; otherwise in the middle of the listing.
    bool atTheClose;
};

// Show that breaks that arrive together act as one, as from a supervisor
// that sends SIGTERM and then SIGHUP, or a terminal that goes away from a
// stopped job: a reader however late gets every line printed before them,
// whole, and at the close the whole output with its summary. The output
// waits on a full pipe when they come, and no wait after a break has begun.
TEST_F(BlockedOutputE2e, BreaksThatArriveTogetherActAsOne)
{
    const BurstCase cases[] = {
        {"SIGINT and SIGTERM while stopped", {SIGINT, SIGTERM}, true, false},
        {"SIGTERM, SIGHUP and SIGQUIT while stopped", {SIGTERM, SIGHUP, SIGQUIT}, true, false},
        {"SIGTERM then SIGHUP", {SIGTERM, SIGHUP}, false, false},
        {"SIGINT then SIGQUIT", {SIGINT, SIGQUIT}, false, false},
        {"SIGTERM and SIGHUP while stopped, at the close", {SIGTERM, SIGHUP}, true, true},
        {"SIGHUP then SIGINT, at the close", {SIGHUP, SIGINT}, false, true},
    };
    for (const BurstCase& c : cases) {
        SCOPED_TRACE(c.what);
        // At the close: about 27 KB of report, which waits in the buffer
        // until the end and then fills a small pipe.
        const unsigned long lines = c.atTheClose ? 1000 : 200000;
        const std::string name = dirtyFile(lines);
        const std::string whole = printed(expected::uniformReport(name, "x ", lines));
        ProgramOptions options;
        if (c.atTheClose) options.stdoutPipeSize = 4096;
        RunningProgram running = start({name}, options);
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the output never filled the pipe";
        if (c.whileStopped) {
            kill(running.pid, SIGSTOP);
            ASSERT_TRUE(waitUntilStopped(running.pid, 10));
        }
        for (int s : c.signals) kill(running.pid, s);
        if (c.whileStopped) kill(running.pid, SIGCONT);
        pauseFor(lateReaderDelay);
        const ProgramResult r = finishProgram(&running, 30);
        if (c.atTheClose) {
            expectOutcome(r, whole);
            continue;
        }
        expectCleanEnd(r);
        EXPECT_LT(r.out.size(), whole.size()) << "the breaks did not stop the listing";
        EXPECT_TRUE(isStartOf(r.out, whole)) << "ends with: " << r.out.substr(r.out.size() - 40);
        EXPECT_EQ(r.out.back(), '\n') << "a line printed before the breaks was cut, after " << r.out.size()
                                       << " bytes: " << r.out.substr(r.out.size() - 40);
    }
}

// Show how a user leaves a reader that never reads (a pager that shows its
// first screen and waits): one break leaves the run waiting to deliver what
// it printed; a second one ends the wait and the run at once, with status
// 0. What got out is a start of the output. The second break is each
// signal's neighbour in the table, so that every signal serves as either.
TEST_F(BlockedOutputE2e, ASecondBreakLeavesAReaderThatNeverReads)
{
    constexpr unsigned long lines = 200000;
    const std::string name = dirtyFile(lines);
    const std::string whole = printed(expected::uniformReport(name, "x ", lines));
    constexpr std::size_t signalCount = sizeof breakSignals / sizeof breakSignals[0];
    for (std::size_t i = 0; i < signalCount; ++i) {
        const SignalCase& first = breakSignals[i];
        const SignalCase& second = breakSignals[(i + 1) % signalCount];
        SCOPED_TRACE(std::string(first.what) + ", then " + second.what);
        RunningProgram running = start({name});
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the report never filled the pipe";
        kill(running.pid, first.signal);
        EXPECT_FALSE(waitUntilEnded(running.pid, lateReaderDelay)) << "one break dropped the printed lines";
        kill(running.pid, second.signal);
        EXPECT_TRUE(waitUntilEnded(running.pid, 5)) << "the second break did not end the wait";
        const ProgramResult r = finishProgram(&running, 10);
        expectCleanEnd(r);
        EXPECT_LT(r.out.size(), whole.size());
        EXPECT_TRUE(isStartOf(r.out, whole)) << "ends with: " << r.out.substr(r.out.size() - 40);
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
    const char* call;        // the libc calls that wait, as a comma list
    const char* occurrence;  // which of their calls, counted over the run
    int signal;
    unsigned long lines;  // of the file, each "x " ended by CR LF
    std::string expected;
    // Output that waits: the test's own break, sent this many seconds
    // after the run began, that ends the wait; 0: none.
    double laterBreak = 0;
};

// Show that a break ends the run quietly while a call waits that only a
// signal would end (a file on a stalled network mount, a pipe nobody
// drains): the fault shim cuts that call and every later one of its kind
// short, as each signal would. Retried, the call would wait forever.
// Output that waits after a break is waited for: a break that cuts its
// wait short at once came with the first and acts as one; a break a while
// later ends the wait.
TEST_F(BlockedOutputE2e, ABreakEndsACallThatWaits)
{
    const WaitingCallCase cases[] = {
        {"the census reading the file", "read", "1", SIGINT, 1, "\n"},
        {"the scan opening the file again", "open", "2", SIGTERM, 1, "\n"},
        {"the scan reading the file", "read", "3", SIGHUP, 1, "\n"},
        // The first write carries the first 64 KiB; nothing gets out.
        {"the report's first write, then its wait for room", "write,poll", "1,1", SIGQUIT, 20000, "", 0.5},
        {"the report's first write, then its write once more", "write", "1", SIGINT, 20000, "", 0.5},
    };
    for (const WaitingCallCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = dirtyFile(c.lines);
        std::string errors = "4";  // EINTR, for each call
        for (const char* at = c.call; *at != '\0'; ++at)
            if (*at == ',') errors += ",4";
        ProgramOptions options = inTree(10);
        options.environment = {std::string("LD_PRELOAD=") + RANDVEEG_FAULT_SHIM,
                               std::string("RANDVEEG_FAULT_CALL=") + c.call,
                               std::string("RANDVEEG_FAULT_AT=") + c.occurrence, "RANDVEEG_FAULT_ERRNO=" + errors,
                               "RANDVEEG_FAULT_RAISE=" + std::to_string(c.signal)};
        if (c.laterBreak == 0) {
            expectOutcome(run({name}, options), c.expected);
            continue;
        }
        RunningProgram running = start({name}, options);
        EXPECT_FALSE(waitUntilEnded(running.pid, c.laterBreak)) << "a break at the start of the wait ended it";
        kill(running.pid, c.signal);
        EXPECT_TRUE(waitUntilEnded(running.pid, 5)) << "the later break did not end the wait";
        expectOutcome(finishProgram(&running, 5), c.expected);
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
