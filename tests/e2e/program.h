// Runs the built randveeg binary as a child process, the way a user or a
// script does, and hands back what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct ProgramResult {
    std::string out;   // every byte written to standard output
    std::string err;   // every byte written to standard error
    int status = -1;   // exit status when it exited
    int signal = 0;    // the signal that ended it, 0 when it exited
    bool timedOut = false;
};

struct ProgramOptions {
    std::string directory;       // working directory; empty: the test's own
    double timeoutSeconds = 30;  // killed (SIGKILL) and marked timedOut after this
    // "NAME=value" entries added to the child's environment (LD_PRELOAD of a
    // test shim, its settings).
    std::vector<std::string> environment = {};
    // Signals the child starts with ignored, as under nohup or in a script's
    // background job.
    std::vector<int> ignoredSignals = {};
};

// argv[1..] of the run; argv[0] is the binary.
ProgramResult runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options = {});

// A run that the test steers while it goes: stdout and stderr are pipes that
// the test reads when it wants to.
struct RunningProgram {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
};

RunningProgram startProgram(const std::vector<std::string>& arguments, const ProgramOptions& options = {});
// The same, with argv[0] set to programName instead of the binary's path.
RunningProgram startProgramAs(const std::string& programName, const std::vector<std::string>& arguments,
                              const ProgramOptions& options = {});
// Reads everything left on both pipes, waits for the end (bounded by the
// timeout) and closes the pipes.
ProgramResult finishProgram(RunningProgram* running, double timeoutSeconds = 30);

// Expects the run to have printed exactly expectedOut on stdout, nothing on
// stderr, and to have ended by itself with status 0.
void expectOutcome(const ProgramResult& result, const std::string& expectedOut);

// A table row: one argument and the whole stdout it must give.
struct ArgumentCase {
    const char* argument;
    const char* expected;
};

// In a forked child before exec: default signal dispositions, an empty
// signal mask, stdout on the descriptor (-1: closed), stderr on the other,
// stdin on /dev/null.
void prepareChild(int stdoutFd, int stderrFd);
// Then, still in the child: the options' environment and ignored signals.
void applyChildOptions(const ProgramOptions& options);

// A fresh directory under the system's temporary directory, removed with all
// it holds by removeTree.
std::string makeTempDirectory();
void removeTree(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// A file of the given size that holds only zero bytes and takes no disk.
void makeSparseFile(const std::string& path, unsigned long long size);

// Waits until the process has the file open and has read from it (its file
// position is past 0). False when that did not happen within the timeout.
bool waitUntilReading(pid_t pid, const std::string& path, double timeoutSeconds);
// Waits until the child has stopped (SIGSTOP and the like), without
// collecting it: finishProgram still does. False when it ended instead or
// did not stop within the timeout.
bool waitUntilStopped(pid_t pid, double timeoutSeconds);
// Waits until the pipe whose read end is given holds as many bytes as it can
// take, so that its writer blocks. False when that did not happen in time.
bool waitUntilPipeFull(int readFd, double timeoutSeconds);
