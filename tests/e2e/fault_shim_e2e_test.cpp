// A fault walk over the real POSIX layer. The fault shim counts and traces
// every libc call a clean run makes; then each occurrence of each call fails
// in turn, with each errno that call can meet, and the run must still end by
// itself with status 0, a quiet stderr, the examined file untouched and the
// one outcome that failure calls for: the clean output when the call is
// interrupted or only tunes something, a prefix of it when a write fails,
// and otherwise the empty line and the message of the step that failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

// One call the shim counted, in the order of the run.
struct TracedCall {
    std::string call;
    long result;  // its return value; opendir and readdir: 1, or 0 for NULL
};

struct Fault {
    std::string call;
    unsigned long at;  // the occurrence, from 1
    int error;
};

struct ShimRun {
    ProgramResult result;
    std::map<std::string, unsigned long> counts;
    std::vector<TracedCall> trace;
};

// The errnos each call can meet in this program's use of it.
const std::map<std::string, std::vector<int>> errorsOf = {
    {"open", {ENOENT, EACCES, EMFILE, ENFILE, ELOOP, EINTR}},
    {"fstat", {EIO, ENOMEM, EOVERFLOW}},
    {"stat", {EIO, EACCES, ENOMEM, EOVERFLOW}},
    {"fstatat", {EIO, EACCES, ENOMEM, EOVERFLOW}},
    {"read", {EIO, EINTR}},
    {"write", {EIO, ENOSPC, EPIPE, EFBIG, EINTR, EAGAIN}},
    {"opendir", {EACCES, EMFILE, ENOENT}},
    {"readdir", {EIO}},
    {"sigaction", {EINVAL}},
    {"poll", {EINTR, ENOMEM}},
    {"fcntl", {EBADF}},
};

// One run of the walk: what it is given, what it names, and its files.
struct Scenario {
    std::string argument;
    std::string name;  // the examined file, as the messages quote it
    std::string bytes;  // its contents
    std::string clean;  // everything a run without faults prints
    std::vector<std::pair<std::string, std::string>> others;  // further files beside it
    std::vector<std::string> searchCalls;  // the calls of its search, if it searches
};

// Calls every run that reaches a verdict makes: a clean run that shows none
// of them has not had them interposed, and its walk would prove nothing.
const std::vector<std::string> callsOfEveryRun = {"stat", "open", "fstat", "read", "write", "sigaction"};

// What the scan prints of the lines that lie wholly within the first
// `available` bytes of a file of short CR LF lines: the lines it has read
// when a read fails, the line cut by the failure lost.
std::string scanOutcome(const std::string& bytes, std::size_t available, const std::string& name)
{
    std::string out = "\n";
    unsigned long number = 0;
    unsigned long total = 0;
    for (std::size_t start = 0;;) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos || lf >= available) break;
        ++number;
        const std::string text = bytes.substr(start, lf - 1 - start);
        const std::size_t kept = text.find_last_not_of(" \t");
        const unsigned long blanks = text.size() - (kept == std::string::npos ? 0 : kept + 1);
        if (blanks != 0) out += expected::reportLine(number, text, blanks);
        total += blanks;
        start = lf + 1;
    }
    return out + (total != 0 ? expected::blankTotal(total, name) : expected::noBlanks(name));
}

// Where the scan's reads begin in a file of short CR LF lines: at the first
// line that ends in a blank, the first the scan can report. The lines before
// it are passed over by the census's count.
std::size_t scanStart(const std::string& bytes)
{
    for (std::size_t start = 0;;) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) return start;
        if (lf >= 2 && (bytes[lf - 2] == ' ' || bytes[lf - 2] == '\t')) return start;
        start = lf + 1;
    }
}

// Where a traced call stands in its run.
struct Position {
    int opens = 0;             // opens up to and including this call
    int fstatsSinceOpen = 0;   // fstat calls since the last open, this one included
    bool matchTested = false;  // the search has examined its match (an fstatat came before)
    std::size_t scanBytes = 0;  // bytes the scan's reads delivered before this call
    std::size_t written = 0;    // bytes the writes delivered before this call
};

Position positionOf(const std::vector<TracedCall>& trace, std::size_t index)
{
    Position at;
    for (std::size_t i = 0; i <= index; ++i) {
        const TracedCall& c = trace[i];
        const bool earlier = i < index;  // this call itself only counts as an open or an fstat
        if (c.call == "open") {
            ++at.opens;
            at.fstatsSinceOpen = 0;
        }
        if (c.call == "fstat") ++at.fstatsSinceOpen;
        if (!earlier) continue;
        if (c.call == "fstatat" && c.result == 0) at.matchTested = true;
        if (c.result <= 0) continue;
        if (c.call == "read" && at.opens == 2) at.scanBytes += static_cast<std::size_t>(c.result);
        if (c.call == "write") at.written += static_cast<std::size_t>(c.result);
    }
    return at;
}

