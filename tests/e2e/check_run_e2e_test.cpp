// randveeg-check run as a user runs it, stdout, stderr and exit status
// compared byte for byte: the run as a whole: exit statuses, a failing output, and the same
// output at every parallelism.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

using namespace std::string_literals;

namespace {

class CheckRunE2e : public CheckCases {};

TEST_F(CheckRunE2e, ExitStatusesAndTheCommandLine)
{
    plant({{"clean.txt", "ok\r\n"}, {"dirty.txt", "x \r\n"}});
    const std::string tryHelp = "Try 'randveeg-check --help' for more information.\n";
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string err;
    };
    const UsageCase usage[] = {
        {{"--bogus", "clean.txt"}, "randveeg-check: unrecognized option '--bogus'\n" + tryHelp},
        {{"--format=xml", "clean.txt"},
         "randveeg-check: invalid argument 'xml' for '--format'\n"
         "Valid arguments are: 'text', 'gnu', 'github', 'json', 'sarif', 'codequality', 'junit', 'checkstyle', "
         "'randveeg'\n" +
             tryHelp},
        {{"--github-level=fatal", "clean.txt"},
         "randveeg-check: invalid argument 'fatal' for '--github-level'\n"
         "Valid arguments are: 'error', 'warning', 'notice'\n" +
             tryHelp},
        {{"--line-ends=cr", "clean.txt"},
         "randveeg-check: invalid argument 'cr' for '--line-ends'\nValid arguments are: 'crlf', 'lf', 'any'\n" +
             tryHelp},
        {{"--color=sometimes", "clean.txt"},
         "randveeg-check: invalid argument 'sometimes' for '--color'\n"
         "Valid arguments are: 'auto', 'always', 'never'\n" +
             tryHelp},
        {{"-j", "0", "clean.txt"}, "randveeg-check: invalid argument '0' for '--jobs'\n" + tryHelp},
        {{"--files0-from=names", "clean.txt"},
         "randveeg-check: file operands cannot be combined with --files0-from\n" + tryHelp},
        {{"--format=randveeg", "--line-ends=lf", "clean.txt"},
         "randveeg-check: --format=randveeg checks CR LF line ends only\n" + tryHelp},
        {{"--line-ends=any", "--format=randveeg", "clean.txt"},
         "randveeg-check: --format=randveeg checks CR LF line ends only\n" + tryHelp},
        {{"--default-line-ends=lf", "--format=randveeg", "clean.txt"},
         "randveeg-check: --format=randveeg checks CR LF line ends only\n" + tryHelp},
        {{"--default-line-ends=cr", "clean.txt"},
         "randveeg-check: invalid argument 'cr' for '--default-line-ends'\nValid arguments are: 'crlf', 'lf', 'any'\n" +
             tryHelp},
        {{"--files0-from"}, "randveeg-check: option '--files0-from' requires an argument\n" + tryHelp},
    };
    for (const UsageCase& c : usage) {
        SCOPED_TRACE(c.arguments[0]);
        expectRun(check(c.arguments), "", c.err, 2);
    }

    struct StatusCase {
        std::vector<std::string> arguments;
        std::string out;
        int status;
    };
    const StatusCase statuses[] = {
        {{"clean.txt"}, "1 file checked, 0 with findings, 0 findings\n", 0},
        {{"--quiet", "clean.txt"}, "", 0},
        {{"-q", "dirty.txt"}, "dirty.txt:1: 1 trailing blank: x·\n", 1},
        {{"--format=github", "-q", "dirty.txt"}, "::error file=dirty.txt,line=1,col=2,endColumn=3::1 trailing blank\n", 1},
        {{"--format=json", "--quiet", "clean.txt"},
         jsonSchemaRecord + "{\"file\":\"clean.txt\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":0,\"blanks\":0}\n",
         0},
        {{"-j", "2", "--format=gnu", "clean.txt", "dirty.txt"},
         "dirty.txt:1:2: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n", 1},
        {{"--jobs=3", "--format=gnu", "dirty.txt"},
         "dirty.txt:1:2: 1 trailing blank\n1 file checked, 1 with findings, 1 finding\n", 1},
    };
    for (const StatusCase& c : statuses) {
        std::string line;
        for (const std::string& a : c.arguments) line += " " + a;
        SCOPED_TRACE(line);
        expectRun(check(c.arguments), c.out, "", c.status);
    }

