#include "linter/rules/git_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/breaks.h"

#include "linter/rules/git_output.h"

extern char** environ;

namespace {

// The variables that name a path, which git reads relative to where it
// runs: a hook runs us with GIT_DIR=.git or GIT_INDEX_FILE=.git/index.lock,
// and git started in another directory must find the same ones.
constexpr std::array<std::string_view, 6> pathVariables = {"GIT_DIR=",         "GIT_WORK_TREE=",
                                                           "GIT_INDEX_FILE=",  "GIT_OBJECT_DIRECTORY=",
                                                           "GIT_COMMON_DIR=",  "GIT_NAMESPACE_DIR="};

// git as PATH finds it, looked for once: each start would otherwise try
// every directory of PATH before it. "git" itself where none is found, for
// the start to fail as it does.
const std::string& gitProgram()
{
    static const std::string program = [] {
        const char* path = std::getenv("PATH");
        std::string_view directories = path != nullptr ? path : "";
        while (!directories.empty()) {
            const std::size_t colon = directories.find(':');
            const std::string_view directory = directories.substr(0, colon);
            directories = colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
            if (directory.empty() || directory[0] != '/') continue;  // relative: left to posix_spawnp
            const std::string candidate = std::string(directory) + "/git";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return std::string("git");
    }();
    return program;
}

std::string currentDirectory()
{
    char here[PATH_MAX];
    return getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string();
}

// This process's environment, with the path variables made absolute.
std::vector<std::string> childEnvironment()
{
    std::vector<std::string> variables;
    std::string here;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string variable = *entry;
        for (std::string_view name : pathVariables) {
            if (!variable.starts_with(name) || variable.size() == name.size() || variable[name.size()] == '/')
                continue;
            if (here.empty()) here = currentDirectory();
            if (!here.empty()) variable.insert(name.size(), here + "/");
        }
        variables.push_back(std::move(variable));
    }
    return variables;
}

void closeIfOpen(int* descriptor)
{
    if (*descriptor >= 0) close(*descriptor);
    *descriptor = -1;
}

}  // namespace

std::unique_ptr<GitProcess> GitProcess::start(const std::vector<std::string>& arguments, const std::string& directory,
                                              bool input, int* failure, const std::vector<std::string>& setting)
{
    std::unique_ptr<GitProcess> process(new GitProcess);
    int outputPipe[2] = {-1, -1};
    int inputPipe[2] = {-1, -1};
    const auto fail = [&](int error) {
        for (int* descriptor : {&outputPipe[0], &outputPipe[1], &inputPipe[0], &inputPipe[1]})
            closeIfOpen(descriptor);
        *failure = error;
        return nullptr;
    };
    if (pipe2(outputPipe, O_CLOEXEC) != 0) return fail(errno);
    if (input && pipe2(inputPipe, O_CLOEXEC) != 0) return fail(errno);
    process->errors_ = memfd_create("git-stderr", MFD_CLOEXEC);
    if (process->errors_ < 0) return fail(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
    else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, process->errors_, STDERR_FILENO);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // The run blocks its break signals for the thread that waits for them,
    // and may ignore SIGPIPE: git starts as from a shell, with neither.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction now {};
        // One ignored when we started (nohup) stays ignored for git too.
        if (signal == SIGPIPE || (sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN))
            sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words = {"git"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = childEnvironment();
    for (const std::string& variable : setting) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(variables, [&name](const std::string& held) { return held.starts_with(name); });
        variables.push_back(variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const std::string& program = gitProgram();
    const int started = program[0] == '/'
                            ? posix_spawn(&process->pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data())
                            : posix_spawnp(&process->pid_, "git", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (started != 0) {
        process->pid_ = -1;
        return fail(started);
    }
    closeIfOpen(&outputPipe[1]);
    closeIfOpen(&inputPipe[0]);
    // Read without blocking: read() waits in poll, where a break is seen.
    fcntl(outputPipe[0], F_SETFL, fcntl(outputPipe[0], F_GETFL) | O_NONBLOCK);
    process->output_ = outputPipe[0];
    process->input_ = inputPipe[1];
    return process;
}

GitProcess::~GitProcess()
{
    end();
    closeIfOpen(&errors_);
}

ssize_t GitProcess::read(char* into, std::size_t size)
{
    for (;;) {
        if (breakTaken()) {
            errno = EINTR;
            return -1;
        }
        const ssize_t got = ::read(output_, into, size);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN)) return got;
        // Nothing yet: waited for a while at a time, so that a git that
        // takes long to say more cannot hold the run past a break.
        pollfd ready{output_, POLLIN, 0};
        if (errno == EAGAIN && poll(&ready, 1, 100) < 0 && errno != EINTR) return -1;
    }
}

bool GitProcess::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        // MSG_NOSIGNAL is for sockets; a pipe whose reader is gone raises
        // SIGPIPE, which the run ignores (lint_run.cpp), so EPIPE comes back.
        const ssize_t put = ::write(input_, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

void GitProcess::closeInput()
{
    closeIfOpen(&input_);
}

bool GitProcess::finish(std::string* said)
{
    closeInput();
    closeIfOpen(&output_);
    // After a break nothing waits for git: it is ended.
    if (!reaped_ && breakTaken()) end();
    if (!reaped_) {
        while (waitpid(pid_, &status_, 0) < 0) {
            if (errno != EINTR) {
                status_ = -1;
                break;
            }
        }
        reaped_ = true;
    }
    if (WIFEXITED(status_) && WEXITSTATUS(status_) == 0) return true;
    if (said != nullptr) {
        *said = lastLineIn(errors_);
        if (said->empty() && WIFSIGNALED(status_)) *said = std::string("git: ") + strsignal(WTERMSIG(status_));
        if (said->empty()) *said = "git exited with status " + std::to_string(WEXITSTATUS(status_));
    }
    return false;
}

std::string GitProcess::said() const
{
    return saidIn(errors_);
}

void GitProcess::stop()
{
    if (pid_ >= 0 && !reaped_) kill(pid_, SIGTERM);
}

void GitProcess::end()
{
    closeInput();
    closeIfOpen(&output_);
    if (pid_ < 0 || reaped_) return;
    // Not waited for yet: it may still be reading or writing. Its pipes are
    // closed, so it ends on its next write; one that only reads is told.
    kill(pid_, SIGTERM);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}
