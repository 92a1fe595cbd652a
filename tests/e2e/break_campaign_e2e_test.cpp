// A campaign of real breaks at random moments of a long report that goes into
// a slowly read pipe. Whenever the break comes once the run is under way, the
// run ends by itself with status 0 and a quiet stderr, and what reached stdout
// is the start of the full report: cut only at a line end when one break or
// one burst of breaks came (everything printed before it is delivered,
// however slow the reader), and cut short when the break came well before
// the end. A reader that stops for good is left by a later break.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

// A dirty file: three lines in four end in one to five blanks (SPACE and TAB
// mixed), and the texts differ from line to line, so that a report cut in the
// wrong place or with a line left out cannot pass for the start of the full
// one. totalBlanks receives the blanks the summary must count.
std::string dirtyFile(unsigned long lineCount, unsigned long* totalBlanks)
{
    static const char* const words[] = {"appel", "boom", "citroen", "dak", "eend", "fiets", "gras"};
    std::string content;
    content.reserve(lineCount * 32);
    *totalBlanks = 0;
    for (unsigned long i = 0; i < lineCount; ++i) {
        content += "regel ";
        content += std::to_string(i);
        content += ' ';
        content += words[i % 7];
        if (i % 4 != 0) {
            const unsigned long blanks = i % 5 + 1;
            for (unsigned long b = 0; b < blanks; ++b) content += (i + b) % 3 == 0 ? '\t' : ' ';
            *totalBlanks += blanks;
        }
        content += "\r\n";
    }
    return content;
}

enum class Reader {
    steady,             // reads on at its slow pace through the break
    stallsAroundBreak,  // stops until the pipe is full, then the break, then drains
    stallsUntilEnd,     // stops before the break and reads again only once a later break ended the run
};

const char* readerName(Reader reader)
{
    switch (reader) {
    case Reader::steady:
        return "steady reader";
    case Reader::stallsAroundBreak:
        return "reader stalls around the break";
    case Reader::stallsUntilEnd:
        return "reader stalls until a later break ends the run";
    }
    return "?";
}

