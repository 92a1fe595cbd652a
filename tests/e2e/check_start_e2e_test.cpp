// What a run in a git work tree sets up before it checks anything: libgit2,
// without the parts that serve its network transports (the certificates
// that TLS trusts, SSH's cryptography), which a linter never uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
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

// Show that libgit2, loaded for a walk or for the attributes of a file
// named, reads no certificate and leaves libssh2 unset, and that the run's
// output is what it always was.
TEST_F(CheckStartE2e, LibgitIsSetUpWithoutCertificatesOrSsh)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a.txt", "a \r\n"}, {"sub/b.txt", "b\r\n"}});
    struct StartCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
        int status;
    };
    const StartCase cases[] = {
        {"a walk of the work tree",
         {"--format=gnu"},
         "a.txt:1: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n",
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
    }
}

}  // namespace
