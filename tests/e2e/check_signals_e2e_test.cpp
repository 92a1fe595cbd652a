// Breaks sent to a running randveeg-check, and a reader of its output that
// goes away: the run stops, what it printed is a start of the whole
// listing, and it ends as the break asks (by the same signal) or, for a
// reader gone, quietly.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"
#include "tests/e2e/target_codes.h"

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

// Whether the run ended as the break by `signal` ends it: by that signal;
// on Windows as a Ctrl+C ends a console program, whichever break it was.
bool endedBy(const ProgramResult& r, int signal)
{
#ifdef RANDVEEG_TARGET_WINDOWS
    static_cast<void>(signal);
    return r.signal == 0 && r.status == controlCExitUnderWine;
#else
    return r.signal == signal;
#endif
}

// What a run that a break ended must show: the signal, a quiet stderr, and
// a start of the whole listing (so no summary).
void expectBrokenRun(const ProgramResult& r, int signal, const std::string& out, const std::string& whole)
{
    EXPECT_EQ(r.setupFailure, "");
    EXPECT_FALSE(r.timedOut) << "the break did not end the run";
    EXPECT_TRUE(endedBy(r, signal)) << "signal " << r.signal << ", exit status " << r.status;
    EXPECT_EQ(r.err, "");
    EXPECT_LT(out.size(), whole.size());
    EXPECT_TRUE(isStartOf(out, whole)) << "parts from the listing; ends with: "
                                       << out.substr(out.size() < 80 ? 0 : out.size() - 80);
}

// The reader of a run that has printed a finding goes away: the run ends
// without a word, with the status of what it found, not by SIGPIPE.
void expectQuietEndOnceTheReaderGoes(RunningProgram& running)
{
    close(running.outFd);
    running.outFd = -1;
    const ProgramResult r = finishProgram(&running, 20);
    EXPECT_FALSE(r.timedOut) << "the run went on without a reader";
    EXPECT_EQ(r.signal, 0) << "ended by a signal";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 1) << "a finding had been printed";
}

// A reader that takes its time, as a pager does, and a Ctrl+C meanwhile;
// or two breaks close together, as from an impatient user or a supervisor
// that sends SIGTERM twice. A further break ends the run sooner, never
// inside the line that was begun.
TEST_F(CheckBreakE2e, ABreakWhileTheReaderIsSlowKeepsWholeLines)
{
    for (const int breaks : {1, 2}) {
        for (const SignalCase& c : breakSignals) {
            SCOPED_TRACE(std::string(c.what) + (breaks == 2 ? " twice" : " once"));
            RunningProgram running = startCheck(checkOptions());
            ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the listing never filled the pipe";
            std::string out;
            for (int i = 0; i < 40; ++i) {
                out += readSome(running.outFd, 4096);
                pauseFor(0.002);
            }
            kill(running.pid, c.signal);
            if (breaks == 2) {
                pauseFor(0.001);
                kill(running.pid, c.signal);
            }
            // The reader goes on at its pace a little longer.
            for (int i = 0; i < 20; ++i) {
                out += readSome(running.outFd, 512);
                pauseFor(0.002);
            }
            const ProgramResult r = finishProgram(&running, 20);
            out += r.out;
            expectBrokenRun(r, c.signal, out, whole);
            ASSERT_FALSE(out.empty());
            EXPECT_EQ(out.back(), '\n') << "the last line printed was left unfinished";
        }
    }
}

// Two breaks 0.2 to 3 ms apart at a random moment of the listing, read by a
// slow reader: the output is a start of the listing in whole lines, and the
// run ends by the signal. RANDVEEG_BREAK_SEED=n repeats the run of seed n.
TEST_F(CheckBreakE2e, TwoBreaksCloseTogetherLeaveWholeLines)
{
    std::vector<unsigned> seeds;
    if (const char* chosen = std::getenv("RANDVEEG_BREAK_SEED"); chosen != nullptr && *chosen != '\0') {
        seeds.push_back(static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)));
    } else {
        for (unsigned seed = 4200; seed < 4224; ++seed) seeds.push_back(seed);
    }
    for (const unsigned seed : seeds) {
        std::mt19937 random(seed);
        const SignalCase& first = breakSignals[random() % std::size(breakSignals)];
        const SignalCase& second = breakSignals[random() % std::size(breakSignals)];
        const double apart = std::uniform_real_distribution<double>(0.0002, 0.003)(random);
        const std::size_t before = 4096 + random() % (whole.size() / 2);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + first.what + "+" + second.what + " after " +
                     std::to_string(before) + " bytes");
        RunningProgram running = startCheck(checkOptions());
        std::string out;
        while (out.size() < before) {
            const std::string more = readSome(running.outFd, 512 + random() % 4096);
            ASSERT_FALSE(more.empty()) << "the run ended before the break";
            out += more;
            pauseFor(0.0001);
        }
        kill(running.pid, first.signal);
        pauseFor(apart);
        kill(running.pid, second.signal);
        for (;;) {
            const std::string more = readSome(running.outFd, 512 + random() % 4096);
            if (more.empty()) break;
            out += more;
            pauseFor(0.001);
        }
        const ProgramResult r = finishProgram(&running, 20);
        out += r.out;
        EXPECT_TRUE(endedBy(r, first.signal) || endedBy(r, second.signal)) << "signal " << r.signal;
        expectBrokenRun(r, r.signal, out, whole);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n') << "the last line printed was left unfinished";
        if (HasFailure()) break;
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
        expectQuietEndOnceTheReaderGoes(running);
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