    const ProgramResult help = check({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: randveeg-check [OPTION]... [PATH]...\n")) << help.out;
    for (const char* option : {"--line-ends=", "--final-newline", "--exclude=", "--stdin-path=", "--format=",
                               "--color", "--quiet", "--fix", "--jobs=", "--files0-from=", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    expectRun(check({"-h"}), help.out, "", 0);

    const ProgramResult version = check({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(version.out.starts_with("randveeg-check (randveeg) ")) << version.out;
}

// Standard output that cannot be written: a message and status 2, even
// when every file is clean, and for --help and --version too. Past the
// limit on a file's size the write fails rather than the signal ending the
// run unannounced.
TEST_F(CheckRunE2e, AWriteErrorOnStandardOutputIsStatusTwo)
{
    plant({{"clean.txt", "ok\r\n"},
           {"dirty.txt", repeated("x \r\n", 2000)},
           {"big.txt", repeated("y \r\n", 20000)}});
    struct WriteCase {
        std::vector<std::string> arguments;
        const char* to;                    // the device, or empty: a file in the tree
        unsigned long long fileSizeLimit;  // for the file in the tree
        const char* error;
    };
    const WriteCase cases[] = {
        {{"clean.txt"}, "/dev/full", 0, "No space left on device"},
        {{"--help"}, "/dev/full", 0, "No space left on device"},
        {{"--version"}, "/dev/full", 0, "No space left on device"},
        {{"dirty.txt"}, "", 4096, "File too large"},
        // A report long enough to be written out as it grows, by the thread
        // that formats its findings beside the check.
        {{"-j", "2", "big.txt"}, "/dev/full", 0, "No space left on device"},
        {{"-j", "2", "big.txt"}, "", 4096, "File too large"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.arguments.back() + " to " + (c.to[0] != '\0' ? c.to : "a file past its size limit"));
        const std::string to = c.to[0] != '\0' ? c.to : path("out");
        const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) GTEST_SKIP() << "cannot open " << to;
        ProgramOptions options = checkOptions();
        options.stdoutFd = fd;
        options.fileSizeLimit = c.fileSizeLimit;
        const ProgramResult r = runProgram(c.arguments, options);
        close(fd);
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "randveeg-check: write error: "s + c.error + "\n");
    }
}


// The tree of the parallel runs: 300 files in 7 directories, most of them
// with blanks at a line that varies, some with an LF; its listing is known.
struct ManyFiles {
    std::vector<TreeFile> files;
    std::string listing;
};

ManyFiles manyFiles()
{
    ManyFiles many;
    std::map<std::string, std::string> byName;  // sorted as the walk goes
    unsigned long findings = 0;
    unsigned long withFindings = 0;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02d/f%03d.txt", i % 7, i);
        const int before = i % 5;
        std::string bytes = repeated("ok\r\n", static_cast<unsigned long>(before));
        std::string listing;
        if (i % 3 != 0) {
            bytes += "x \t\r\n";
            listing += std::string(name) + ":" + std::to_string(before + 1) + ":2: 2 trailing blanks\n";
        }
        if (i % 11 == 0) {
            bytes += "y\n";
            const int crlf = before + (i % 3 != 0 ? 1 : 0);
            listing += std::string(name) + ":" + std::to_string(crlf + 1) + ":2: LF line end, CR LF expected (" +
                       std::to_string(crlf) + " CR LF, 1 LF, 0 CR in the file)\n";
        }
        findings += (i % 3 != 0 ? 1 : 0) + (i % 11 == 0 ? 1 : 0);
        withFindings += listing.empty() ? 0 : 1;
        many.files.push_back({name, bytes});
        byName[name] = listing;
    }
    for (const auto& [name, listing] : byName) many.listing += listing;
    many.listing += "300 files checked, " + std::to_string(withFindings) + " with findings, " +
                    std::to_string(findings) + " findings\n";
    return many;
}

TEST_F(CheckRunE2e, ManyFilesGiveOneOutputAtAnyParallelism)
{
    const ManyFiles many = manyFiles();
    plant(many.files);
    for (const std::vector<std::string>& jobs :
         {std::vector<std::string>{"-j", "1"}, {"-j", "8"}, {"--jobs=64"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(jobs.empty() ? "default" : jobs.back());
        std::vector<std::string> arguments = {"--format=gnu"};
        arguments.insert(arguments.end(), jobs.begin(), jobs.end());
        expectRun(checkCrlf(arguments), many.listing, "", 1);
    }
}

// A thread that cannot be started (a limit on the user's processes, or on
// memory): the run goes on with the threads it has, the calling thread at
// least, and its output is the same. The first thread is the break watch's,
// the others are workers. So with a check thread that cannot have a
// descriptor table of its own (close_range missing before Linux 5.9, or
// refused by a sandbox, after its companion started): it checks on the
// shared table, as every thread once did.
TEST_F(CheckRunE2e, AThreadThatCannotStartLeavesTheOutputAsItIs)
{
    const ManyFiles many = manyFiles();
    plant(many.files);
    struct ThreadCase {
        const char* what;
        std::string calls;
        std::string at;
        std::string errors;
    };
    const ThreadCase cases[] = {
        {"no break watch", "pthread_create", "1", "11"},
        {"no worker at all: the calling thread checks every file", "pthread_create", "2", "11"},
        {"one worker", "pthread_create", "3", "11"},
        {"no thread at all", "pthread_create,pthread_create", "1,2", "11,11"},
        {"the first split of a table, missing", "close_range", "1", "38"},
        {"every split, refused", "close_range,close_range,close_range", "1,2,3", "1,1,1"},
    };
    for (const ThreadCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(checkCrlf({"--format=gnu", "-j", "4"},
                        {"LD_PRELOAD=" RANDVEEG_FAULT_SHIM, "RANDVEEG_FAULT_CALL=" + c.calls,
                         "RANDVEEG_FAULT_AT=" + c.at, "RANDVEEG_FAULT_ERRNO=" + c.errors}),
                  many.listing, "", 1);
    }
}

// One file with findings on most of its lines: past its first thousand,
// they are formatted on a spare core while the check reads on, when the
// run has one. The report is the same in every format, through the engine
// and through the checker's own passes, at every -j, and when the thread
// for it cannot be started (the third: the break watch's and the worker's
// come first).
TEST_F(CheckRunE2e, OneDirtyFileGivesOneOutputAtAnyParallelism)
{
    std::string bytes;
    for (int n = 0; n < 30000; ++n) {
        switch (n % 5) {
        case 0: bytes += "plain " + std::to_string(n) + " \r\n"; break;
        case 1: bytes += "tab\t" + std::to_string(n) + "\t \r\n"; break;
        case 2: bytes += "caf\xc3\xa9 \xff\x01 \r\n"; break;
        case 3: bytes += "clean\r\n"; break;
        default: bytes += "quote \" and \\ \r\n"; break;
        }
    }
    // A text too long to quote whole, and a last line without a line end.
    bytes += std::string(20000, 'x') + "  \r\nlast \t";
    plant({{"dirty.txt", bytes}});
    for (const char* rule : {"--line-ends=crlf", "--line-ends=any"}) {
        for (const char* format : {"--format=text", "--format=gnu", "--format=github", "--format=json"}) {
            SCOPED_TRACE(std::string(rule) + " " + format);
            const auto run = [&](std::vector<std::string> arguments,
                                 const std::vector<std::string>& environment = {}) {
                for (const char* argument : {rule, format, "--final-newline", "dirty.txt"})
                    arguments.push_back(argument);
                return check(arguments, environment);
            };
            const ProgramResult alone = run({"-j", "1"});
            ASSERT_EQ(alone.status, 1);
            if (std::string(format) == "--format=text") {
                EXPECT_TRUE(alone.out.ends_with("\n1 file checked, 1 with findings, 24003 findings\n"));
            }
            for (const std::vector<std::string>& jobs : {std::vector<std::string>{"-j", "2"}, {"-j", "8"}, {}})
                expectRun(run(jobs), alone.out, "", 1);
            expectRun(run({"-j", "2"}, {"LD_PRELOAD=" RANDVEEG_FAULT_SHIM, "RANDVEEG_FAULT_CALL=pthread_create",
                                        "RANDVEEG_FAULT_AT=3", "RANDVEEG_FAULT_ERRNO=11"}),
                      alone.out, "", 1);
        }
    }
}

// A big dirty file among small ones: its report is written while it grows,
// and the small files after it, checked meanwhile, must wait their turn.
TEST_F(CheckRunE2e, ABigFileKeepsItsPlaceAmongSmallOnes)
{
    constexpr unsigned long bigLines = 200000;
    std::string bigListing;
    for (unsigned long n = 1; n <= bigLines; ++n)
        bigListing += "m-big.txt:" + std::to_string(n) + ": 1 trailing blank: line·\n";
    std::string before;
    std::string after;
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "a%02d.txt", i);
        plant({{name, "ok\r\nx \r\n"}});
        before += std::string(name) + ":2: 1 trailing blank: x·\n";
        name[0] = 'z';
        plant({{name, "y \r\n"}});
        after += std::string(name) + ":1: 1 trailing blank: y·\n";
    }
    plant({{"m-big.txt", repeated("line \r\n", bigLines)}});
    const std::string listing = before + bigListing + after + "41 files checked, 41 with findings, 200040 findings\n";
    for (const char* jobs : {"--jobs=1", "--jobs=8", "--jobs=3"}) {
        SCOPED_TRACE(jobs);
        expectRun(check({jobs}), listing, "", 1);
    }
    // Named first, before the small files.
    const ProgramResult first = check({"--jobs=8", "m-big.txt", "."});
    EXPECT_EQ(first.status, 1);
    EXPECT_TRUE(first.out.starts_with(bigListing)) << first.out.substr(0, 200);
}

}  // namespace
