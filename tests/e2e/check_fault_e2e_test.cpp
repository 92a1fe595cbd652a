// randveeg-check run as a user runs it, stdout, stderr and exit status
// compared byte for byte: the real POSIX layer's failures, made by the fault shim.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

using namespace std::string_literals;

namespace {

// The real POSIX layer's failures, made by the fault shim: the failing file
// is reported as not checked and the others as ever.
class CheckFaultE2e : public CheckTree {
protected:
    // Sizes that no other read of the run returns.
    void SetUp() override
    {
        plant({{"a.txt", repeated("a \r\n", 300)},
               {"b.txt", repeated("b \r\n", 400)},
               {"c.txt", repeated("c \r\n", 500)}});
    }

    ProgramOptions shimmed(const std::vector<std::string>& settings) const
    {
        std::vector<std::string> environment = {"LD_PRELOAD=" RANDVEEG_FAULT_SHIM};
        environment.insert(environment.end(), settings.begin(), settings.end());
        return checkOptions(environment);
    }

    // The calls of a clean run, one "name result" each, in order.
    std::vector<std::pair<std::string, long>> trace() const
    {
        const ProgramResult r = runProgram(arguments, shimmed({"RANDVEEG_FAULT_TRACE=" + path("trace")}));
        EXPECT_EQ(r.status, 1);
        std::vector<std::pair<std::string, long>> calls;
        std::istringstream lines(readFile(path("trace")));
        std::string name;
        long result = 0;
        while (lines >> name >> result) calls.emplace_back(name, result);
        return calls;
    }

    // The gnu listing of a file whose every line has one blank.
    static std::string listing(const std::string& name, int lines)
    {
        std::string out;
        for (int n = 1; n <= lines; ++n) out += name + ":" + std::to_string(n) + ":2: 1 trailing blank\n";
        return out;
    }

