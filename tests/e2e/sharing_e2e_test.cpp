// randveeg.exe beside another Windows program that holds the examined file
// open (tests/wine/hold_open.cpp): the file is opened shared with readers
// only, so a program that writes it keeps randveeg out with the system's
// sharing violation, and one that only reads it does not.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

class SharingE2e : public E2eTree {
protected:
    // Starts the holder on the tree's file and waits until it holds it.
    RunningProgram hold(const char* how, const std::string& name, int* release)
    {
        int input[2];  // the holder's standard input; the test keeps the other end
        EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
        ProgramOptions options = inTree();
        options.binary = RANDVEEG_HOLD_OPEN;
        options.stdinFd = input[0];
        RunningProgram holder = start({how, name}, options);
        close(input[0]);
        *release = input[1];
        std::string said;
        char byte;
        while (said.find('\n') == std::string::npos && read(holder.outFd, &byte, 1) == 1) said += byte;
        EXPECT_EQ(said, "held\r\n");  // the C library's text mode, as on Windows
        return holder;
    }
};

TEST_F(SharingE2e, AWriterKeepsTheFileFromBeingExamined)
{
    write("log.txt", "regel \r\n");
    int release = -1;
    RunningProgram holder = hold("write", "log.txt", &release);
    // ERROR_SHARING_VIOLATION: the census opens the file denying writers.
    expectOutcome(run({"log.txt"}), printed(expected::openFailed("log.txt", 32)));
    close(release);
    expectCleanEnd(finishProgram(&holder));
}

TEST_F(SharingE2e, AReaderSharesTheFile)
{
    write("boek.txt", "regel \r\n");
    int release = -1;
    RunningProgram holder = hold("read", "boek.txt", &release);
    expectOutcome(run({"boek.txt"}), printed(expected::report({{1, "regel ", 1}}, "boek.txt")));
    close(release);
    expectCleanEnd(finishProgram(&holder));
}

}  // namespace