const char* signalName(int number)
{
    switch (number) {
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "?";
}

// The longest pause between the breaks of a burst.
constexpr double burstGapMost = 0.003;
// A burst sent over longer than this (the test was held up between two
// kills) need not come together; its output may then be cut in a line.
constexpr double burstSentWithin = 0.05;

// One run of the campaign, drawn from its seed alone.
struct Plan {
    Reader reader = Reader::steady;
    // Bytes of stdout read before the break; 0: as soon as the program has
    // the file open, before anything reached the pipe.
    std::size_t breakAfter = 0;
    // Sent one after the other, each after its pause (the first's is 0):
    // one break, or a burst of two or three different ones a few
    // milliseconds apart, which act as one; for a reader that stalls until
    // the end, then a later one that ends the wait.
    std::vector<int> signals;
    std::vector<double> pauses;
    std::size_t burst = 1;     // how many of the signals came together
    double holdBefore = 0;     // stalled readers: extra wait with the pipe full
    double holdAfter = 0;      // stallsAroundBreak: wait after the break before draining
    std::size_t maxChunk = 0;  // the reader's largest read
    double maxPause = 0;       // and its longest pause after a read
};

Plan drawPlan(unsigned seed, std::size_t fullSize)
{
    std::mt19937 random(seed);
    auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
    auto between = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    int breaks[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

    Plan plan;
    // Stalling until the end costs a wait for the run to stop waiting, so it
    // is the rarest.
    const unsigned readerDraw = below(8);
    plan.reader = readerDraw == 0   ? Reader::stallsUntilEnd
                  : readerDraw <= 2 ? Reader::stallsAroundBreak
                                    : Reader::steady;
    // Mostly anywhere in the report; now and then at once (census or the
    // report's first block), and now and then in the last stretch, where the
    // summary is printed and the run ends.
    const unsigned whenDraw = below(8);
    const std::size_t tail = std::min<std::size_t>(fullSize, 256 * 1024);
    if (whenDraw == 0) {
        plan.breakAfter = 0;
    } else if (whenDraw == 1) {
        plan.breakAfter = fullSize - tail + random() % (tail + 1);
    } else {
        plan.breakAfter = 1 + random() % fullSize;
    }
    // A burst as a supervisor sends SIGTERM and SIGHUP, or a terminal that
    // goes away: different signals, drawn without repeats.
    plan.burst = below(4) == 0 ? 2 + below(2) : 1;
    for (std::size_t i = 0; i < plan.burst; ++i) {
        std::swap(breaks[i], breaks[i + below(4 - static_cast<unsigned>(i))]);
        plan.signals.push_back(breaks[i]);
        plan.pauses.push_back(i == 0 ? 0 : between(0, burstGapMost));
    }
    if (plan.reader == Reader::stallsUntilEnd) {
        // Well after the run has begun to wait to deliver what it printed:
        // the user's word that the wait is to end.
        plan.signals.push_back(breaks[below(4)]);
        plan.pauses.push_back(between(0.2, 0.4));
    }
    plan.holdBefore = between(0, 0.03);
    plan.holdAfter = between(0, 0.02);
    // Far slower than the program writes, so that it mostly waits on a full
    // pipe, yet steady enough that no run takes long; odd sizes leave pages
    // of the pipe partly read.
    plan.maxChunk = 4 * 1024 + below(8 * 1024);
    plan.maxPause = between(20e-6, 150e-6);
    return plan;
}

std::string describe(unsigned seed, const Plan& plan)
{
    std::string text = "seed " + std::to_string(seed) + ": ";
    for (std::size_t i = 0; i < plan.signals.size(); ++i) {
        char pause[32] = "";
        if (i != 0) std::snprintf(pause, sizeof pause, " +%.1f ms ", plan.pauses[i] * 1000);
        text += pause;
        text += signalName(plan.signals[i]);
    }
    text += plan.breakAfter == 0 ? std::string(" once the file is open")
                                 : " after " + std::to_string(plan.breakAfter) + " bytes";
    text += ", ";
    text += readerName(plan.reader);
    return text;
}

enum class ReadEnd { reached, endOfFile, deadline };

// Reads stdout in small pieces with short pauses until `until` bytes have
// arrived in all (0: until its end).
ReadEnd readSlowly(int fd, std::string* out, std::size_t until, const Plan& plan, std::mt19937* random,
                   double deadline)
{
    std::vector<char> chunk(plan.maxChunk);
    while (until == 0 || out->size() < until) {
        const double left = deadline - secondsNow();
        if (left <= 0) return ReadEnd::deadline;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const std::size_t wanted = 512 + (*random)() % (plan.maxChunk - 511);
        const ssize_t got = read(fd, chunk.data(), wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ReadEnd::endOfFile;
        out->append(chunk.data(), static_cast<std::size_t>(got));
        pauseFor(std::uniform_real_distribution<double>(0, plan.maxPause)(*random));
    }
    return ReadEnd::reached;
}

// Where text stops being the start of full: text.size() when it is.
std::size_t firstDifference(const std::string& text, const std::string& full)
{
    const std::size_t common = std::min(text.size(), full.size());
    const auto at =
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(common), full.begin());
    return static_cast<std::size_t>(at.first - text.begin());
}

// Against a hang only: a healthy run ends in a fraction of this.
constexpr double runTimeout = 10;
// A later break must end a run whose reader has stopped: how long the test
// waits for that before it reads again. Generous: the run ends at once.
constexpr double endAfterBreakTimeout = 5;

// Enough lines for a report of several megabytes, which the slow reader
// takes a good part of a second to read.
constexpr unsigned long lineCount = 200000;
constexpr unsigned campaignRuns = 32;
constexpr unsigned firstSeed = 7100;

using BreakCampaignE2e = E2eTree;

TEST_F(BreakCampaignE2e, ABreakAtAnyMomentLeavesAQuietRunAndAStartOfTheReport)
{
    unsigned long totalBlanks = 0;
    write("vuil.txt", dirtyFile(lineCount, &totalBlanks));
    const ProgramOptions options = inTree(runTimeout);

    const ProgramResult clean = run({"vuil.txt"}, options);
    ASSERT_FALSE(clean.timedOut);
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(clean.err, "");
    const std::string summary = expected::blankTotal(totalBlanks, "vuil.txt");
    ASSERT_GT(clean.out.size(), 4u << 20) << "the report is too short to break into";
    ASSERT_EQ(clean.out.compare(clean.out.size() - summary.size(), summary.size(), summary), 0)
        << "the clean run did not end with the summary";
    const std::string& full = clean.out;

    // RANDVEEG_BREAK_SEED=n repeats the one run of seed n.
    std::vector<unsigned> seeds;
    if (const char* chosen = std::getenv("RANDVEEG_BREAK_SEED"); chosen != nullptr && *chosen != '\0') {
        seeds.push_back(static_cast<unsigned>(std::strtoul(chosen, nullptr, 10)));
    } else {
        for (unsigned i = 0; i < campaignRuns; ++i) seeds.push_back(firstSeed + i);
    }

    for (unsigned seed : seeds) {
        const Plan plan = drawPlan(seed, full.size());
        SCOPED_TRACE(describe(seed, plan));
        // The reader's sizes and pauses: a stream of their own, so that the
        // plan above stays what the trace says whatever the reader draws.
        std::mt19937 pace(seed ^ 0x9e3779b9u);
        const double deadline = secondsNow() + runTimeout;

        RunningProgram running = start({"vuil.txt"}, options);
        const int pipeCapacity = fcntl(running.outFd, F_GETPIPE_SZ);
        // A break before the file is open has the effect the signal had at
        // start-up; the campaign's breaks all come later.
        if (pipeCapacity <= 0 || !waitUntilReading(running.pid, path("vuil.txt"), 5)) {
            ADD_FAILURE() << "the run never opened the file";
            kill(running.pid, SIGKILL);
            finishProgram(&running, 5);
            break;
        }

        std::string out;
        ReadEnd end = ReadEnd::reached;
        if (plan.breakAfter != 0)
            end = readSlowly(running.outFd, &out, plan.breakAfter, plan, &pace, deadline);
        const std::size_t readAtBreak = out.size();
        // The program can be at most a full pipe, a full stdout buffer and a
        // line ahead of the reader; a break further from the end than that
        // comes before the report is complete.
        const bool breakBeforeTheEnd = full.size() - std::min(readAtBreak, full.size()) >
                                       static_cast<std::size_t>(pipeCapacity) + 3 * 64 * 1024;

        if (plan.reader != Reader::steady) {
            if (breakBeforeTheEnd) {
                EXPECT_TRUE(waitUntilPipeFull(running.outFd, 5, sysconf(_SC_PAGESIZE))) << "the report never filled the pipe";
            }
            pauseFor(plan.holdBefore);
        }
        double burstStart = 0;
        double burstEnd = 0;
        for (std::size_t i = 0; i < plan.signals.size(); ++i) {
            pauseFor(plan.pauses[i]);
            if (i == 0) burstStart = secondsNow();
            kill(running.pid, plan.signals[i]);
            if (i + 1 == plan.burst) burstEnd = secondsNow();
        }
        if (plan.reader == Reader::stallsAroundBreak) pauseFor(plan.holdAfter);
        if (plan.reader == Reader::stallsUntilEnd) {
            EXPECT_TRUE(waitUntilEnded(running.pid, endAfterBreakTimeout))
                << "the later break did not end a run whose stdout was full";
        }

        if (end != ReadEnd::deadline) end = readSlowly(running.outFd, &out, 0, plan, &pace, deadline);
        if (end == ReadEnd::deadline) kill(running.pid, SIGKILL);
        ProgramResult r = finishProgram(&running, 5);
        out += r.out;

        EXPECT_NE(end, ReadEnd::deadline) << "stdout never ended";
        // A later break may come once the first has wound the run down and
        // its breaks are given up: it then has its default effect, as before
        // the run, and what was written stays.
        const bool laterBreakAfterTheEnd =
            r.signal != 0 && std::find(plan.signals.begin() + 1, plan.signals.end(), r.signal) != plan.signals.end();
        if (laterBreakAfterTheEnd) {
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.err, "");
        } else {
            expectCleanEnd(r);
        }
        const std::size_t difference = firstDifference(out, full);
        EXPECT_TRUE(difference == out.size() && out.size() <= full.size())
            << "stdout (" << out.size() << " bytes) departs from the full report (" << full.size()
            << " bytes) at byte " << difference << ": \"" << out.substr(difference, 60) << "\"";
        // Only a later break can cut a line short: after one break, or a
        // burst of them, everything printed is delivered.
        if (plan.signals.size() == plan.burst && burstEnd - burstStart < burstSentWithin) {
            EXPECT_TRUE(!out.empty() && out.back() == '\n')
                << "stdout ends in the middle of a line: \""
                << out.substr(out.size() - std::min<std::size_t>(out.size(), 60)) << "\"";
        }
        if (breakBeforeTheEnd) {
            EXPECT_LT(out.size(), full.size()) << "the break did not end the run";
        }
        // The first failing run is the one to look at; its seed repeats it.
        if (HasFailure()) break;
    }
}

}  // namespace