// The one outcome a run must give when the traced call at index fails with
// error; nothing when the walk knows no such call at that place.
std::optional<std::string> outcomeOf(const Scenario& s, const std::vector<TracedCall>& trace,
                                     std::size_t index, int error)
{
    const std::string& call = trace[index].call;
    const Position at = positionOf(trace, index);
    // Every interrupted call is tried again; a wait for output is only a wait.
    if (error == EINTR || call == "poll") return s.clean;
    // Handlers and descriptor flags that could not be set change no outcome.
    if (call == "sigaction" || call == "fcntl") return s.clean;
    if (call == "write") return error == EAGAIN ? s.clean : s.clean.substr(0, at.written);
    const auto told = [](const std::string& message) { return printed(message); };
    if (at.opens == 0) {
        if (call == "stat") return told(expected::notFound(s.name));
        // A search that fails before it has its match has found nothing.
        if (call == "opendir" || call == "fstatat" || (call == "readdir" && !at.matchTested))
            return told(expected::notFound(s.argument));
        if (call == "readdir") return told(expected::notFoundCode(s.argument, static_cast<unsigned>(error)));
    }
    if (at.opens == 1) {
        // The open's own fstat refuses directories; the next one sizes the file.
        if (call == "open" || (call == "fstat" && at.fstatsSinceOpen == 1))
            return told(expected::openFailed(s.name, static_cast<unsigned>(error)));
        if (call == "fstat" && at.fstatsSinceOpen == 2)
            return told(expected::sizeFailed(s.name, static_cast<unsigned>(error)));
        if (call == "read") return told(expected::readFailed(s.name, static_cast<unsigned>(error)));
    }
    if (at.opens == 2) {
        if (call == "open" || call == "fstat") return told(expected::streamOpenFailed(s.name));
        if (call == "read") return scanOutcome(s.bytes, scanStart(s.bytes) + at.scanBytes, s.name);
    }
    return std::nullopt;
}

// The shim's settings for the faults: comma lists of equal length.
std::vector<std::string> faultSettings(const std::vector<Fault>& faults)
{
    if (faults.empty()) return {};
    std::string calls = "RANDVEEG_FAULT_CALL=";
    std::string ats = "RANDVEEG_FAULT_AT=";
    std::string errors = "RANDVEEG_FAULT_ERRNO=";
    for (const Fault& f : faults) {
        if (&f != &faults.front()) {
            calls += ",";
            ats += ",";
            errors += ",";
        }
        calls += f.call;
        ats += std::to_string(f.at);
        errors += std::to_string(f.error);
    }
    return {calls, ats, errors};
}

class FaultShimE2e : public E2eTree {
protected:

    ShimRun run(const Scenario& s, const std::vector<Fault>& faults) const
    {
        const std::string counts = results.path("counts");
        const std::string trace = results.path("trace");
        unlink(counts.c_str());
        unlink(trace.c_str());
        ProgramOptions options = inTree(10);
        options.environment = faultSettings(faults);
        options.environment.push_back(std::string("LD_PRELOAD=") + RANDVEEG_FAULT_SHIM);
        options.environment.push_back("RANDVEEG_FAULT_COUNTS=" + counts);
        options.environment.push_back("RANDVEEG_FAULT_TRACE=" + trace);
        ShimRun r;
        r.result = runProgram({s.argument}, options);
        std::ifstream countLines(counts);
        std::string call;
        unsigned long count = 0;
        while (countLines >> call >> count) r.counts[call] = count;
        std::ifstream traceLines(trace);
        long result = 0;
        while (traceLines >> call >> result) r.trace.push_back({call, result});
        return r;
    }

    // The clean run: its output, and every call in the trace it leaves.
    ShimRun dryRun(const Scenario& s, const std::vector<Fault>& faults = {}) const
    {
        ShimRun r = run(s, faults);
        expectOutcome(r.result, s.clean);
        EXPECT_FALSE(r.counts.empty()) << "the shim wrote no counts: it was not preloaded";
        std::map<std::string, unsigned long> traced;
        for (const TracedCall& c : r.trace) ++traced[c.call];
        for (const auto& [call, count] : r.counts) EXPECT_EQ(traced[call], count) << call << " in the trace";
        return r;
    }

