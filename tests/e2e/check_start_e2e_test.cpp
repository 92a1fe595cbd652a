// What a run in a git work tree sets up before it checks anything: git
// itself, run as a program, for a walk, a file named and what changed; no
// library loaded by the program itself, nor the certificates that TLS
// trusts, which a linter never uses.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

class CheckStartE2e : public CheckTree {};

bool endsWith(const std::string& name, const std::string& end)
{
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Where systems keep the certificates that TLS trusts, or a file of them.
bool certificateStore(const std::string& name)
{
    for (const char* place : {"/etc/ssl/", "/etc/pki/", "/usr/lib/ssl/", "/usr/share/ca-certificates/"})
        if (name.rfind(place, 0) == 0) return true;
    return endsWith(name, ".crt") || endsWith(name, ".pem");
}

// The libraries the setup log saw the program load itself, one a line.
std::string loaded(const std::string& log)
{
    std::istringstream lines(log);
    std::string libraries;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("dlopen ", 0) == 0) libraries += line.substr(7) + "\n";
    return libraries;
}

// Show that a run that asks what changed loads no library and reads no
// certificate: git itself says what changed.
TEST_F(CheckStartE2e, WhatChangedLoadsNoLibraryNorCertificates)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a.txt", "a \r\n"}, {"sub/b.txt", "b\r\n"}, {".gitattributes", "*.md text\r\n"}});
    ASSERT_EQ(runTool({"git", "add", "a.txt"}, tree), 0);
    // In the .git, which the walk never enters.
    const std::string log = path(".git/setup.log");
    expectRun(check({"--format=gnu", "--cached"}, {"LD_PRELOAD=" RANDVEEG_SETUP_LOG_SHIM, "RANDVEEG_SETUP_LOG=" + log}),
              "a.txt:1:2: 1 trailing blank\n1 file checked, 1 with findings, 1 finding\n", "", 1);
    std::istringstream lines(readFile(log));
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("open ", 0) == 0) {
            EXPECT_FALSE(certificateStore(line.substr(5))) << line;
        }
    EXPECT_EQ(loaded(readFile(log)), "");
}

// Show that a walk of a work tree, and a file named in one, ask git
// itself and load no library, whatever they ask (what git ignores,
// attributes, configuration), with the output the run always had. A
// repository that git refuses is refused in git's words, and where git
// cannot be run at all, that is said for the PATH, which is not walked.
TEST_F(CheckStartE2e, AWalkAsksGitItselfAndLoadsNoLibrary)
{
    if (runTool({"git", "--version"}) != 0) GTEST_SKIP() << "git is not installed";
    char* resolved = realpath(tree.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string top = resolved;
    std::free(resolved);
    const auto git = [this](std::vector<std::string> arguments, const std::string& in = "") {
        arguments.insert(arguments.begin(), "git");
        return runTool(arguments, path(in));
    };
    // A work tree of two files, all tracked; `more` changes it.
    const auto workTree = [&](const std::function<void()>& more) {
        clear();
        ASSERT_EQ(git({"init", "-q", "."}), 0);
        plant({{"a.txt", "a \r\n"}, {"sub/b.txt", "b\r\n"}});
        ASSERT_EQ(git({"add", "a.txt", "sub/b.txt"}), 0);
        more();
    };
    const std::string preload = "LD_PRELOAD=" RANDVEEG_SETUP_LOG_SHIM;
    const std::string oneFinding = "a.txt:1:2: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n";
    struct StartCase {
        const char* what;
        std::function<void()> more;
        std::string out;
        std::string err;
        int status;
        std::vector<std::string> arguments = {"--format=gnu"};
        std::vector<std::string> environment = {};
    };
    const std::vector<StartCase> cases = {
        {"every file tracked", [] {}, oneFinding, "", 1},
        {"a file named in it, its attributes asked", [] {},
         "1 file checked, 0 with findings, 0 findings\n", "", 0, {"--format=gnu", "sub/b.txt"}},
        {"an untracked file that git ignores",
         [&] {
             plant({{".gitignore", "ignored.txt\r\n"}, {"ignored.txt", "x \r\n"}});
             ASSERT_EQ(git({"add", ".gitignore"}), 0);
         },
         "a.txt:1:2: 1 trailing blank\n3 files checked, 1 with findings, 1 finding\n", "", 1},
        {"an attributes file that says eol",
         [&] {
             plant({{".gitattributes", "*.txt eol=lf\r\n"}});
             ASSERT_EQ(git({"add", ".gitattributes"}), 0);
         },
         "a.txt:1:2: 1 trailing blank\n"
         "a.txt:1:3: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n"
         "sub/b.txt:1:2: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n"
         "3 files checked, 2 with findings, 3 findings\n",
         "", 1},
        {"core.attributesFile set", [&] { ASSERT_EQ(git({"config", "core.attributesFile", path("elsewhere")}), 0); },
         oneFinding, "", 1},
        {"a configuration that includes another",
         [&] { write(".git/config", readFile(path(".git/config")) + "[include]\n\tpath = more\n"); }, oneFinding, "",
         1},
        {"format version 2, which git refuses",
         [&] { ASSERT_EQ(git({"config", "core.repositoryformatversion", "2"}), 0); },
         "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
         "randveeg-check: " + top + "/.git: not a git repository: Expected git repo version <= 1, found 2\n", 2},
        {"a .git file: a linked work tree",
         [&] {
             ASSERT_EQ(git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "t"}), 0);
             ASSERT_EQ(git({"worktree", "add", "-q", "linked"}), 0);
         },
         "linked/a.txt:1:2: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n", "", 1,
         {"--format=gnu", "linked"}},
        {"git missing: said for the PATH, which is not walked", [] {},
         "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
         "randveeg-check: " + top + ": cannot run git: No such file or directory\n", 2, {"--format=gnu"},
         {"PATH=/nonexistent"}},
    };
    const std::string log = path(".git/setup.log");
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        workTree(c.more);
        std::remove(log.c_str());
        std::vector<std::string> environment = {preload, "RANDVEEG_SETUP_LOG=" + log};
        environment.insert(environment.end(), c.environment.begin(), c.environment.end());
        expectRun(check(c.arguments, environment), c.out, c.err, c.status);
        EXPECT_EQ(loaded(readFile(log)), "");
    }
}

// Show that a repository the effective user does not own is judged as git
// judges it, even for root: refused, and a file named in it is checked
// without its rules, the refusal said.
TEST_F(CheckStartE2e, ARepositoryOfAnotherOwnerIsJudgedAsGitJudgesIt)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a repository to another owner";
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    char* resolved = realpath(tree.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string top = resolved;
    std::free(resolved);
    plant({{"a.txt", "a \r\n"}});
    ASSERT_EQ(runTool({"git", "add", "a.txt"}, tree), 0);
    ASSERT_EQ(runTool({"chown", "-R", "65534", path(".git")}), 0);
    expectRun(check({"--format=gnu", "a.txt"}, {"GIT_CONFIG_NOSYSTEM=1", "HOME=" + top + "/.git"}),
              "a.txt:1:2: 1 trailing blank\n1 file checked, 1 with findings, 1 finding, 1 not checked\n",
              "randveeg-check: " + top + "/.git: not a git repository: detected dubious ownership in repository at '" +
                  top + "'\n",
              2);
}

}  // namespace
