/*
 * Runs the program under test in a forked child, collects what it prints and how it ends, and
 * gives the tests temporary trees, file snapshots and waits to check it with. startProgram forks
 * and hands back the parent's pipe ends; finishProgram must follow it once, since it drains and
 * closes those descriptors and reaps the child. The waits belong between the two, and they look at
 * the child without consuming its exit or its output. Broken test preparation mostly aborts, while
 * wrong behaviour of the program becomes a test failure.
 */
#include "tests/e2e/program.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// The monotonic clock does not jump when the system time is set, so deadlines built on it hold.
// Its start is arbitrary: only differences between two values mean anything.
double secondsNow()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void pauseFor(double seconds)
{
    // Zero and negative pauses return at once, so a caller may pass a remaining time that has
    // already run out.
    if (seconds <= 0) return;
    const auto whole = static_cast<time_t>(seconds);
    // The fraction becomes nanoseconds: 2.5 seconds give 2 and 500000000. When a signal interrupts
    // the sleep, nanosleep writes the rest back into t, so the loop sleeps on for the remainder
    // and not from the start.
    timespec t{whole, static_cast<long>((seconds - static_cast<double>(whole)) * 1e9)};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

namespace {

// The program under test may run through a launcher (wine, for the
// Windows build): RANDVEEG_LAUNCHER, an absolute path.
#ifdef RANDVEEG_LAUNCHER
constexpr bool launched()
{
    return true;
}
std::string launcherPath()
{
    return RANDVEEG_LAUNCHER;
}
#else
constexpr bool launched()
{
    return false;
}
std::string launcherPath()
{
    return {};
}
#endif

// Drains the pipes that are open (a descriptor of -1 is none) until both are
// closed or the deadline passes.
bool drain(int outFd, int errFd, std::string* out, std::string* err, double deadline)
{
    // Both pipes are watched together. Reading one to its end first could leave the child blocked
    // on the other, full one, and neither would ever close.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = (outFd >= 0 ? 1 : 0) + (errFd >= 0 ? 1 : 0);
    char chunk[65536];
    while (open > 0) {
        const double left = deadline - secondsNow();
        if (left <= 0) return false;
        // The added millisecond rounds up: with 0.0004 seconds left the cast gives 0, and poll
        // would return at once and spin until the deadline.
        const int ready = poll(fds, 2, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // A hang-up sets revents even without POLLIN. The read below then returns 0, which is
            // how the end of a pipe is noticed.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll skips negative descriptors, so this takes the pipe out of the watch. The
                // descriptor itself stays open for finishProgram to close.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

// In the forked child: tells the parent through the status pipe which step
// failed, and ends.
[[noreturn]] void failSetup(int statusFd, const char* step)
{
    // Saved first, because the calls that build the message may change errno.
    const int error = errno;
    char text[512];
    const int length = std::snprintf(text, sizeof text, "%s: %s", step, std::strerror(error));
    if (length > 0) {
        // snprintf returns the length the whole text would have had, so a message cut to the
        // buffer must be limited to the 511 characters really stored.
        const std::size_t size = std::min(static_cast<std::size_t>(length), sizeof text - 1);
        const ssize_t written = write(statusFd, text, size);
        static_cast<void>(written);
    }
    // _exit runs no exit handlers and flushes no stdio buffers. The child holds copies of the test
    // runner's, and their output would appear twice.
    _exit(127);
}

// In the forked child: default signal dispositions and an empty signal mask
// whatever the test runner set up, stdout as the options say, stderr on the
// pipe, stdin on /dev/null or the options' descriptor; then the options'
// environment, ignored signals, file size limit, user and directory; then
// the binary.
[[noreturn]] void becomeProgram(const ProgramOptions& options, int stdoutFd, int stderrFd, int statusFd,
                                char* const* argv)
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across an exec, so a runner that ignores SIGPIPE would
    // otherwise pass that on to the program.
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    // stdin first: opened after stdout is closed, /dev/null would take
    // descriptor 1 and stdout would not be closed after all.
    if (options.stdinFd >= 0) {
        if (dup2(options.stdinFd, STDIN_FILENO) < 0) failSetup(statusFd, "dup2 of stdin");
    } else {
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0) failSetup(statusFd, "/dev/null as stdin");
        // If descriptor 0 was free, open returned 0 itself and closing it would undo the step. A
        // result of 1 or 2 is replaced or closed by the steps for stdout and stderr.
        if (devNull > STDERR_FILENO) close(devNull);
    }
    if (stdoutFd == stdoutClosed) {
        close(STDOUT_FILENO);
    } else if (dup2(stdoutFd, STDOUT_FILENO) < 0) {
        failSetup(statusFd, "dup2 of stdout");
    }
    if (dup2(stderrFd, STDERR_FILENO) < 0) failSetup(statusFd, "dup2 of stderr");

    // putenv keeps the pointer and makes no copy. That works here because the options outlive the
    // exec in the child's own memory.
    for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    for (int s : options.ignoredSignals) signal(s, SIG_IGN);
    if (options.fileSizeLimit != 0) {
        const auto size = static_cast<rlim_t>(options.fileSizeLimit);
        // Soft and hard limit are both set, so an unprivileged program cannot raise its limit
        // again.
        const rlimit limit = {size, size};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) failSetup(statusFd, "setrlimit RLIMIT_FSIZE");
    }
    if (options.stackLimit != 0) {
        const auto size = static_cast<rlim_t>(options.stackLimit);
        const rlimit limit = {size, size};
        if (setrlimit(RLIMIT_STACK, &limit) != 0) failSetup(statusFd, "setrlimit RLIMIT_STACK");
    }
    if (options.openFilesLimit != 0) {
        const auto count = static_cast<rlim_t>(options.openFilesLimit);
        const rlimit limit = {count, count};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) failSetup(statusFd, "setrlimit RLIMIT_NOFILE");
    }
    // The order matters: groups and group id must change while the process still has its
    // privileges, which setresuid gives up. The directory change and the exec come afterwards, so
    // user 65534 needs search permission on both paths.
    if (options.asNobody) {
        if (setgroups(0, nullptr) != 0) failSetup(statusFd, "setgroups");
        if (setresgid(65534, 65534, 65534) != 0) failSetup(statusFd, "setresgid 65534");
        if (setresuid(65534, 65534, 65534) != 0) failSetup(statusFd, "setresuid 65534");
    }
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) failSetup(statusFd, "chdir");
    // execv does not search PATH, and a relative path would be resolved from the directory just
    // entered.
    execv(launched() ? argv[0] : options.binary.empty() ? RANDVEEG_BINARY : options.binary.c_str(), argv);
    failSetup(statusFd, "execv");
}

}  // namespace