    // One file at a time, so that the calls come in the order of the files;
    // CR LF, so that the engine's census and listing open them.
    const std::vector<std::string> arguments = {"--format=gnu", "--default-line-ends=crlf", "-j", "1",
                                                "a.txt", "b.txt", "c.txt"};
};

TEST_F(CheckFaultE2e, AFailingReadOrOpenLeavesOneFileUnchecked)
{
    const auto calls = trace();
    // b.txt's first read and the open before it.
    unsigned long reads = 0;
    unsigned long opens = 0;
    unsigned long readOfB = 0;
    unsigned long openOfB = 0;
    for (const auto& [name, result] : calls) {
        if (name == "open") ++opens;
        if (name != "read") continue;
        ++reads;
        if (result == static_cast<long>(readFile(path("b.txt")).size())) {
            readOfB = reads;
            openOfB = opens;
            break;
        }
    }
    ASSERT_NE(readOfB, 0u) << "the clean run never read b.txt in one piece";

    const std::string out = listing("a.txt", 300) + listing("c.txt", 500) +
                            "2 files checked, 2 with findings, 800 findings, 1 not checked\n";
    struct FaultCase {
        const char* call;
        unsigned long at;
        int error;
        std::string err;
    };
    const FaultCase cases[] = {
        {"read", readOfB, EIO, "randveeg-check: b.txt: cannot read: Input/output error\n"},
        {"open", openOfB, EMFILE, "randveeg-check: b.txt: cannot open: Too many open files\n"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.call);
        const ProgramResult r = runProgram(
            arguments, shimmed({"RANDVEEG_FAULT_CALL="s + c.call, "RANDVEEG_FAULT_AT=" + std::to_string(c.at),
                                "RANDVEEG_FAULT_ERRNO=" + std::to_string(c.error)}));
        expectRun(r, out, c.err, 2);
    }
}

// The open for the listing, after the census has passed the file, fails:
// the message gives the reason the system gave, not a change of the file.
// When the checker's own open of it goes through, the file is listed all
// the same.
TEST_F(CheckFaultE2e, AFailingOpenForTheListingSaysWhy)
{
    unsigned long opens = 0;
    unsigned long openOfB = 0;
    for (const auto& [name, result] : trace()) {
        if (name == "open") ++opens;
        if (name == "read" && result == static_cast<long>(readFile(path("b.txt")).size())) {
            openOfB = opens;
            break;
        }
    }
    ASSERT_NE(openOfB, 0u) << "the clean run never read b.txt in one piece";
    const std::string listingOpen = std::to_string(openOfB + 1);
    const std::string ownOpen = std::to_string(openOfB + 2);

    const std::string withoutB = listing("a.txt", 300) + listing("c.txt", 500) +
                                 "2 files checked, 2 with findings, 800 findings, 1 not checked\n";
    struct FaultCase {
        const char* what;
        std::vector<std::string> faults;
        std::string out;
        std::string err;
        int status;
    };
    const FaultCase cases[] = {
        {"no permission",
         {"RANDVEEG_FAULT_CALL=open,open", "RANDVEEG_FAULT_AT=" + listingOpen + "," + ownOpen,
          "RANDVEEG_FAULT_ERRNO=" + std::to_string(EACCES) + "," + std::to_string(EACCES)},
         withoutB, "randveeg-check: b.txt: cannot open: Permission denied\n", 2},
        {"an I/O error",
         {"RANDVEEG_FAULT_CALL=open,open", "RANDVEEG_FAULT_AT=" + listingOpen + "," + ownOpen,
          "RANDVEEG_FAULT_ERRNO=" + std::to_string(EIO) + "," + std::to_string(EIO)},
         withoutB, "randveeg-check: b.txt: cannot open: Input/output error\n", 2},
        {"no descriptor for the engine's open only: the file is listed",
         {"RANDVEEG_FAULT_CALL=open", "RANDVEEG_FAULT_AT=" + listingOpen,
          "RANDVEEG_FAULT_ERRNO=" + std::to_string(EMFILE)},
         listing("a.txt", 300) + listing("b.txt", 400) + listing("c.txt", 500) +
             "3 files checked, 3 with findings, 1200 findings\n",
         "", 1},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(runProgram(arguments, shimmed(c.faults)), c.out, c.err, c.status);
    }
}

// The file swapped between the engine's census and the checker's own
// listing, which opens the name again: the shim stops the run right before
// that open, and another file is renamed into the name meanwhile. Its lines
// never passed the census, so nothing of it is listed under the first
// file's name: the file is refused as changed.
TEST_F(CheckFaultE2e, AFileSwappedBeforeTheListingIsRefused)
{
    struct SwapCase {
        const char* what;
        std::string counted;  // what the engine's census reads
        int stopAtOpen;       // 2: the open after the census's; 3: the one after that
    };
    const std::string longLine(20000, 'x');
    const std::string cutLine = "een\r\n" + longLine + " \r\ndrie \r\n" + repeated("\r\n", 200);
    const SwapCase cases[] = {
        {"mixed line ends", "een \r\ntwee\n", 2},
        {"a line the engine cut, swapped before the engine's listing", cutLine, 2},
        {"a line the engine cut, swapped before the checker's own listing", cutLine, 3},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        plant({{"f.txt", c.counted}, {"other.txt", repeated("ander  \r\n", 50)}});
        ProgramOptions options = shimmed({"RANDVEEG_STOP_AT_OPEN=" + std::to_string(c.stopAtOpen)});
        RunningProgram running = startProgram({"--format=gnu", "--default-line-ends=crlf", "f.txt"}, options);
        const bool stopped = waitUntilStopped(running.pid, 10);
        EXPECT_TRUE(stopped) << "the run did not stop before its second open";
        if (stopped) {
            EXPECT_EQ(std::rename(path("other.txt").c_str(), path("f.txt").c_str()), 0);
        }
        kill(running.pid, SIGCONT);
        expectRun(finishProgram(&running, 10), "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
                  "randveeg-check: f.txt: cannot open: the file changed while it was read\n", 2);
    }
}

}  // namespace
