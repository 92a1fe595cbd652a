// Breaks sent to a running randveeg-check, and a reader of its output that
// goes away: the run stops, what it printed is a start of the whole
// listing, and it ends as the break asks (by the same signal) or, for a
// reader gone, quietly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {


// A tree whose listing fills any pipe many times over: a big dirty file,
// then many smaller ones.
class CheckBreakE2e : public CheckTree {
protected:
    void SetUp() override
    {
        plant({{"a-big.txt", repeated("x \r\n", 200000)}});
        for (int i = 0; i < 20; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "d/f%02d.txt", i);
            plant({{name, repeated("y\t\r\n", 10000)}});
        }
        const ProgramResult uninterrupted = check({});
        ASSERT_EQ(uninterrupted.status, 1);
        ASSERT_EQ(uninterrupted.err, "");
        whole = uninterrupted.out;
        ASSERT_GT(whole.size(), 1u << 20);
    }

    RunningProgram startCheck(const ProgramOptions& options) const { return startProgram({}, options); }

    // Reads what is there now, up to `limit` bytes.
    static std::string readSome(int fd, std::size_t limit)
    {
        std::string got(limit, '\0');
        for (;;) {
            const ssize_t n = read(fd, got.data(), limit);
            if (n < 0 && errno == EINTR) continue;
            got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            return got;
        }
    }

    std::string whole;
};

// What a run that a break ended must show: the signal, a quiet stderr, and
// a start of the whole listing (so no summary).
void expectBrokenRun(const ProgramResult& r, int signal, const std::string& out, const std::string& whole)
{
    EXPECT_EQ(r.setupFailure, "");
    EXPECT_FALSE(r.timedOut) << "the break did not end the run";
    EXPECT_EQ(r.signal, signal) << "exit status " << r.status;
    EXPECT_EQ(r.err, "");
    EXPECT_LT(out.size(), whole.size());
    EXPECT_TRUE(isStartOf(out, whole)) << "parts from the listing; ends with: "
                                       << out.substr(out.size() < 80 ? 0 : out.size() - 80);
}

// A reader that takes its time, as a pager does, and a Ctrl+C meanwhile.
TEST_F(CheckBreakE2e, ABreakWhileTheReaderIsSlowKeepsWholeLines)
{
    for (const SignalCase& c : breakSignals) {
        SCOPED_TRACE(c.what);
        RunningProgram running = startCheck(checkOptions());
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the listing never filled the pipe";
        std::string out;
        for (int i = 0; i < 40; ++i) {
            out += readSome(running.outFd, 4096);
            pauseFor(0.002);
        }
        kill(running.pid, c.signal);
        const ProgramResult r = finishProgram(&running, 20);
        out += r.out;
        expectBrokenRun(r, c.signal, out, whole);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n') << "the last line printed was left unfinished";
    }
}

// A pipe that nobody reads: the run waits to write, and a break must still
// end it rather than leave it waiting for a reader.
TEST_F(CheckBreakE2e, ABreakEndsARunThatWaitsOnAFullPipe)
{
    for (const SignalCase& c : breakSignals) {
        SCOPED_TRACE(c.what);
        RunningProgram running = startCheck(checkOptions());
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the listing never filled the pipe";
        kill(running.pid, c.signal);
        EXPECT_TRUE(waitUntilEnded(running.pid, 10)) << "the run still waits for its reader";
        const ProgramResult r = finishProgram(&running, 10);
        expectBrokenRun(r, c.signal, r.out, whole);
    }
}

// Started with SIGINT ignored, as a background job of a script is: the
// SIGINT that comes is ignored and the run goes on to its end.
TEST_F(CheckBreakE2e, AnIgnoredSigintStaysIgnored)
{
    ProgramOptions options = checkOptions();
    options.ignoredSignals = {SIGINT};
    RunningProgram running = startCheck(options);
    ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the listing never filled the pipe";
    kill(running.pid, SIGINT);
    pauseFor(0.3);
    const ProgramResult r = finishProgram(&running, 30);
    expectRun(r, whole, "", 1);
}

// `randveeg-check | head -1`: the reader has what it wants and goes. The
// run ends without a word and with the status of what it found, not by
// SIGPIPE.
TEST_F(CheckBreakE2e, AReaderThatGoesAwayEndsTheRunQuietly)
{
    {
        SCOPED_TRACE("the reader goes after the first line");
        RunningProgram running = startCheck(checkOptions());
        std::string first;
        while (first.find('\n') == std::string::npos) {
            const std::string more = readSome(running.outFd, 1);
            ASSERT_FALSE(more.empty()) << "the run ended before its first line";
            first += more;
        }
        EXPECT_EQ(first, whole.substr(0, first.size()));
        close(running.outFd);
        running.outFd = -1;
        const ProgramResult r = finishProgram(&running, 20);
        EXPECT_FALSE(r.timedOut) << "the run went on without a reader";
        EXPECT_EQ(r.signal, 0) << "ended by a signal";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1) << "a finding had been printed";
    }
    {
        SCOPED_TRACE("the reader is gone before the run starts");
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        close(ends[0]);
        ProgramOptions options = checkOptions();
        options.stdoutFd = ends[1];
        RunningProgram running = startCheck(options);
        close(ends[1]);
        const ProgramResult r = finishProgram(&running, 20);
        EXPECT_FALSE(r.timedOut) << "the run went on without a reader";
        EXPECT_EQ(r.signal, 0) << "ended by a signal";
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 1) << "the first file has findings";
    }
}

}  // namespace
