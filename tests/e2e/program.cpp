#include "program.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Drains both pipes until both are closed or the deadline passes.
bool drain(int outFd, int errFd, std::string* out, std::string* err, double deadline)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {out, err};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        const double left = deadline - now();
        if (left <= 0) return false;
        const int ready = poll(fds, 2, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    return true;
}

}  // namespace

RunningProgram startProgram(const std::vector<std::string>& arguments, const ProgramOptions& options)
{
    return startProgramAs(RANDVEEG_BINARY, arguments, options);
}

void expectOutcome(const ProgramResult& result, const std::string& expectedOut)
{
    EXPECT_EQ(result.out, expectedOut);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.signal, 0);
    EXPECT_FALSE(result.timedOut);
}

void prepareChild(int stdoutFd, int stderrFd)
{
    // The child starts with default signal dispositions and an empty mask,
    // whatever the test runner set up.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    if (stdoutFd < 0) {
        close(STDOUT_FILENO);
    } else {
        dup2(stdoutFd, STDOUT_FILENO);
    }
    dup2(stderrFd, STDERR_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, STDIN_FILENO);
}

void applyChildOptions(const ProgramOptions& options)
{
    for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    for (int s : options.ignoredSignals) signal(s, SIG_IGN);
}

RunningProgram startProgramAs(const std::string& programName, const std::vector<std::string>& arguments,
                              const ProgramOptions& options)
{
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) std::abort();

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programName.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        prepareChild(outPipe[1], errPipe[1]);
        applyChildOptions(options);
        if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(126);
        execv(RANDVEEG_BINARY, argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    return RunningProgram{pid, outPipe[0], errPipe[0]};
}

ProgramResult finishProgram(RunningProgram* running, double timeoutSeconds)
{
    ProgramResult result;
    const double deadline = now() + timeoutSeconds;
    if (!drain(running->outFd, running->errFd, &result.out, &result.err, deadline)) {
        result.timedOut = true;
        kill(running->pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(running->pid, &status, 0) < 0 && errno == EINTR) {
    }
    close(running->outFd);
    close(running->errFd);
    running->outFd = running->errFd = -1;
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProgramResult runProgram(const std::vector<std::string>& arguments, const ProgramOptions& options)
{
    RunningProgram running = startProgram(arguments, options);
    return finishProgram(&running, options.timeoutSeconds);
}

std::string makeTempDirectory()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/randveeg-e2e-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void removeTree(const std::string& path)
{
    nftw(
        path.c_str(),
        [](const char* p, const struct stat*, int, FTW*) { return remove(p); },
        16, FTW_DEPTH | FTW_PHYS);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) std::abort();
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void makeSparseFile(const std::string& path, unsigned long long size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    close(fd);
}

namespace {

void sleepFor(double seconds)
{
    timespec t{0, static_cast<long>(seconds * 1e9)};
    nanosleep(&t, nullptr);
}

// The position of the descriptor through which the process reads the file,
// or -1 while it has no such descriptor.
long long readPosition(pid_t pid, const std::string& path)
{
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
        if (info >> key >> position && key == "pos:") return position;
    }
    return -1;
}

}  // namespace

bool waitUntilReading(pid_t pid, const std::string& path, double timeoutSeconds)
{
    const double deadline = now() + timeoutSeconds;
    while (now() < deadline) {
        if (readPosition(pid, path) > 0) return true;
        sleepFor(0.002);
    }
    return false;
}

bool waitUntilStopped(pid_t pid, double timeoutSeconds)
{
    const double deadline = now() + timeoutSeconds;
    while (now() < deadline) {
        // WNOWAIT leaves the event, a stop or the end, to be collected later.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (info.si_pid == pid) return info.si_code == CLD_STOPPED;
        sleepFor(0.002);
    }
    return false;
}

bool waitUntilPipeFull(int readFd, double timeoutSeconds)
{
    const int capacity = fcntl(readFd, F_GETPIPE_SZ);
    if (capacity <= 0) return false;
    const double deadline = now() + timeoutSeconds;
    while (now() < deadline) {
        int queued = 0;
        if (ioctl(readFd, FIONREAD, &queued) == 0 && queued >= capacity) return true;
        sleepFor(0.005);
    }
    return false;
}
