// What a run in a git work tree sets up before it checks anything: libgit2,
// without the parts that serve its network transports (the certificates
// that TLS trusts, SSH's cryptography), which a linter never uses; and in
// a plain repository whose files are all tracked, no libgit2 at all.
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

// Whether the setup log saw libgit2 asked for (loaded, or refused by the shim).
bool libgitAsked(const std::string& log)
{
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
        if (line == "dlopen " RANDVEEG_LIBGIT2_SONAME) return true;
    return false;
}

// Show that libgit2, loaded for a walk or for the attributes of a file
// named, reads no certificate and leaves libssh2 unset, and that the run's
// output is what it always was.
TEST_F(CheckStartE2e, LibgitIsSetUpWithoutCertificatesOrSsh)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    // Untracked, and so asked of libgit2, and an attributes file that may
    // say something of their line ends.
    plant({{"a.txt", "a \r\n"}, {"sub/b.txt", "b\r\n"}, {".gitattributes", "*.md text\r\n"}});
    struct StartCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
        int status;
    };
    const StartCase cases[] = {
        {"a walk of the work tree",
         {"--format=gnu"},
         "a.txt:1:2: 1 trailing blank\n3 files checked, 1 with findings, 1 finding\n",
         1},
        {"a file named in it, for its attributes",
         {"--format=gnu", "sub/b.txt"},
         "1 file checked, 0 with findings, 0 findings\n",
         0},
    };
    // In the .git, which the walk never enters.
    const std::string log = path(".git/setup.log");
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log.c_str());
        expectRun(check(c.arguments, {"LD_PRELOAD=" RANDVEEG_SETUP_LOG_SHIM, "RANDVEEG_SETUP_LOG=" + log}), c.out, "",
                  c.status);
        std::istringstream lines(readFile(log));
        bool configurationRead = false;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_NE(line, "libssh2_init");
            if (line.rfind("open ", 0) != 0) continue;
            const std::string name = line.substr(5);
            EXPECT_FALSE(certificateStore(name)) << name;
            if (endsWith(name, "/.git/config")) configurationRead = true;
        }
        // The log saw libgit2 at work: it read the repository's configuration.
        EXPECT_TRUE(configurationRead) << readFile(log);
        EXPECT_TRUE(libgitAsked(readFile(log))) << readFile(log);
    }
}

// Show that a repository plain enough to read without libgit2 is walked
// without loading it, and that every question only libgit2 answers (what
// it ignores among the files it does not track, attributes, a repository
// or configuration out of the plain) loads it, with the output the run
// always had. A repository that libgit2 refuses is refused as before.
TEST_F(CheckStartE2e, LibgitIsLoadedOnlyForTheQuestionsThatNeedIt)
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
    struct LazyCase {
        const char* what;
        std::function<void()> more;
        bool asked;  // for libgit2
        std::string out;
        std::string err;
        int status;
        std::vector<std::string> arguments = {"--format=gnu"};
        bool refuseLibgit = false;  // libgit2 cannot be loaded
    };
    const std::vector<LazyCase> cases = {
        {"every file tracked", [] {}, false, oneFinding, "", 1},
        {"a file named in it, its attributes asked", [] {}, false,
         "1 file checked, 0 with findings, 0 findings\n", "", 0, {"--format=gnu", "sub/b.txt"}},
        {"an untracked file that git ignores",
         [&] {
             plant({{".gitignore", "ignored.txt\r\n"}, {"ignored.txt", "x \r\n"}});
             ASSERT_EQ(git({"add", ".gitignore"}), 0);
         },
         true, "a.txt:1:2: 1 trailing blank\n3 files checked, 1 with findings, 1 finding\n", "", 1},
        {"an attributes file that says eol",
         [&] {
             plant({{".gitattributes", "*.txt eol=lf\r\n"}});
             ASSERT_EQ(git({"add", ".gitattributes"}), 0);
         },
         true,
         "a.txt:1:2: 1 trailing blank\n"
         "a.txt:1:3: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n"
         "sub/b.txt:1:2: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n"
         "3 files checked, 2 with findings, 3 findings\n",
         "", 1},
        {"core.attributesFile set: what it names is libgit2's to read",
         [&] { ASSERT_EQ(git({"config", "core.attributesFile", path("elsewhere")}), 0); }, true, oneFinding, "", 1},
        {"a configuration that includes another",
         [&] { write(".git/config", readFile(path(".git/config")) + "[include]\n\tpath = more\n"); }, true,
         oneFinding, "", 1},
        {"core.ignorecase", [&] { ASSERT_EQ(git({"config", "core.ignorecase", "true"}), 0); }, true, oneFinding,
         "", 1},
        {"format version 2, which git refuses",
         [&] { ASSERT_EQ(git({"config", "core.repositoryformatversion", "2"}), 0); }, true,
         "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
         "randveeg-check: " + top + "/.git: not a git repository: unsupported repository version 2; only "
         "versions up to 1 are supported\n",
         2},
        {"a .git file: a linked work tree",
         [&] {
             ASSERT_EQ(git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "t"}), 0);
             ASSERT_EQ(git({"worktree", "add", "-q", "linked"}), 0);
         },
         true, "linked/a.txt:1:2: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n", "", 1,
         {"--format=gnu", "linked"}},
        {"libgit2 missing, every file tracked: nothing to say", [] {}, false, oneFinding, "", 1, {"--format=gnu"},
         true},
        {"libgit2 missing, an untracked file: said at its directory",
         [&] { plant({{"sub/new.txt", "n\r\n"}}); }, true,
         "a.txt:1:2: 1 trailing blank\n3 files checked, 1 with findings, 1 finding, 1 not checked\n",
         "randveeg-check: " + top + "/sub: what git ignores is checked too and its attributes are not applied: "
         "refused by the test: cannot open shared object file\n",
         2, {"--format=gnu"}, true},
    };
    const std::string log = path(".git/setup.log");
    for (const LazyCase& c : cases) {
        SCOPED_TRACE(c.what);
        workTree(c.more);
        std::remove(log.c_str());
        std::vector<std::string> environment = {preload, "RANDVEEG_SETUP_LOG=" + log};
        if (c.refuseLibgit) environment.push_back("RANDVEEG_SETUP_REFUSE=" RANDVEEG_LIBGIT2_SONAME);
        expectRun(check(c.arguments, environment), c.out, c.err, c.status);
        EXPECT_EQ(libgitAsked(readFile(log)), c.asked) << readFile(log);
    }
}

// Show that a repository the effective user does not own is left to
// libgit2, which judges its owner (and here, for root, opens it).
TEST_F(CheckStartE2e, ARepositoryOfAnotherOwnerIsLeftToLibgit)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a repository to another owner";
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a.txt", "a \r\n"}});
    ASSERT_EQ(runTool({"git", "add", "a.txt"}, tree), 0);
    ASSERT_EQ(runTool({"chown", "-R", "65534", path(".git")}), 0);
    const std::string log = path("setup.log");
    expectRun(check({"--format=gnu", "a.txt"}, {"LD_PRELOAD=" RANDVEEG_SETUP_LOG_SHIM, "RANDVEEG_SETUP_LOG=" + log}),
              "a.txt:1:2: 1 trailing blank\n1 file checked, 1 with findings, 1 finding\n", "", 1);
    EXPECT_TRUE(libgitAsked(readFile(log))) << readFile(log);
}

}  // namespace
