// Every call a run makes, made to fail in turn: on a few representative
// runs, each platform, heap and print call fails once at each of its
// occurrences in the undisturbed run, and the run must print the one
// outcome that belongs to that failure and give back what it holds, each
// thing once, in the fixed order. The calls that wait (reads and opens) are
// also cut short by a break at each of their occurrences.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/expected_output.h"
#include "tests/unit/run_helper.h"

namespace {

// The code every injected failure carries.
constexpr APIRET injectedCode = EACCES;

// How far a run got before it ended: this fixes what it holds and so what
// it gives back, in the order file or stream, readBuffer, lineCopy,
// registration.
enum class Stop {
    unsearched,      // a pattern's search did not start: nothing was held
    resolved,        // ended in the resolution or at the open: nothing held
    fileOpen,        // the file was open: it is closed
    firstBuffer,     // the file and readBuffer
    registered,      // the file (closed by the census or on the exit), both buffers, the registration
    summedUp,        // every line quiet: the summary straight after the census, before the registration goes
    streamUnopened,  // ... and the stream's buffer, its open failed or cut short
    streamRefused,   // ... the stream opened and closed again: not the counted file, or not moved to its line
    scanned,         // the scan read the file again, its summary (if any) before the registration goes
};

struct Fixture {
    const char* what;
    std::string argument;
    std::string sourceName;  // what the argument resolves to
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> directories;
    std::size_t readSize;  // the most one read delivers; 0: all it is asked for
    Stop stop;             // of the undisturbed run
    // A file the census refuses: its report and the messages it takes.
    std::string verdict;
    int verdictMessages;
    // A file the census accepts: the lines its scan reports, and how many
    // of them are reported when the n-th read of the scan fails (index
    // n - 1): a failed read is the end of the data, its line is lost.
    std::vector<expected::ReportedLine> reported;
    std::vector<std::size_t> reportedBeforeScanReadFailure;
};

// Read size 8 splits "ab \r\ncd\r\nef  \r\n" into "ab \r\ncd\r" and
// "\nef  \r\n" and an empty read, for the census and again for the scan,
// which starts at line 1: failing the scan's second read loses line 2 only
// after line 1 is reported, failing the third loses nothing.
const Fixture passWithReports = {
    "a pass with report lines", "f.txt", "f.txt", {{"f.txt", "ab \r\ncd\r\nef  \r\n"}}, {}, 8,
    Stop::scanned, "", 0, {{1, "ab ", 1}, {3, "ef  ", 2}}, {0, 1, 2},
};

// The pattern matches one file; another name and a directory do not match.
const Fixture passThroughPattern = {
    "a pattern with one match", "dir/*.txt", "dir/one.txt",
    {{"dir/one.txt", "x\t \r\ny\r\n"}, {"dir/two.dat", "z\r\n"}}, {"dir/sub.txt"}, 0,
    Stop::scanned, "", 0, {{1, "x\t ", 2}}, {0, 1},
};

// The first loud line is line 2: the scan moves there and reads the rest
// in one read and an empty one.
const Fixture resumedScan = {
    "a scan resumed at line 2", "f.txt", "f.txt", {{"f.txt", "ab\r\ncd \r\nef\r\n"}}, {}, 0,
    Stop::scanned, "", 0, {{2, "cd ", 1}}, {0, 1},
};

// Every line is quiet: the file is read once.
const Fixture quietPass = {
    "a pass read once", "f.txt", "f.txt", {{"f.txt", "ab\r\ncd\r\n"}}, {}, 0, Stop::summedUp, "", 0, {}, {},
};

const Fixture mixedLineEnds = {
    "mixed line ends", "f.txt", "f.txt", {{"f.txt", "a\r\nb\nc\r\n"}}, {}, 0,
    Stop::registered, expected::mixedReport("f.txt", "2", "3", "2"), 6, {}, {},
};

const Fixture rareLineEnds = {
    "line ends too rare", "f.txt", "f.txt", {{"f.txt", std::string(20000, 'x')}}, {}, 0,
    Stop::registered, expected::rareReport("f.txt"), 3, {}, {},
};

const Fixture* const fixtures[] = {&passWithReports, &passThroughPattern, &resumedScan,
                                   &quietPass,       &mixedLineEnds,      &rareLineEnds};

// One outcome: the text after the empty line and how it is printed.
struct Expected {
    std::string outcome;
    Stop stop;
    int messages;  // closing messages, printed after the releases; of a scan, its report lines
    bool summary;  // a scan's summary, printed before the registration goes
};

Expected closing(const std::string& outcome, Stop stop, int messages = 1)
{
    return {outcome, stop, messages, false};
}

// A scan that reported the first `lines` of the fixture's lines, and then
// summed up or was cut short.
Expected scanOutcome(const Fixture& f, std::size_t lines, bool summary)
{
    const std::vector<expected::ReportedLine> first(f.reported.begin(),
                                                    f.reported.begin() + static_cast<std::ptrdiff_t>(lines));
    std::string outcome;
    if (summary) {
        outcome = first.empty() ? expected::noBlanks(f.sourceName) : expected::report(first, f.sourceName);
    } else {
        for (const expected::ReportedLine& line : first)
            outcome += expected::reportLine(line.number, line.text, line.blanks);
    }
    const Stop stop = f.stop == Stop::summedUp ? Stop::summedUp : Stop::scanned;
    return {outcome, stop, static_cast<int>(lines), summary};
}

Expected undisturbedOutcome(const Fixture& f)
{
    if (!f.verdict.empty()) return closing(f.verdict, f.stop, f.verdictMessages);
    return scanOutcome(f, f.reported.size(), true);
}

// Every event of a run that ends as expected, its prints included.
Events expectedEvents(const Fixture& f, const Expected& expected)
{
    Events e = {"print"};  // the empty first line
    const bool pattern = f.argument.find_first_of("*?") != std::string::npos;
    const bool searched = pattern && expected.stop != Stop::unsearched;
    if (searched) e.insert(e.end(), {"find", "find close"});
    const Events census = {"open", "alloc 1", "alloc 2", "register", "close"};
    switch (expected.stop) {
    case Stop::unsearched:
    case Stop::resolved:
        break;
    case Stop::fileOpen:
        e.insert(e.end(), {"open", "close"});
        break;
    case Stop::firstBuffer:
        e.insert(e.end(), {"open", "alloc 1", "close", "free 1"});
        break;
    case Stop::registered:
        e.insert(e.end(), census.begin(), census.end());
        e.insert(e.end(), {"free 1", "free 2", "unregister"});
        break;
    case Stop::streamUnopened:
        e.insert(e.end(), census.begin(), census.end());
        e.insert(e.end(), {"alloc 3", "free 3", "free 1", "free 2", "unregister"});
        break;
    case Stop::streamRefused:
        e.insert(e.end(), census.begin(), census.end());
        e.insert(e.end(), {"alloc 3", "open", "close", "free 3", "free 1", "free 2", "unregister"});
        break;
    case Stop::summedUp:
        e.insert(e.end(), census.begin(), census.end());
        e.insert(e.end(), {"free 1", "free 2", "print", "unregister"});
        return e;
    case Stop::scanned:
        e.insert(e.end(), census.begin(), census.end());
        e.insert(e.end(), {"alloc 3", "open"});
        for (int i = 0; i < expected.messages; ++i) e.push_back("print");  // the report lines
        e.insert(e.end(), {"close", "free 3", "free 1", "free 2"});
        if (expected.summary) e.push_back("print");
        e.push_back("unregister");
        return e;
    }
    for (int i = 0; i < expected.messages; ++i) e.push_back("print");  // after every release
    return e;
}

Events withoutPrints(const Events& events)
{
    Events result;
    for (const std::string& e : events)
        if (e != "print") result.push_back(e);
    return result;
}

// A call of the undisturbed run: its operation, which of that operation's
// calls it is, and where in the run it comes.
struct Call {
    std::string operation;
    int invocation;
    bool registered;   // after the break handler's registration
    bool afterCensus;  // after the census closed the file
    int ofScan;        // for a read after the census: which of the scan's reads
};

void prepare(const Fixture& f)
{
    fake::reset();
    for (const auto& [name, bytes] : f.files) fake::addFile(name, bytes);
    for (const std::string& d : f.directories) fake::addDirectory(d);
    fake::setReadSize(f.readSize);
}

// Runs the fixture undisturbed and lists its calls in order, as the fake
// logged them.
std::vector<Call> undisturbedCalls(const Fixture& f)
{
    prepare(f);
    runChecker(f.argument);
    std::vector<Call> walk;
    std::map<std::string, int> seen;
    bool registered = false;
    bool afterCensus = false;
    int scanReads = 0;
    for (const std::string& operation : fake::callLog()) {
        const bool scanRead = afterCensus && operation == "DosRead";
        walk.push_back({operation, ++seen[operation], registered, afterCensus, scanRead ? ++scanReads : 0});
        if (operation == "DosSetExceptionHandler") registered = true;
        if (operation == "DosClose") afterCensus = true;
    }
    return walk;
}

// How many of the fixture's lines are reported before the scan's read.
std::size_t reportedBefore(const Fixture& f, const Call& read)
{
    return f.reportedBeforeScanReadFailure.at(static_cast<std::size_t>(read.ofScan - 1));
}

// The one outcome that a failure of the call gives.
Expected expectedWhenFailing(const Fixture& f, const Call& call)
{
    const std::string& op = call.operation;
    const std::string& name = f.sourceName;
    if (call.afterCensus) {
        // The scan's stream: its buffer, its open, the test that it is the
        // counted file, the move to the first loud line, its reads.
        if (op == "heapAllocZeroed") return closing(expected::streamOpenFailed(name), Stop::registered);
        if (op == "DosOpen") return closing(expected::streamOpenFailed(name), Stop::streamUnopened);
        if (op == "DosQueryFileInfo" || op == "DosSetFilePtr")
            return closing(expected::streamOpenFailed(name), Stop::streamRefused);
        if (op == "DosRead") return scanOutcome(f, reportedBefore(f, call), true);
        return undisturbedOutcome(f);
    }
    // A search that does not start empties the name; the existence test of
    // the empty name fails and the argument is quoted as typed, without code.
    if (op == "DosFindFirst") return closing(expected::notFound(f.argument), Stop::unsearched);
    if (op == "DosFindNext") return closing(expected::notFoundCode(f.argument, injectedCode), Stop::resolved);
    if (op == "DosQueryPathInfo") return closing(expected::notFound(name), Stop::resolved);
    if (op == "DosOpen") return closing(expected::openFailed(name, injectedCode), Stop::resolved);
    if (op == "DosQueryFileInfo") return closing(expected::sizeFailed(name, injectedCode), Stop::fileOpen);
    if (op == "heapAllocZeroed")
        return closing(expected::noMemory, call.invocation == 1 ? Stop::fileOpen : Stop::firstBuffer);
    if (op == "DosRead") return closing(expected::readFailed(name, injectedCode), Stop::registered);
    // Closing a file or search, freeing, registering, removing the
    // registration and printing: their results are not examined, and the
    // run goes on as if they had succeeded.
    return undisturbedOutcome(f);
}

void expectRun(const Fixture& f, const Expected& expected)
{
    EXPECT_EQ(fake::output(), printed(expected.outcome));
    const Events events = expectedEvents(f, expected);
    if (expected.stop == Stop::unsearched || expected.stop == Stop::resolved) {
        // Nothing of the run is held yet; only a search, which is closed.
        EXPECT_EQ(resourceEvents(), withoutPrints(events));
    } else {
        EXPECT_EQ(fake::events(), events);
    }
}

// Show that the undisturbed runs give the outcome the walk starts from, and
// that each scan reads as often as its fixture says what a failed read loses.
TEST(FaultWalkTest, UndisturbedRuns)
{
    for (const Fixture* f : fixtures) {
        SCOPED_TRACE(f->what);
        prepare(*f);
        EXPECT_EQ(runChecker(f->argument), 0);
        expectRun(*f, undisturbedOutcome(*f));
        int scanReads = 0;
        for (const Call& call : undisturbedCalls(*f)) scanReads += call.ofScan != 0 ? 1 : 0;
        EXPECT_EQ(scanReads, static_cast<int>(f->reportedBeforeScanReadFailure.size()));
    }
}

// Show, for every call of every representative run, that its failure gives
// exactly the one outcome that failure has, with exit status 0, and that what
// the run holds is given back once each, in the fixed order, with the
// outcome printed after the releases (the summary before the registration
// goes).
TEST(FaultWalkTest, EachCallFailsInTurn)
{
    for (const Fixture* f : fixtures) {
        const std::vector<Call> walk = undisturbedCalls(*f);
        ASSERT_FALSE(walk.empty());
        for (const Call& call : walk) {
            SCOPED_TRACE(std::string(f->what) + ": call " + std::to_string(call.invocation) + " of " +
                         call.operation + " fails");
            prepare(*f);
            fake::failCall(call.operation, call.invocation, injectedCode);
            EXPECT_EQ(runChecker(f->argument), 0);
            expectRun(*f, expectedWhenFailing(*f, call));
        }
    }
}

// Show, for every read and open while breaks are taken, that a break that
// cuts it short ends the run quietly: the report lines printed before stay,
// nothing follows them, and everything is given back in order.
TEST(FaultWalkTest, EachWaitingCallCutShortInTurn)
{
    int walked = 0;
    for (const Fixture* f : fixtures) {
        for (const Call& call : undisturbedCalls(*f)) {
            if (!call.registered || (call.operation != "DosRead" && call.operation != "DosOpen")) continue;
            SCOPED_TRACE(std::string(f->what) + ": call " + std::to_string(call.invocation) + " of " +
                         call.operation + " is cut short");
            // In the census: nothing but the empty line; in the scan: the
            // lines reported before the read, as when it fails, but no summary.
            Expected quiet = closing("", Stop::registered, 0);
            if (call.operation == "DosOpen") quiet = closing("", Stop::streamUnopened, 0);
            if (call.ofScan != 0) quiet = scanOutcome(*f, reportedBefore(*f, call), false);
            prepare(*f);
            fake::interruptCall(call.operation, call.invocation);
            EXPECT_EQ(runChecker(f->argument), 0);
            expectRun(*f, quiet);
            ++walked;
        }
    }
    EXPECT_GT(walked, 10);
}

// Show that two failures in one run still give one outcome: the first one
// the run meets ends it, and a failure in a release changes nothing.
TEST(FaultWalkTest, TheFirstFailureDecides)
{
    struct Pair {
        const char* what;
        std::vector<std::pair<std::string, int>> failures;
        Expected expected;
    };
    const std::string& name = passWithReports.sourceName;
    const Pair pairs[] = {
        {"open, then every read", {{"DosOpen", 1}, {"DosRead", 1}, {"DosRead", 2}, {"DosRead", 3}},
         closing(expected::openFailed(name, injectedCode), Stop::resolved)},
        {"a read, then the stream", {{"DosRead", 1}, {"DosRead", 2}, {"DosRead", 3}, {"DosOpen", 2}},
         closing(expected::readFailed(name, injectedCode), Stop::registered)},
        {"the close after the census, then the stream", {{"DosClose", 1}, {"DosClose", 2}, {"DosOpen", 2}},
         closing(expected::streamOpenFailed(name), Stop::streamUnopened)},
        {"a free, then the removal of the registration",
         {{"heapFree", 1}, {"heapFree", 2}, {"heapFree", 3}, {"DosUnsetExceptionHandler", 1}},
         undisturbedOutcome(passWithReports)},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        prepare(passWithReports);
        for (const auto& [operation, n] : p.failures) fake::failCall(operation, n, injectedCode);
        EXPECT_EQ(runChecker(passWithReports.argument), 0);
        expectRun(passWithReports, p.expected);
    }
}

}  // namespace