// The big file alone, on two cores: its findings are formatted on the
// second while the first reads on. A break, a reader that stops reading
// and a reader that goes away end that run as they end any: whole lines,
// by the signal; ended by the break, not left waiting; quietly.
TEST_F(CheckBreakE2e, OneFileFormattedOnASecondCoreEndsAsAnyRun)
{
    const std::vector<std::string> oneFile = {"-j", "2", "a-big.txt"};
    const ProgramResult uninterrupted = check(oneFile);
    ASSERT_EQ(uninterrupted.status, 1);
    const std::string listing = uninterrupted.out;
    ASSERT_GT(listing.size(), 1u << 20);
    {
        SCOPED_TRACE("a break while the reader is slow");
        RunningProgram running = startProgram(oneFile, checkOptions());
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the listing never filled the pipe";
        std::string out;
        for (int i = 0; i < 40; ++i) {
            out += readSome(running.outFd, 4096);
            pauseFor(0.002);
        }
        kill(running.pid, SIGINT);
        const ProgramResult r = finishProgram(&running, 20);
        out += r.out;
        expectBrokenRun(r, SIGINT, out, listing);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.back(), '\n') << "the last line printed was left unfinished";
    }
    {
        SCOPED_TRACE("a break while nobody reads");
        RunningProgram running = startProgram(oneFile, checkOptions());
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the listing never filled the pipe";
        kill(running.pid, SIGTERM);
        EXPECT_TRUE(waitUntilEnded(running.pid, 10)) << "the run still waits for its reader";
        const ProgramResult r = finishProgram(&running, 10);
        expectBrokenRun(r, SIGTERM, r.out, listing);
    }
    {
        SCOPED_TRACE("the reader goes after some lines");
        RunningProgram running = startProgram(oneFile, checkOptions());
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10)) << "the listing never filled the pipe";
        const std::string some = readSome(running.outFd, 4096);
        EXPECT_TRUE(isStartOf(some, listing));
        expectQuietEndOnceTheReaderGoes(running);
    }
}

// A break in a document whose every element is a line of its own: what
// was written is closed, so that its reader still reads it whole, and the
// run ends by the signal.
TEST_F(CheckBreakE2e, ABreakStillClosesTheJsonDocuments)
{
    if (runTool({"python3", "-c", "pass"}) != 0) GTEST_SKIP() << "no python3 to parse the documents with";
    for (const char* format : {"--format=sarif", "--format=codequality"}) {
        SCOPED_TRACE(format);
        const ProgramResult uninterrupted = check({format});
        RunningProgram running = startProgram({format}, checkOptions());
        // The head went first, in a write of its own: the pipe may be a
        // part of a page short of full.
        ASSERT_TRUE(waitUntilPipeFull(running.outFd, 10, 4096)) << "the document never filled the pipe";
        std::string out = readSome(running.outFd, 4096);
        kill(running.pid, SIGINT);
        const ProgramResult r = finishProgram(&running, 20);
        out += r.out;
        EXPECT_FALSE(r.timedOut);
        EXPECT_TRUE(endedBy(r, SIGINT)) << "signal " << r.signal << ", exit status " << r.status;
        EXPECT_EQ(r.err, "");
        EXPECT_LT(out.size(), uninterrupted.out.size());
        write("broken.json", out);
        const char* reader =
            "import json, sys\n"
            "log = json.load(open(sys.argv[1], encoding='utf-8'))\n"
            "if isinstance(log, dict) and log['runs'][0]['invocations'][0]['executionSuccessful']: sys.exit(3)\n";
        EXPECT_EQ(runTool({"python3", "-c", reader, path("broken.json")}), 0)
            << out.substr(out.size() < 300 ? 0 : out.size() - 300);
    }
}

// The names come from a pipe or FIFO that sends nothing: the run waits in
// the read, where it cannot look for a break. A break still ends it, within
// the time the run is given to wind down, by the same signal.
TEST(CheckNamesBreakE2e, ABreakEndsARunThatWaitsForNames)
{
    TempTree temp;
    const std::string fifo = temp.path("names");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool fromStdin : {false, true}) {
        SCOPED_TRACE(fromStdin ? "--files0-from=- on a pipe" : "--files0-from=FIFO");
        // The test holds the writing end open, so the names never end.
        int ends[2] = {-1, -1};
        ProgramOptions options;
        options.directory = temp.root();
        if (fromStdin) {
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            options.stdinFd = ends[0];
        } else {
            ends[1] = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(ends[1], 0);
        }
        RunningProgram running = startProgram({fromStdin ? "--files0-from=-" : "--files0-from=names"}, options);
        if (ends[0] >= 0) close(ends[0]);
        pauseFor(0.3);
        kill(running.pid, SIGINT);
        EXPECT_TRUE(waitUntilEnded(running.pid, 5)) << "the break left the run waiting for names";
        const ProgramResult r = finishProgram(&running, 5);
        close(ends[1]);
        EXPECT_FALSE(r.timedOut);
        EXPECT_TRUE(endedBy(r, SIGINT)) << "signal " << r.signal << ", exit status " << r.status;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
}

}  // namespace