    // Fails each call in the baseline's trace that `calls` names (all when
    // empty), each occurrence, with each of its errnos, on top of `before`.
    // Returns the number of runs.
    int walk(const Scenario& s, const ShimRun& baseline, const std::vector<Fault>& before,
             const std::vector<std::string>& calls) const
    {
        const FileState state = stateOf(path(s.name));
        std::map<std::string, unsigned long> occurrences;
        int runs = 0;
        for (std::size_t i = 0; i < baseline.trace.size(); ++i) {
            const std::string& call = baseline.trace[i].call;
            const unsigned long occurrence = ++occurrences[call];
            if (!calls.empty() && std::find(calls.begin(), calls.end(), call) == calls.end()) continue;
            for (const int error : errorsOf.at(call)) {
                SCOPED_TRACE(call + " #" + std::to_string(occurrence) + " (call " + std::to_string(i + 1) +
                             " of the run) fails with errno " + std::to_string(error));
                const std::optional<std::string> outcome = outcomeOf(s, baseline.trace, i, error);
                if (!outcome.has_value()) {
                    ADD_FAILURE() << "the walk knows no outcome for this call here";
                    continue;
                }
                std::vector<Fault> faults = before;
                faults.push_back({call, occurrence, error});
                const ShimRun r = run(s, faults);
                ++runs;
                expectOutcome(r.result, *outcome);
                // The retry is the same occurrence again: nothing else differs.
                // (A wait cut short is not waited again: the write it waited
                // for comes next, and waits anew if need be.)
                if (error == EINTR && call != "poll") {
                    EXPECT_EQ(r.counts, baseline.counts) << "not retried as it was";
                }
                EXPECT_EQ(stateOf(path(s.name)), state) << "the examined file changed";
            }
        }
        return runs;
    }

    // The whole walk of a scenario: every call of the clean run, then the
    // waits for output that a write meeting EAGAIN brings.
    void walkAll(const Scenario& s) const
    {
        // The others first: where a directory lists its newest entries first,
        // the search then still has entries to read after its match.
        for (const auto& [name, bytes] : s.others) write(name, bytes);
        write(s.name, s.bytes);
        ageFile(path(s.name));
        ASSERT_FALSE(HasFatalFailure());
        const ShimRun clean = dryRun(s);
        ASSERT_FALSE(HasFailure()) << "the clean run went wrong: no walk";
        for (const std::vector<std::string>* calls : {&callsOfEveryRun, &s.searchCalls})
            for (const std::string& call : *calls) EXPECT_GT(clean.counts.at(call), 0u) << call << " unseen";
        int runs = walk(s, clean, {}, {});

        const std::vector<Fault> waiting = {{"write", 1, EAGAIN}};
        const ShimRun waited = dryRun(s, waiting);
        EXPECT_GT(waited.counts.at("poll"), 0u) << "EAGAIN was not waited out";
        runs += walk(s, waited, waiting, {"poll"});
        RecordProperty("runs", runs);
    }

    // Apart from the tree: a search must see the same directory every run.
    TempTree results;
};

// Show the walk over a file that passes and has no blank to report.
TEST_F(FaultShimE2e, CleanFileWithoutBlanks)
{
    Scenario s;
    s.argument = s.name = "schoon.txt";
    s.bytes = "Eerste regel.\r\nTweede regel.\r\n\r\nLaatste.\r\n";
    s.clean = printed(expected::noBlanks("schoon.txt"));
    walkAll(s);
}

// Lines "regel N woord", three in four ending in one to five blanks, TAB and
// SPACE mixed: a file read in two 64 KiB pieces and a third, the piece
// boundary inside a line, and a report that takes several writes.
std::string blankFile()
{
    static const char* const words[] = {"appel", "boom", "citroen", "dak", "eend", "fiets", "gras"};
    std::string bytes;
    for (int i = 0; i < 7500; ++i) {
        bytes += "regel " + std::to_string(i) + " " + words[i % 7];
        if (i % 4 != 0)
            for (int b = 0; b <= i % 5; ++b) bytes += (i + b) % 3 == 0 ? '\t' : ' ';
        bytes += "\r\n";
    }
    return bytes;
}

// Show the walk over a long report: a failing scan read keeps the lines
// before it, a failing write cuts the output where it stood.
TEST_F(FaultShimE2e, TrailingBlanksWithAReportBeyond64KiB)
{
    Scenario s;
    s.argument = s.name = "blanco.txt";
    s.bytes = blankFile();
    ASSERT_GT(s.bytes.size(), 2u * 65536);
    ASSERT_NE(s.bytes[65535], '\n') << "the first scan read must end inside a line";
    s.clean = scanOutcome(s.bytes, s.bytes.size(), s.name);
    ASSERT_GT(s.clean.size(), 2u * 65536);
    walkAll(s);
}

// Show the walk through a search: the pattern matches one file among others.
TEST_F(FaultShimE2e, PatternThatMatchesOneFile)
{
    Scenario s;
    s.argument = "vo*.txt";
    s.name = "voorbeeld.txt";
    s.bytes = "Een regel \r\nnog een\r\n";
    s.others = {{"ander.dat", "x\r\n"}, {"vorig.dat", "y\r\n"}};
    s.searchCalls = {"opendir", "readdir", "fstatat"};
    s.clean = printed(expected::report({{1, "Een regel ", 1}}, "voorbeeld.txt"));
    walkAll(s);
}

// Show the walk over a file the census refuses: no scan, two writes.
TEST_F(FaultShimE2e, MixedLineEnds)
{
    Scenario s;
    s.argument = s.name = "gemengd.txt";
    s.bytes = "een\r\ntwee\ndrie\r\n";
    s.clean = printed(expected::mixedReport("gemengd.txt", "2", "3", "2"));
    walkAll(s);
}

}  // namespace
