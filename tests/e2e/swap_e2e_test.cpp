// The name swapped between the two passes: the census counts one file, then
// the scan opens the name again. The fault shim stops the run right before
// that second open; while it stands still, the name is made to lead
// elsewhere. Whatever it leads to now, the scan refuses it at once with its
// open message: it never lists lines that did not pass the census, and
// never waits on a FIFO or reads a device without end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

// Line 1 ends in one blank: the run that is not swapped reports it.
const std::string counted = "een \r\ntwee\r\n";

std::string fullReport(const std::string& name)
{
    return printed(expected::report({{1, "een ", 1}}, name));
}

class SwapE2e : public E2eTree {
protected:

    // Puts what is built at the temporary name in the place of the file.
    void replaceWith(const std::string& built) const
    {
        ASSERT_EQ(std::rename(path(built).c_str(), path("f.txt").c_str()), 0) << built;
    }

    // Runs the binary on f.txt, stopped before its second open while swap
    // does its work, and hands back the whole run.
    ProgramResult runSwapped(const std::function<void()>& swap) const
    {
        ProgramOptions options = inTree(10);
        options.environment = {std::string("LD_PRELOAD=") + RANDVEEG_FAULT_SHIM, "RANDVEEG_STOP_AT_OPEN=2"};
        RunningProgram running = start({"f.txt"}, options);
        const bool stopped = waitUntilStopped(running.pid, 10);
        EXPECT_TRUE(stopped) << "the run did not stop before its second open";
        if (stopped) swap();
        kill(running.pid, SIGCONT);
        return finishProgram(&running, 10);
    }
};

struct SwapCase {
    const char* what;
    std::function<void()> swap;
};

// Show that every kind of stand-in is refused at the scan's open, promptly.
TEST_F(SwapE2e, TheScanRefusesWhatTheNameLeadsToNow)
{
    int fifoWriter = -1;
    const SwapCase cases[] = {
        {"a FIFO whose writer holds it open and writes nothing",
         [this, &fifoWriter] {
             ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
             // O_RDWR opens at once; held, it keeps a reader waiting for ever.
             fifoWriter = open(path("fifo").c_str(), O_RDWR | O_CLOEXEC);
             ASSERT_GE(fifoWriter, 0);
             replaceWith("fifo");
         }},
        {"a symbolic link to /dev/zero",
         [this] {
             ASSERT_EQ(symlink("/dev/zero", path("link").c_str()), 0);
             replaceWith("link");
         }},
        {"a symbolic link to /dev/urandom",
         [this] {
             ASSERT_EQ(symlink("/dev/urandom", path("link").c_str()), 0);
             replaceWith("link");
         }},
        {"another regular file with the very same bytes",
         [this] {
             write("copy", counted);
             replaceWith("copy");
         }},
        {"a directory",
         [this] {
             ASSERT_EQ(unlink(path("f.txt").c_str()), 0);
             ASSERT_EQ(mkdir(path("f.txt").c_str(), 0755), 0);
         }},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        write("f.txt", counted);
        const ProgramResult r = runSwapped(c.swap);
        expectOutcome(r, printed(expected::streamOpenFailed("f.txt")));
        if (fifoWriter >= 0) close(fifoWriter);
        fifoWriter = -1;
    }
}

// Show that the stop itself changes nothing: continued without a swap, the
// run lists the file as usual.
TEST_F(SwapE2e, StoppedAndContinuedWithoutASwapListsTheFile)
{
    write("f.txt", counted);
    const ProgramResult r = runSwapped([] {});
    expectOutcome(r, fullReport("f.txt"));
}

}  // namespace
