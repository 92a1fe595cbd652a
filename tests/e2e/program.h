// Runs the built randveeg binary as a child process, the way a user or a
// script does, and hands back what it printed; and the temporary tree each
// end-to-end test runs it in.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

struct ProgramResult {
    std::string out;   // every byte written to standard output, when that is the harness's pipe
    std::string err;   // every byte written to standard error
    int status = -1;   // exit status when it exited
    int signal = 0;    // the signal that ended it, 0 when it exited
    bool timedOut = false;
    // Why the child never became the program (a setting of the options that
    // could not be applied, or the exec); empty when it did.
    std::string setupFailure;
};

// Where the child's standard output goes (ProgramOptions::stdoutFd): a
// descriptor of the test's (the child gets a copy; the test closes its own),
// or one of these.
inline constexpr int stdoutPipe = -2;    // a pipe the harness reads into ProgramResult::out
inline constexpr int stdoutClosed = -1;  // no descriptor 1 at all

struct ProgramOptions {
    std::string directory;       // working directory; empty: the test's own
    double timeoutSeconds = 30;  // killed (SIGKILL) and marked timedOut after this
    // "NAME=value" entries added to the child's environment (LD_PRELOAD of a
    // test shim, its settings).
    std::vector<std::string> environment = {};
    // Signals the child starts with ignored, as under nohup or in a script's
    // background job.
    std::vector<int> ignoredSignals = {};
    int stdoutFd = stdoutPipe;
    // With stdoutPipe: its capacity in bytes, set before the child starts;
    // 0: the system's default.
    int stdoutPipeSize = 0;
    // Runs as the unprivileged user and group 65534 (only root can).
    bool asNobody = false;
    // RLIMIT_FSIZE of the child, in bytes; 0: the test's own limit.
    unsigned long long fileSizeLimit = 0;
    // RLIMIT_STACK of the child, in bytes (ulimit -s); 0: the test's own.
    unsigned long long stackLimit = 0;
    // RLIMIT_NOFILE of the child, in descriptors (ulimit -n); 0: the test's own.
    unsigned long long openFilesLimit = 0;
    // argv[0]; empty: the binary's path.
    std::string programName = {};
    // The program to run; empty: RANDVEEG_BINARY, the one the tests are for.
    std::string binary = {};
    // A descriptor of the test's that the child reads as its standard input
    // (the child gets a copy; the test closes its own); -1: /dev/null.
    int stdinFd = -1;
};

// A run that the test steers while it goes: stderr, and stdout unless the
// options send it elsewhere (then outFd is -1), are pipes that the test
// reads when it wants to.
struct RunningProgram {
    pid_t pid = -1;
    int outFd = -1;
    int errFd = -1;
    int statusFd = -1;  // the child's word on its setup, read by finishProgram
};

// argv[1..] are the arguments; the run starts in the options' directory.
RunningProgram startProgram(const std::vector<std::string>& arguments, const ProgramOptions& options = {});
// Reads everything left on the pipes, waits for the end (bounded by the
// timeout) and closes the pipes.
ProgramResult finishProgram(RunningProgram* running, double timeoutSeconds = 30);
// Both at once.
ProgramResult runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options = {});

// Expects the run to have ended by itself with status 0 and to have written
// nothing on stderr.
void expectCleanEnd(const ProgramResult& result);
// And to have printed exactly expectedOut on stdout.
void expectOutcome(const ProgramResult& result, const std::string& expectedOut);
// Expects out to be expectedOut. Long outputs that differ are shown by
// their sizes and the place where they part.
void expectSameOutput(const std::string& out, const std::string& expectedOut);

