// The fixture of randveeg-check's end-to-end tests: a temporary tree that
// the test fills with the files a case needs, and runs of the built
// randveeg-check in it under a fixed locale and terminal setting, whatever
// the test runner's own environment holds.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/program.h"

extern char** environ;

// One file of a fixture tree: its name relative to the tree and its bytes.
// The JSON format's first record: the version of its records' shape.
inline const std::string jsonSchemaRecord = "{\"kind\":\"schema\",\"version\":2}\n";

struct TreeFile {
    std::string name;
    std::string bytes;
};

// Runs a peer tool (git, python3) found on PATH, its output thrown away.
// Its exit status; -1 when it could not be started or did not exit.
inline int runTool(const std::vector<std::string>& arguments, const std::string& directory = "")
{
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CheckTree : public E2eTree {
protected:
    // Writes the files, with the directories their names hold.
    void plant(const std::vector<TreeFile>& files) const
    {
        for (const TreeFile& f : files) {
            for (std::size_t slash = f.name.find('/'); slash != std::string::npos;
                 slash = f.name.find('/', slash + 1))
                mkdir(path(f.name.substr(0, slash)).c_str(), 0755);
            write(f.name, f.bytes);
        }
    }

    // A run in the tree: a UTF-8 locale with English messages, no colour
    // asked for or refused by the environment, a terminal that could show
    // colour. The given entries come last and so win over these.
    ProgramOptions checkOptions(const std::vector<std::string>& environment = {}, double timeoutSeconds = 30) const
    {
        ProgramOptions options = inTree(timeoutSeconds);
        options.environment = {"LC_ALL=", "LC_CTYPE=", "LC_MESSAGES=", "LANGUAGE=", "LANG=C.UTF-8", "NO_COLOR=",
                               "TERM=xterm"};
        options.environment.insert(options.environment.end(), environment.begin(), environment.end());
        return options;
    }

    ProgramResult check(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {}) const
    {
        return runProgram(arguments, checkOptions(environment));
    }

    // The same with CR LF where no rule says otherwise: where a test shows
    // which rules reach a file, an LF file is then a finding wherever none did.
    ProgramResult checkCrlf(std::vector<std::string> arguments, const std::vector<std::string>& environment = {}) const
    {
        arguments.insert(arguments.begin(), "--default-line-ends=crlf");
        return check(arguments, environment);
    }

    // What the one-file program randveeg prints for the arguments, run in
    // the tree.
    ProgramResult plain(const std::vector<std::string>& arguments) const
    {
        ProgramOptions options = checkOptions();
        options.binary = RANDVEEG_PLAIN;
        return runProgram(arguments, options);
    }
};

// Expects the run to have ended by itself with exactly this output.
inline void expectRun(const ProgramResult& r, const std::string& out, const std::string& err, int status)
{
    EXPECT_EQ(r.setupFailure, "") << "the child never became the program";
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    expectSameOutput(r.out, out);
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, status);
}

// One run over a fixture tree and everything it must print.
struct TreeCase {
    const char* what;
    std::vector<TreeFile> files;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    int status;
    std::vector<std::string> environment = {};
};

// A tree that each case of a table plants afresh.
class CheckCases : public CheckTree {
protected:
    void runCases(const std::vector<TreeCase>& cases) const
    {
        for (const TreeCase& c : cases) {
            SCOPED_TRACE(c.what);
            clear();
            plant(c.files);
            expectRun(check(c.arguments, c.environment), c.out, c.err, c.status);
        }
    }
};

// Ten kilobytes and one line end: far more than 200 bytes a line.
inline const std::string fewLineEnds = std::string(10240, 'x') + "\r\n";
// Line feeds and a NUL: neither CR LF text nor any kind of text.
inline const std::string nulBytes = std::string("ab\0cd\nef\n", 9);

// A pipe that holds the given bytes and then ends: the test's read end.
inline int pipeHolding(const std::string& bytes)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
    if (::write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(ends[1]);
    return ends[0];
}