RunningProgram startProgram(const std::vector<std::string>& arguments, const ProgramOptions& options)
{
    const bool outToPipe = options.stdoutFd == stdoutPipe;
    // The -1 stays when stdout goes elsewhere, and drain and finishProgram take it as no pipe.
    int outPipe[2] = {-1, -1};
    int errPipe[2];
    int statusPipe[2];
    if (outToPipe && pipe2(outPipe, O_CLOEXEC) != 0) std::abort();
    // The kernel rounds a pipe size up and returns what it set. A size it does not take exactly
    // ends the test run, so that no test relies on a capacity it did not get.
    if (outToPipe && options.stdoutPipeSize != 0 &&
        fcntl(outPipe[0], F_SETPIPE_SZ, options.stdoutPipeSize) != options.stdoutPipeSize)
        std::abort();
    if (pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(statusPipe, O_CLOEXEC) != 0) std::abort();

    const std::string binary = options.binary.empty() ? RANDVEEG_BINARY : options.binary;
    const std::string programName = options.programName.empty() ? binary : options.programName;
    // The entries point into strings owned by the caller or by this function. fork copies that
    // memory, so they stay valid in the child until the exec.
    std::vector<char*> argv;
    // Through a launcher, the launcher runs with the binary as its first
    // argument, and the binary's own argv[0] is the launcher's to give.
    const std::string launcher = launcherPath();
    if (launched()) argv.push_back(const_cast<char*>(launcher.c_str()));
    argv.push_back(const_cast<char*>(launched() ? binary.c_str() : programName.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0)
        becomeProgram(options, outToPipe ? outPipe[1] : options.stdoutFd, errPipe[1], statusPipe[1], argv.data());
    // The parent must give up its write ends. While it held one, reading that pipe would never
    // reach the end, even after the child had gone.
    if (outToPipe) close(outPipe[1]);
    close(errPipe[1]);
    close(statusPipe[1]);

    return RunningProgram{pid, outPipe[0], errPipe[0], statusPipe[0]};
}

ProgramResult finishProgram(RunningProgram* running, double timeoutSeconds)
{
    ProgramResult result;
    // The status pipe closes at the exec; before it, only a failure writes.
    char chunk[512];
    for (;;) {
        const ssize_t got = read(running->statusFd, chunk, sizeof chunk);
        if (got > 0) {
            result.setupFailure.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(running->statusFd);
    running->statusFd = -1;
    // The time limit starts here, after the exec or the failed setup, so slow preparation does not
    // count against the program.
    const double deadline = secondsNow() + timeoutSeconds;
    if (!drain(running->outFd, running->errFd, &result.out, &result.err, deadline)) {
        result.timedOut = true;
        // The kill makes the waitpid below return, so a run that timed out also reports SIGKILL as
        // its signal.
        kill(running->pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(running->pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (running->outFd >= 0) close(running->outFd);
    if (running->errFd >= 0) close(running->errFd);
    running->outFd = running->errFd = -1;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProgramResult runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options)
{
    // options.timeoutSeconds takes effect here only; a test that calls startProgram itself passes
    // its limit to finishProgram.
    RunningProgram running = startProgram(arguments, options);
    return finishProgram(&running, options.timeoutSeconds);
}

void expectCleanEnd(const ProgramResult& result)
{
    // A failed setup also ends with status 127, so this text tells it apart from a program that
    // returned 127 by itself.
    EXPECT_EQ(result.setupFailure, "") << "the child never became the program";
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
}

bool isStartOf(const std::string& text, const std::string& whole)
{
    return text.size() <= whole.size() && whole.compare(0, text.size(), text) == 0;
}

void expectSameOutput(const std::string& out, const std::string& expectedOut)
{
    // Beyond this, a full listing of both drowns the place where they part.
    constexpr std::size_t shownWhole = 4096;
    if (out.size() <= shownWhole && expectedOut.size() <= shownWhole) {
        EXPECT_EQ(out, expectedOut);
    } else if (out != expectedOut) {
        // With both ends given, mismatch stops at the end of the shorter text. If one output is a
        // start of the other, they part at the shorter one's length.
        const auto parted = std::mismatch(out.begin(), out.end(), expectedOut.begin(), expectedOut.end());
        const auto at = static_cast<std::size_t>(parted.first - out.begin());
        // Up to 60 bytes before the difference are shown: parting at byte 5000 prints 120 bytes
        // from 4940, half on either side.
        const std::size_t from = at < 60 ? 0 : at - 60;
        ADD_FAILURE() << "stdout has " << out.size() << " bytes, expected " << expectedOut.size()
                      << "; they part at byte " << at << "\n  stdout from byte " << from << ": \""
                      << out.substr(from, 120) << "\"\n  expected from there: \""
                      << expectedOut.substr(std::min(from, expectedOut.size()), 120) << "\"";
    }
}

void expectOutcome(const ProgramResult& result, const std::string& expectedOut)
{
    expectSameOutput(result.out, expectedOut);
    expectCleanEnd(result);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) std::abort();
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void makeSparseFile(const std::string& path, unsigned long long size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Growing a new file by ftruncate writes no data: the range is a hole that reads as NUL bytes,
    // so sizes past 4 GiB cost almost no disk space.
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    close(fd);
}

std::string repeated(const std::string& text, unsigned long times)
{
    std::string bytes;
    bytes.reserve(text.size() * times);
    for (unsigned long i = 0; i < times; ++i) bytes += text;
    return bytes;
}

std::ostream& operator<<(std::ostream& out, const FileState& state)
{
    // Only the number of bytes is printed, to keep whole files out of failure messages. Two states
    // that differ in content alone therefore print alike.
    return out << state.bytes.size() << " bytes held, size " << state.size << ", mtime " << state.mtimeNs
               << " ns, " << state.blocks << " blocks";
}

FileState stateOf(const std::string& path)
{
    FileState s;
    struct stat st;
    // lstat describes a symbolic link itself, not its target. A missing path leaves the default
    // state.
    if (lstat(path.c_str(), &st) != 0) return s;
    s.size = st.st_size;
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.blocks = st.st_blocks;
    // Content is held for regular files below 64 MiB only: reading a FIFO could block, and a huge
    // sparse file would fill the memory. Larger files are compared by size, time and blocks.
    if (S_ISREG(st.st_mode) && st.st_size < (64 << 20)) s.bytes = readFile(path);
    return s;
}

void ageFile(const std::string& path)
{
    // With a time this far back, a write during the run shows as a new mtime even if it restores
    // the same bytes. Call this before taking the first state.
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

namespace {

void removeTree(const std::string& path)
{
    // FTW_DEPTH visits a directory's contents before the directory, which remove can delete only
    // when empty. FTW_PHYS keeps the walk from following links out of the tree. A failed removal
    // stops the walk.
    nftw(
        path.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

}  // namespace

TempTree::TempTree()
{
    const char* base = std::getenv("TMPDIR");
    root_ = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/randveeg-e2e-XXXXXX";
    // mkdtemp replaces the X's in root_ in place and creates the directory with mode 0700, so
    // another user cannot enter until a test opens it.
    if (mkdtemp(root_.data()) == nullptr) std::abort();
}

TempTree::~TempTree()
{
    // A test may have taken the permissions that a removal needs.
    chmod(root_.c_str(), 0700);
    removeTree(root_);
}

void TempTree::clear() const
{
    removeTree(root_);
    // The tree comes back under the same name, so paths built earlier stay usable. If the removal
    // left anything, mkdir fails here and the run aborts.
    if (mkdir(root_.c_str(), 0700) != 0) std::abort();
}

void E2eTree::makeDirectory(const std::string& name) const
{
    ASSERT_EQ(mkdir(path(name).c_str(), 0755), 0) << name;
}

ProgramOptions E2eTree::inTree(double timeoutSeconds) const
{
    ProgramOptions options;
    options.directory = tree;
    options.timeoutSeconds = timeoutSeconds;
    return options;
}

ProgramResult E2eTree::run(const std::vector<std::string>& arguments, ProgramOptions options) const
{
    // A directory set by the test wins; only an empty one becomes the tree. The options are a
    // copy, so the caller's stay unchanged.
    if (options.directory.empty()) options.directory = tree;
    return runProgram(arguments, options);
}

RunningProgram E2eTree::start(const std::vector<std::string>& arguments, ProgramOptions options) const
{
    if (options.directory.empty()) options.directory = tree;
    return startProgram(arguments, options);
}

namespace {

// The position of the descriptor through which the process reads the file,
// or -1 while it has no such descriptor.
long long readPosition(pid_t pid, const std::string& path)
{
    // Files are matched by device and inode, so the name under which the process opened the file
    // does not matter.
    struct stat wanted;
    if (stat(path.c_str(), &wanted) != 0) return -1;
    const std::string fdDirectory = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        struct stat seen;
        if (stat((fdDirectory + std::to_string(fd)).c_str(), &seen) != 0) continue;
        if (seen.st_dev != wanted.st_dev || seen.st_ino != wanted.st_ino) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
        std::string key;
        long long position = -1;
        // The first line of fdinfo has the form "pos: 4096". If the descriptor was closed in the
        // meantime, nothing is read and the search goes on.
        if (info >> key >> position && key == "pos:") return position;
    }
    return -1;
}

}  // namespace

bool waitUntilReading(pid_t pid, const std::string& path, double timeoutSeconds)
{
    // Position 0 does not count: the file is open then, but nothing has been read from it yet.
    return pollUntil(timeoutSeconds, 0.002, [&] { return readPosition(pid, path) > 0; });
}

bool waitUntilStopped(pid_t pid, double timeoutSeconds)
{
    bool stopped = false;
    pollUntil(timeoutSeconds, 0.002, [&] {
        // WNOWAIT leaves the event, a stop or the end, to be collected later.
        siginfo_t info{};
        // An interrupted call is tried again. Any other error, such as no such child, ends the
        // wait with stopped still false.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0)
            return errno != EINTR;
        // With WNOHANG and no event, waitid succeeds and leaves si_pid at 0.
        if (info.si_pid != pid) return false;
        // A process that has ended also finishes the wait, but with false, so the result comes
        // from this flag and not from pollUntil.
        stopped = info.si_code == CLD_STOPPED;
        return true;
    });
    return stopped;
}

bool waitUntilEnded(pid_t pid, double timeoutSeconds)
{
    return pollUntil(timeoutSeconds, 0.002, [&] {
        siginfo_t info{};
        // WNOWAIT leaves the ended child for finishProgram. Were it reaped here, the later waitpid
        // would fail and the untouched status 0 would pass for a clean exit.
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    });
}

bool waitUntilPipeFull(int readFd, double timeoutSeconds, long shortOfFull)
{
    // This fails for anything but a pipe, including the -1 of a run without one, and the wait then
    // returns false at once.
    const long capacity = fcntl(readFd, F_GETPIPE_SZ);
    if (capacity <= 0) return false;
    return pollUntil(timeoutSeconds, 0.002, [&] {
        int queued = 0;
        // FIONREAD counts the waiting bytes without taking them. A writer can block before the
        // last byte is used, hence the allowance: with a capacity of 65536 and shortOfFull 4096,
        // 61440 bytes are enough.
        return ioctl(readFd, FIONREAD, &queued) == 0 && queued >= capacity - shortOfFull;
    });
}
