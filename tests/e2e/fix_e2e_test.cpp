// randveeg-check --fix end to end: each kind of mending byte for byte, the
// files it must never write, what it keeps of a file (mode, owner, links),
// and that a file under its name is always the old one or the whole new
// one, whatever stops the run.
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/xattr.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "tests/e2e/fix_tree.h"

namespace {

class FixE2e : public FixTree {};

struct MendCase {
    const char* what;
    std::vector<std::string> options;
    std::string before;
    std::string after;
    const char* mended;  // what the report says was mended
};

// Show that each kind of fix changes exactly the bytes it must, and that a
// second run finds the mended file clean.
TEST_F(FixE2e, EachKindOfFixIsExactToTheByte)
{
    const std::string longText(100000, 'x');
    const MendCase cases[] = {
        {"blanks before CR LF", {}, "a  \r\nb\t\r\nc\r\n", "a\r\nb\r\nc\r\n", "trailing blanks removed"},
        {"blanks before lone LF", {"--line-ends=lf"}, "a \nb\t \nc\n", "a\nb\nc\n", "trailing blanks removed"},
        {"LF made CR LF", {"--line-ends=crlf"}, "a\r\nb\nc\n", "a\r\nb\r\nc\r\n", "line ends made CR LF"},
        {"CR LF made LF", {"--line-ends=lf"}, "a\r\nb\n", "a\nb\n", "line ends made LF"},
        {"lone CR made LF, its blanks too", {"--line-ends=lf"}, "a \rb\rc\n", "a\nb\nc\n",
         "trailing blanks removed, line ends made LF"},
        {"any: the kind most have", {"--line-ends=any"}, "a\r\nb\nc\n", "a\nb\nc\n", "line ends made LF"},
        {"any: CR LF on a tie", {"--line-ends=any"}, "a\nb\r\n", "a\r\nb\r\n", "line ends made CR LF"},
        {"final line end added", {"--line-ends=lf", "--final-newline"}, "a\nb", "a\nb\n", "final line end added"},
        {"a last line of blanks goes, no line end added", {"--line-ends=lf", "--final-newline"}, "a\n \t",
         "a\n", "trailing blanks removed"},
        {"the end-of-file mark stays last", {"--final-newline"}, "a \r\nb\x1A", "a\r\nb\r\n\x1A",
         "trailing blanks removed, final line end added"},
        {"every other byte kept", {}, "\xFF\x0C\x0B x \t y \r\n\x80 \r\n", "\xFF\x0C\x0B x \t y\r\n\x80\r\n",
         "trailing blanks removed"},
        {"a long line", {"--line-ends=crlf"}, longText + " \r\n" + longText + "\n", longText + "\r\n" + longText + "\r\n",
         "trailing blanks removed, line ends made CR LF"},
    };
    for (const MendCase& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        plant({{"f.txt", c.before}});
        std::vector<std::string> arguments = {"--fix", "--format=json", "-q"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        arguments.push_back("f.txt");
        const ProgramResult r = check(arguments);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find(std::string("\"message\":\"mended: ") + c.mended + "\"}\n"), std::string::npos)
            << r.out;
        EXPECT_TRUE(readFile(path("f.txt")) == c.after) << "mended into something else";
        arguments[0] = "--format=gnu";
        arguments[1] = "-q";
        expectRun(check(arguments), "", "", 0);
        EXPECT_EQ(namesInTree(), std::vector<std::string>{"f.txt"});
    }
}

// Show what each format says of a mending, and that the summary counts it.
TEST_F(FixE2e, EveryFormatSaysWhatWasMended)
{
    const std::string dirty = "a \nb\r\n";
    struct Row {
        const char* format;
        std::string out;
    } rows[] = {
        {"gnu",
         "f.txt:1:2: 1 trailing blank\nf.txt:1:3: LF line end, CR LF expected (1 CR LF, 1 LF, 0 CR in the file)\n"
         "f.txt: mended: trailing blanks removed, line ends made CR LF\n"
         "1 file checked, 1 with findings, 2 findings, 1 mended\n"},
        {"github",
         "::error file=f.txt,line=1,col=2,endColumn=3::1 trailing blank\n"
         "::error file=f.txt,line=1,col=3,endColumn=4::LF line end, CR LF expected (1 CR LF, 1 LF, 0 CR in the file)\n"
         "::notice file=f.txt::mended: trailing blanks removed, line ends made CR LF\n"
         "1 file checked, 1 with findings, 2 findings, 1 mended\n"},
        {"json",
         jsonSchemaRecord +
         "{\"file\":\"f.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"column\":2,\"end_column\":3,"
         "\"blanks\":1,\"text\":\"a \",\"message\":\"1 trailing blank\"}\n"
         "{\"file\":\"f.txt\",\"kind\":\"line-ends\",\"line\":1,\"column\":3,\"end_column\":4,\"found\":\"LF\",\"expected\":\"CR LF\","
         "\"message\":\"LF line end, CR LF expected (1 CR LF, 1 LF, 0 CR in the file)\"}\n"
         "{\"file\":\"f.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":1,\"cr\":0,"
         "\"findings\":2,\"blanks\":1}\n"
         "{\"file\":\"f.txt\",\"kind\":\"mended\",\"fixes\":[\"trailing-blanks\",\"line-ends\"],"
         "\"line_ends\":\"CR LF\",\"message\":\"mended: trailing blanks removed, line ends made CR LF\"}\n"
         "{\"kind\":\"summary\",\"files\":1,\"with_findings\":1,\"findings\":2,\"errors\":0,\"skipped\":0,"
         "\"mended\":1,\"not_mended\":0}\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.format);
        plant({{"f.txt", dirty}, {"clean.txt", "ok\r\n"}});
        expectRun(check({"--fix", std::string("--format=") + row.format, "f.txt"}), row.out, "", 1);
        EXPECT_EQ(readFile(path("f.txt")), "a\r\nb\r\n");
    }
    // Nothing to mend: nothing written, status 0.
    ageFile(path("clean.txt"));
    const FileState clean = stateOf(path("clean.txt"));
    expectRun(check({"--fix", "clean.txt"}), "1 file checked, 0 with findings, 0 findings\n", "", 0);
    EXPECT_EQ(stateOf(path("clean.txt")), clean);
    // randveeg's own format never changes a file.
    const ProgramResult refused = check({"--fix", "--format=randveeg", "f.txt"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("cannot be combined with --fix"), std::string::npos) << refused.err;
}

// Show that a binary file, a file that is not regular and a file that could
// not be read are never written.
TEST_F(FixE2e, FilesThatCannotBeMendedAreNeverWritten)
{
    plant({{"binary.dat", std::string("a \r\n\0b \n", 8)}, {"secret.txt", "x \r\n"}});
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    ageFile(path("binary.dat"));
    ageFile(path("secret.txt"));
    const FileState binary = stateOf(path("binary.dat"));
    const FileState secret = stateOf(path("secret.txt"));
    expectRun(check({"--fix", "binary.dat", "fifo"}), "0 files checked, 0 with findings, 0 findings, 1 not checked, 1 skipped as binary\n",
              "randveeg-check: fifo: not a regular file\n", 2);
    EXPECT_EQ(stateOf(path("binary.dat")), binary);

    ASSERT_EQ(chmod(tree.c_str(), 0777), 0);
    ASSERT_EQ(chmod(path("secret.txt").c_str(), 0), 0);
    ProgramOptions options = checkOptions();
    options.asNobody = true;
    const ProgramResult r = runProgram({"--fix", "secret.txt"}, options);
    if (!r.setupFailure.empty()) GTEST_SKIP() << "cannot run as uid 65534 here: " << r.setupFailure;
    expectRun(r, "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
              "randveeg-check: secret.txt: cannot open: Permission denied\n", 2);
    EXPECT_EQ(stateOf(path("secret.txt")), secret);
    EXPECT_EQ(namesInTree(), (std::vector<std::string>{"binary.dat", "fifo", "secret.txt"}));
}

// Show that the mended file keeps its mode, owner and group.
TEST_F(FixE2e, ModeOwnerAndGroupAreKept)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    plant({{"f.txt", "x \r\n"}});
    ASSERT_EQ(chown(path("f.txt").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path("f.txt").c_str(), 02751), 0);
    struct stat before = {};
    ASSERT_EQ(stat(path("f.txt").c_str(), &before), 0);
    expectRun(check({"--fix", "-q", "--format=gnu", "f.txt"}),
              "f.txt:1:2: 1 trailing blank\nf.txt: mended: trailing blanks removed\n", "", 1);
    struct stat after = {};
    ASSERT_EQ(stat(path("f.txt").c_str(), &after), 0);
    EXPECT_EQ(readFile(path("f.txt")), "x\r\n");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(after.st_gid, 65534u);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
}

// Show the links as the manual tells: a symbolic link is left alone and
// so is its target, which is mended when named itself; a file with a
// second hard link is left alone.
TEST_F(FixE2e, LinksAreKept)
{
    plant({{"dir/target.txt", "x \r\n"}, {"linked.txt", "y \r\n"}});
    ASSERT_EQ(symlink("dir/target.txt", path("symbolic").c_str()), 0);
    ASSERT_EQ(link(path("linked.txt").c_str(), path("second").c_str()), 0);
    expectRun(check({"--fix", "-q", "--format=gnu", "symbolic", "linked.txt"}),
              "symbolic:1:2: 1 trailing blank\nsymbolic: not mended: a symbolic link\n"
              "linked.txt:1:2: 1 trailing blank\n"
              "linked.txt: not mended: it has more than one hard link, which a rename would part\n",
              "", 1);
    struct stat status = {};
    ASSERT_EQ(lstat(path("symbolic").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(readFile(path("dir/target.txt")), "x \r\n");
    EXPECT_EQ(readFile(path("linked.txt")), "y \r\n");
    ASSERT_EQ(stat(path("second").c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 2u);
    expectRun(check({"--fix", "-q", "--format=gnu", "dir/target.txt"}),
              "dir/target.txt:1:2: 1 trailing blank\ndir/target.txt: mended: trailing blanks removed\n", "", 1);
    EXPECT_EQ(readFile(path("dir/target.txt")), "x\r\n");
    EXPECT_EQ(namesInTree(), (std::vector<std::string>{"dir", "linked.txt", "second", "symbolic"}));
}

// Show that a file written by someone else after the run read it, and
// before the rename, is left as they wrote it.
TEST_F(FixE2e, AFileChangedBeforeTheRenameIsLeftAlone)
{
    plant({{"f.txt", "x \r\n"}});
    RunningProgram running = start({"--fix", "-q", "--format=gnu", "f.txt"}, shimmed({"RANDVEEG_STOP_AT=fsync,1"}));
    ASSERT_TRUE(waitUntilStopped(running.pid, 10));
    write("f.txt", "someone else's \r\n");
    kill(running.pid, SIGCONT);
    const ProgramResult r = finishProgram(&running);
    expectRun(r, "f.txt:1:2: 1 trailing blank\nf.txt: not mended: the file changed after it was read\n", "", 1);
    EXPECT_EQ(readFile(path("f.txt")), "someone else's \r\n");
    EXPECT_EQ(namesInTree(), std::vector<std::string>{"f.txt"});
}

// Show that a run started without a standard output gives no file it
// opens that number: the copy that --fix writes would then take in the
// reports that any thread writes to standard output meanwhile. The number
// is held by a descriptor that takes nothing, and the report's write fails
// as on a closed one.
TEST_F(FixE2e, TheCopyNeverTakesTheNumberOfAClosedStandardOutput)
{
    plant({{"f.txt", "x \r\n"}});
    ProgramOptions options = shimmed({"RANDVEEG_STOP_AT=fsync,1"});
    options.stdoutFd = stdoutClosed;
    RunningProgram running = start({"--fix", "-q", "--format=gnu", "f.txt"}, options);
    ASSERT_TRUE(waitUntilStopped(running.pid, 10));
    // Stopped at the copy's fsync: the copy is open.
    char target[4096];
    const std::string one = "/proc/" + std::to_string(running.pid) + "/fd/1";
    const ssize_t length = readlink(one.c_str(), target, sizeof target);
    kill(running.pid, SIGCONT);
    const ProgramResult r = finishProgram(&running);
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(target, static_cast<std::size_t>(length)), "/dev/null");
    expectRun(r, "", "randveeg-check: write error: Bad file descriptor\n", 2);
    EXPECT_EQ(readFile(path("f.txt")), "x\r\n");
}

// Show that a break while the new file is written removes it again and
// leaves the old file.
TEST_F(FixE2e, ABreakLeavesNoNewFileBehind)
{
    plant({{"f.txt", "x \r\n"}});
    RunningProgram running = start({"--fix", "-q", "--format=gnu", "f.txt"}, shimmed({"RANDVEEG_STOP_AT=fsync,1"}));
    ASSERT_TRUE(waitUntilStopped(running.pid, 10));
    kill(running.pid, SIGINT);
    kill(running.pid, SIGCONT);
    const ProgramResult r = finishProgram(&running);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(readFile(path("f.txt")), "x \r\n");
    EXPECT_EQ(namesInTree(), std::vector<std::string>{"f.txt"});
}

// Show that a kill at any write, fsync, link or rename of a run leaves under the
// name the old file or the whole new one, and that both are seen.
TEST_F(FixE2e, AKillAtAnyCallLeavesTheOldOrTheNewFile)
{
    const std::string before = repeated("a line with blanks \n", 3000);
    const std::string after = repeated("a line with blanks\r\n", 3000);
    const std::string counts = path("counts");
    plant({{"f.txt", before}});
    const ProgramResult clean =
        runProgram({"--fix", "-q", "--format=json", "--line-ends=crlf", "f.txt"},
                   shimmed({"RANDVEEG_FAULT_COUNTS=" + counts}));
    EXPECT_EQ(clean.status, 1);
    ASSERT_EQ(readFile(path("f.txt")), after) << "the run without a kill mends the file";
    std::map<std::string, unsigned long> made;
    std::ifstream countLines(counts);
    std::string call;
    unsigned long count = 0;
    while (countLines >> call >> count) made[call] = count;
    ASSERT_GE(made["fsync"], 2u);
    ASSERT_EQ(made["renameat2"], 1u);
    unsigned olds = 0;
    unsigned news = 0;
    for (const char* kind : {"write", "fsync", "linkat", "renameat2", "unlinkat"}) {
        for (unsigned long at = 1; at <= made[kind]; ++at) {
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(at));
            clear();
            plant({{"f.txt", before}});
            const ProgramResult r = runProgram({"--fix", "-q", "--format=json", "--line-ends=crlf", "f.txt"},
                                               shimmed({"RANDVEEG_KILL_AT=" + std::string(kind) + "," +
                                                        std::to_string(at)}));
            EXPECT_EQ(r.signal, SIGKILL);
            const std::string now = readFile(path("f.txt"));
            EXPECT_TRUE(now == before || now == after) << "a part of a file, " << now.size() << " bytes";
            if (now == before) ++olds;
            if (now == after) ++news;
        }
    }
    EXPECT_GT(olds, 0u);
    EXPECT_GT(news, 0u);
}

// Show that a failure of any call of the fix, at any occurrence, leaves
// the old file or the whole new one, its copy gone, and a run that ends by
// itself: mended (a call that only tunes), or status 2 with the reason.
TEST_F(FixE2e, AFailureOfAnyCallOfTheFixLeavesTheOldOrTheNewFile)
{
    // Two blocks of copy, and one finding: its report is written after them.
    const std::string before = repeated("a clean line\r\n", 12000) + "x \r\n";
    const std::string after = repeated("a clean line\r\n", 12000) + "x\r\n";
    const std::string trace = path("trace");
    plant({{"f.txt", before}});
    // An extended attribute, so that the calls that copy them are made.
    const bool attributes = setxattr(path("f.txt").c_str(), "user.kept", "1", 1, 0) == 0;
    const ProgramResult clean =
        runProgram({"--fix", "-q", "--format=gnu", "f.txt"}, shimmed({"RANDVEEG_FAULT_TRACE=" + trace}));
    ASSERT_EQ(clean.status, 1) << clean.err;
    ASSERT_EQ(readFile(path("f.txt")), after);
    // The calls the check of a named file never makes: their occurrences
    // are the fix's in every run, whatever the threads' order. (Its reads
    // and writes are the check's kinds too; the kill at every write above
    // walks those.)
    const std::vector<std::string> fixCalls = {"openat", "tmpfile", "fstatat", "lseek", "ioctl", "fchown",
                                               "flistxattr", "fgetxattr", "fsetxattr", "fchmod", "fsync",
                                               "linkat", "renameat", "renameat2", "unlinkat"};
    std::map<std::string, unsigned long> occurrences;
    std::vector<std::pair<std::string, unsigned long>> faults;
    std::ifstream traced(trace);
    std::string call;
    long result = 0;
    while (traced >> call >> result) {
        const unsigned long at = ++occurrences[call];
        if (std::find(fixCalls.begin(), fixCalls.end(), call) != fixCalls.end()) faults.emplace_back(call, at);
    }
    for (const char* made : {"tmpfile", "linkat", "renameat2", "unlinkat", "fchmod", "fchown", "fsync"})
        EXPECT_GT(occurrences[made], 0u) << made << " was not seen: the shim does not reach it";
    if (attributes) {
        EXPECT_GT(occurrences["fsetxattr"], 0u);
    }
    unsigned failed = 0;
    for (const auto& [kind, at] : faults) {
        SCOPED_TRACE(kind + " #" + std::to_string(at) + " fails with EIO");
        clear();
        plant({{"f.txt", before}});
        if (attributes) setxattr(path("f.txt").c_str(), "user.kept", "1", 1, 0);
        const ProgramResult r =
            runProgram({"--fix", "-q", "--format=gnu", "f.txt"},
                       shimmed({"RANDVEEG_FAULT_CALL=" + kind, "RANDVEEG_FAULT_AT=" + std::to_string(at),
                                "RANDVEEG_FAULT_ERRNO=5"}));
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.signal, 0);
        EXPECT_TRUE(r.status == 1 || r.status == 2) << r.status << ": " << r.err;
        const std::string now = readFile(path("f.txt"));
        EXPECT_TRUE(now == before || now == after) << "a part of a file, " << now.size() << " bytes";
        // Status 2: the fix says why, or the report's own write failed.
        if (r.status == 2 && !r.err.starts_with("randveeg-check: write error: ")) {
            ++failed;
            EXPECT_TRUE(r.err.starts_with("randveeg-check: f.txt: not mended: ")) << r.err;
        }
        if (kind == "fsetxattr") {
            EXPECT_EQ(r.err, "randveeg-check: f.txt: not mended: its extended attribute user.kept cannot be kept: "
                             "Input/output error\n");
        }
        EXPECT_EQ(namesInTree(), std::vector<std::string>{"f.txt"}) << "a copy was left";
    }
    EXPECT_GT(failed, 5u) << "hardly a failure reached the fix";
}

}  // namespace
