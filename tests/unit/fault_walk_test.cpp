// Every call a run makes, made to fail in turn: on a few representative
// runs, each platform, heap, stream and print call fails once at each of its
// occurrences, and the run must print the one outcome that belongs to that
// failure and give back what it holds, each thing once, in the fixed order.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "../expected_output.h"
#include "run_helper.h"

namespace {

// The code every injected failure carries; messages show it as SYS0013.
constexpr APIRET injectedCode = EACCES;
static_assert(EACCES == 13, "the expected messages below spell the code out");
const std::string injectedSys = "SYS0013";

const std::string noBlanksIn = "Geen blanco tekens direct v\xA2\xA2r regeleindes gevonden in: `";

// Every operation the fake counts. The walk fails each at every occurrence
// of the undisturbed run; one that a run never calls is walked zero times.
const char* const operations[] = {
    "DosFindFirst", "DosFindNext",      "DosFindClose",    "DosQueryPathInfo",
    "DosOpen",      "DosQueryFileInfo", "heapAllocZeroed", "DosSetExceptionHandler",
    "DosRead",      "DosClose",         "textStreamOpen",  "streamRead",
    "textStreamClose", "heapFree",      "DosUnsetExceptionHandler", "messagePrint",
    "DosAcknowledgeSignalException",
};

// How far a run got before it ended: this fixes what it holds and so what
// it gives back, in the order file or stream, readBuffer, lineCopy,
// registration.
enum class Stop {
    unsearched,   // a pattern's search did not start: nothing was held
    resolved,     // ended in the resolution or at the open: nothing held
    fileOpen,     // the file was open: it is closed
    firstBuffer,  // the file and readBuffer
    registered,   // the file (closed by the census or on the exit), both buffers, the registration
    scanned,      // the scan ran to its summary, printed before the registration goes
};

struct Fixture {
    const char* what;
    std::string argument;
    std::string sourceName;  // what the argument resolves to
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> directories;
    std::size_t streamReadSize;  // internal read of the text stream; 0: the fake's default
    std::string outcome;         // of the undisturbed run, after the empty line
    Stop stop;                   // of the undisturbed run
    int censusReads;             // DosRead calls of the undisturbed run
    int calls;                   // calls of every operation together, counted by hand
    // The outcome when the n-th internal read of the text stream fails
    // (index n - 1): a failed read is the end of the data, its line is lost.
    std::vector<std::string> afterStreamReadFailure;
};

using expected::mixedReport;
using expected::rareReport;

// Read size 8 splits "ab \r\ncd\r\nef  \r\n" into "ab \r\ncd\r" and
// "\nef  \r\n" and an empty read: failing the second loses line 2 only
// after line 1 is reported, failing the third loses nothing.
const Fixture passWithReports = {
    "a pass with report lines", "f.txt", "f.txt", {{"f.txt", "ab \r\ncd\r\nef  \r\n"}}, {}, 8,
    "Regel 1: -->\"ab \"<-- (1)\nRegel 3: -->\"ef  \"<-- (2)\n\nEr staan mogelijk 3 onnodige tekens in: `f.txt'.\n",
    Stop::scanned, 2, 21,
    {
        noBlanksIn + "f.txt'.\n",
        "Regel 1: -->\"ab \"<-- (1)\n\nEr staan mogelijk 1 onnodige tekens in: `f.txt'.\n",
        "Regel 1: -->\"ab \"<-- (1)\nRegel 3: -->\"ef  \"<-- (2)\n\nEr staan mogelijk 3 onnodige tekens in: `f.txt'.\n",
    },
};

// The pattern matches one file; another name and a directory do not match.
const Fixture passThroughPattern = {
    "a pattern with one match", "dir/*.txt", "dir/one.txt",
    {{"dir/one.txt", "x\t \r\ny\r\n"}, {"dir/two.dat", "z\r\n"}}, {"dir/sub.txt"}, 0,
    "Regel 1: -->\"x\t \"<-- (2)\n\nEr staan mogelijk 2 onnodige tekens in: `dir/one.txt'.\n",
    Stop::scanned, 2, 22,
    {
        noBlanksIn + "dir/one.txt'.\n",
        "Regel 1: -->\"x\t \"<-- (2)\n\nEr staan mogelijk 2 onnodige tekens in: `dir/one.txt'.\n",
    },
};

const Fixture mixedLineEnds = {
    "mixed line ends", "f.txt", "f.txt", {{"f.txt", "a\r\nb\nc\r\n"}}, {}, 0,
    mixedReport("f.txt", "2", "3", "2"), Stop::registered, 2, 19, {},
};

// 20,000 bytes without a line end take three reads: 16,384, 3,616 and 0.
const Fixture rareLineEnds = {
    "line ends too rare", "f.txt", "f.txt", {{"f.txt", std::string(20000, 'x')}}, {}, 0,
    rareReport("f.txt"), Stop::registered, 3, 17, {},
};

const Fixture* const fixtures[] = {&passWithReports, &passThroughPattern, &mixedLineEnds, &rareLineEnds};

int messageCount(const std::string& outcome)
{
    // Reports of several messages: six for the mix, three for rarity; the
    // scan prints one message per report line and its summary.
    if (outcome.rfind("Mogelijke gegevensfout", 0) == 0) return 6;
    if (outcome.rfind("Fout in ", 0) == 0) return 3;
    int count = 1;
    for (std::size_t line = 0; line < outcome.size(); line = outcome.find('\n', line) + 1) {
        if (outcome.compare(line, 6, "Regel ") == 0) ++count;
        if (outcome.find('\n', line) == std::string::npos) break;
    }
    return count;
}

// Every event of a run that stops as given, its prints included.
Events expectedEvents(const Fixture& f, Stop stop, int messages)
{
    Events e = {"print"};  // the empty first line
    const bool searched = f.argument.find_first_of("*?") != std::string::npos && stop != Stop::unsearched;
    if (searched) e.insert(e.end(), {"find", "find close"});
    const Events census = {"open", "alloc 1", "alloc 2", "register", "close"};
    switch (stop) {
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
    case Stop::scanned:
        e.insert(e.end(), census.begin(), census.end());
        e.push_back("stream open");
        for (int i = 1; i < messages; ++i) e.push_back("print");  // the report lines
        e.insert(e.end(), {"stream close", "free 1", "free 2", "print", "unregister"});
        return e;
    }
    for (int i = 0; i < messages; ++i) e.push_back("print");  // after every release
    return e;
}

Events withoutPrints(const Events& events)
{
    Events result;
    for (const std::string& e : events)
        if (e != "print") result.push_back(e);
    return result;
}

struct Expected {
    std::string outcome;
    Stop stop;
};

// The one outcome that a failure of the n-th call of the operation gives.
Expected expectedWhenFailing(const Fixture& f, const std::string& operation, int n)
{
    const std::string& argument = f.argument;
    const std::string& name = f.sourceName;
    // A search that does not start empties the name; the existence test of
    // the empty name fails and the argument is quoted as typed, without code.
    if (operation == "DosFindFirst") return {"Fout: bestand `" + argument + "' niet gevonden.\n", Stop::unsearched};
    if (operation == "DosFindNext")
        return {"Fout: bestand `" + argument + "' niet gevonden (" + injectedSys + ").\n", Stop::resolved};
    if (operation == "DosQueryPathInfo") return {"Fout: bestand `" + name + "' niet gevonden.\n", Stop::resolved};
    if (operation == "DosOpen")
        return {"Fout: kan bronbestand `" + name + "' niet openen (" + injectedSys + ").\n", Stop::resolved};
    if (operation == "DosQueryFileInfo")
        return {"Fout: grootte van bronbestand `" + name + "' is niet opvraagbaar (" + injectedSys + ").\n",
                Stop::fileOpen};
    if (operation == "heapAllocZeroed")
        return {"Fout: onvoldoende geheugen toewijsbaar.\n", n == 1 ? Stop::fileOpen : Stop::firstBuffer};
    if (operation == "DosRead")
        return {"Fout: bronbestand `" + name + "' kan niet worden gelezen (" + injectedSys + ").\n",
                Stop::registered};
    if (operation == "textStreamOpen") return {"Fout: kan bronbestand `" + name + "' niet openen.\n", Stop::registered};
    if (operation == "streamRead") return {f.afterStreamReadFailure.at(static_cast<std::size_t>(n - 1)), Stop::scanned};
    // Closing a file, search or stream, freeing, registering, removing the
    // registration and printing: their results are not examined, and the
    // run goes on as if they had succeeded.
    return {f.outcome, f.stop};
}

void prepare(const Fixture& f)
{
    fake::reset();
    for (const auto& [name, bytes] : f.files) fake::addFile(name, bytes);
    for (const std::string& d : f.directories) fake::addDirectory(d);
    if (f.streamReadSize != 0) fake::setStreamReadSize(f.streamReadSize);
}

void expectRun(const Fixture& f, const Expected& expected)
{
    EXPECT_EQ(fake::output(), "\n" + expected.outcome);
    const Events events = expectedEvents(f, expected.stop, messageCount(expected.outcome));
    if (expected.stop == Stop::unsearched || expected.stop == Stop::resolved) {
        // Nothing of the run is held yet; only a search, which is closed.
        EXPECT_EQ(resourceEvents(), withoutPrints(events));
    } else {
        EXPECT_EQ(fake::events(), events);
    }
}

// Show that the undisturbed runs give the outcome and the calls the walk
// starts from: the walk below relies on these counts being right.
TEST(FaultWalkTest, UndisturbedRuns)
{
    for (const Fixture* f : fixtures) {
        SCOPED_TRACE(f->what);
        prepare(*f);
        EXPECT_EQ(runChecker(f->argument), 0);
        expectRun(*f, {f->outcome, f->stop});
        EXPECT_EQ(fake::calls("DosRead"), f->censusReads);
        int calls = 0;
        for (const char* operation : operations) calls += fake::calls(operation);
        EXPECT_EQ(calls, f->calls);
        EXPECT_EQ(fake::calls("streamRead"), static_cast<int>(f->afterStreamReadFailure.size()));
        EXPECT_EQ(fake::calls("DosAcknowledgeSignalException"), 0) << "no break, no acknowledgement";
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
        prepare(*f);
        runChecker(f->argument);
        std::vector<std::pair<std::string, int>> walk;
        for (const char* operation : operations)
            for (int n = 1; n <= fake::calls(operation); ++n) walk.emplace_back(operation, n);
        ASSERT_EQ(walk.size(), static_cast<std::size_t>(f->calls)) << f->what << ": the walk misses calls";

        for (const auto& [operation, n] : walk) {
            SCOPED_TRACE(std::string(f->what) + ": call " + std::to_string(n) + " of " + operation + " fails");
            prepare(*f);
            fake::failCall(operation, n, injectedCode);
            EXPECT_EQ(runChecker(f->argument), 0);
            expectRun(*f, expectedWhenFailing(*f, operation, n));
        }
    }
}

// Show that two failures in one run still give one outcome: the first one
// the run meets ends it, and a failure in a release changes nothing.
TEST(FaultWalkTest, TheFirstFailureDecides)
{
    struct Pair {
        const char* what;
        const char* first;
        const char* second;
        Expected expected;
    };
    const Pair pairs[] = {
        {"open, then every read", "DosOpen", "DosRead",
         {"Fout: kan bronbestand `f.txt' niet openen (" + injectedSys + ").\n", Stop::resolved}},
        {"a read, then the stream", "DosRead", "textStreamOpen",
         {"Fout: bronbestand `f.txt' kan niet worden gelezen (" + injectedSys + ").\n", Stop::registered}},
        {"the close after the census, then the stream", "DosClose", "textStreamOpen",
         {"Fout: kan bronbestand `f.txt' niet openen.\n", Stop::registered}},
        {"a free, then the removal of the registration", "heapFree", "DosUnsetExceptionHandler",
         {passWithReports.outcome, Stop::scanned}},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.what);
        prepare(passWithReports);
        for (int n = 1; n <= 3; ++n) {
            fake::failCall(p.first, n, injectedCode);
            fake::failCall(p.second, n, injectedCode);
        }
        EXPECT_EQ(runChecker(passWithReports.argument), 0);
        expectRun(passWithReports, p.expected);
    }
}

}  // namespace