// The signals both programs take as breaks.
struct SignalCase {
    const char* what;
    int signal;
};
#ifdef RANDVEEG_TARGET_WINDOWS
// randveeg.exe under wine: wine hands a SIGINT to the program as the
// console's Ctrl+C; the other signals end wine itself.
inline constexpr SignalCase breakSignals[] = {
    {"SIGINT, Ctrl+C under wine", SIGINT},
};
#else
inline constexpr SignalCase breakSignals[] = {
    {"SIGINT", SIGINT},
    {"SIGQUIT", SIGQUIT},
    {"SIGTERM", SIGTERM},
    {"SIGHUP", SIGHUP},
};
#endif

// Whether `text` is a start of `whole`.
bool isStartOf(const std::string& text, const std::string& whole);

// A table row: one argument and the whole stdout it must give.
struct ArgumentCase {
    std::string argument;
    std::string expected;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
// A file of the given size that holds only zero bytes and takes no disk.
void makeSparseFile(const std::string& path, unsigned long long size);
// The given number of copies of text.
std::string repeated(const std::string& text, unsigned long times);

// What a run must leave of the file it examines: the bytes (for files
// small enough to hold), the size, the modification time and the blocks a
// sparse file occupies. Of a symbolic link, the link's own.
struct FileState {
    std::string bytes;
    long long size = -1;
    long long mtimeNs = -1;
    long long blocks = -1;
    bool operator==(const FileState&) const = default;
};
std::ostream& operator<<(std::ostream& out, const FileState& state);
FileState stateOf(const std::string& path);
// Sets the modification time far in the past (2001), so that any write by
// a run, however quick, shows in stateOf.
void ageFile(const std::string& path);

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes, however the test ended.
class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& name) const { return root_ + "/" + name; }
    // Removes all it holds, so that it is as new.
    void clear() const;

private:
    std::string root_;
};

// The fixture of the end-to-end tests: a temporary tree, the working
// directory of each run the fixture starts.
class E2eTree : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return temp_.path(name); }
    // Writes a file of the tree (name relative to it).
    void write(const std::string& name, const std::string& bytes) const { writeFile(path(name), bytes); }
    void makeDirectory(const std::string& name) const;
    void clear() const { temp_.clear(); }

    // Options for a run in the tree.
    ProgramOptions inTree(double timeoutSeconds = 30) const;
    // A run in the tree unless the options name another directory.
    ProgramResult run(const std::vector<std::string>& arguments, ProgramOptions options = {}) const;
    RunningProgram start(const std::vector<std::string>& arguments, ProgramOptions options = {}) const;

private:
    TempTree temp_;

protected:
    // The tree's absolute path.
    const std::string tree = temp_.root();
};

// Monotonic seconds, for deadlines.
double secondsNow();
void pauseFor(double seconds);

// Asks `ready` every `pause` seconds until it answers true (then true) or
// the timeout has passed (then false).
template <typename Ready>
bool pollUntil(double timeoutSeconds, double pause, Ready ready)
{
    const double deadline = secondsNow() + timeoutSeconds;
    while (secondsNow() < deadline) {
        if (ready()) return true;
        pauseFor(pause);
    }
    return false;
}

// Waits until the process has the file open and has read from it (its file
// position is past 0). False when that did not happen within the timeout.
bool waitUntilReading(pid_t pid, const std::string& path, double timeoutSeconds);
// Waits until the child has stopped (SIGSTOP and the like), without
// collecting it: finishProgram still does. False when it ended instead or
// did not stop within the timeout.
bool waitUntilStopped(pid_t pid, double timeoutSeconds);
// Waits until the child has ended, without collecting it and without
// reading its pipes. False when it still runs after the timeout.
bool waitUntilEnded(pid_t pid, double timeoutSeconds);
// Waits until the pipe whose read end is given holds as many bytes as it can
// take, so that its writer blocks. False when that did not happen in time.
// A pipe holds its bytes in pages, and the page the reader has partly read
// keeps its place until it is read to its end: after reads of odd sizes the
// writer blocks with up to a page less queued, which `shortOfFull` allows.
bool waitUntilPipeFull(int readFd, double timeoutSeconds, long shortOfFull = 0);
