// randveeg-check run as a user runs it, stdout, stderr and exit status
// compared byte for byte: the names it is given: walked in order, named, missing, linked, standard
// input and lists of names.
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

// Pins which files the program takes from the names it is given, in what order, and how it reports
// a name it cannot use. Plain trees go through tables for runCases; FIFOs, file modes, symbolic
// links and standard input are set up by hand, after plant and before the run, and compared with
// expectRun. A tree is cleared before the next one is planted in the same test, since a walk would
// count leftovers. Status 2, for something not checked, outranks 1 for findings, but the remaining
// names are still processed and counted.
class CheckNamesE2e : public CheckCases {};

TEST_F(CheckNamesE2e, NamesAreWalkedSortedAndTakenInTheGivenOrder)
{
    // The names differ just where sort orders disagree: capitals, the underscore, and "-", "." and
    // "/" after a shared prefix. Each file has one blank, so each shows up in the output.
    const std::vector<TreeFile> tree = {
        {"d/Z", "x \r\n"},      {"d/a/x", "x \r\n"},   {"d/b", "x \r\n"},      {"d/b.d/y", "x \r\n"},
        {"d/B/w", "x \r\n"},    {"d/a.txt", "x \r\n"}, {"d/_", "x \r\n"},      {"d/b-", "x \r\n"},
    };
    // Entries are compared by their own name within a directory, not by full path: "a" sorts
    // before "a.txt", so d/a/x comes first, although "." is below "/" in ASCII and whole paths
    // would sort the other way. Likewise b, b-, b.d, as "-" is 2D and "." is 2E. Given PATHs are
    // not sorted: d/b stays ahead of d/a. After -- even --quiet is a file name, hence the 2 not
    // checked.
    runCases({
        {"bytewise within each directory, depth first, files and directories interleaved",
         tree,
         {"--format=gnu"},
         "d/B/w:1:2: 1 trailing blank\n"
         "d/Z:1:2: 1 trailing blank\n"
         "d/_:1:2: 1 trailing blank\n"
         "d/a/x:1:2: 1 trailing blank\n"
         "d/a.txt:1:2: 1 trailing blank\n"
         "d/b:1:2: 1 trailing blank\n"
         "d/b-:1:2: 1 trailing blank\n"
         "d/b.d/y:1:2: 1 trailing blank\n"
         "8 files checked, 8 with findings, 8 findings\n",
         "",
         1},
        {"several PATHs in the order given, each directory walked where it stands",
         tree,
         {"--format=gnu", "d/b", "d/a", "d/B"},
         "d/b:1:2: 1 trailing blank\n"
         "d/a/x:1:2: 1 trailing blank\n"
         "d/B/w:1:2: 1 trailing blank\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"a PATH . names the files under it so",
         {{"a.txt", "x \r\n"}, {"s/b.txt", "y \r\n"}},
         {"--format=gnu", "."},
         "./a.txt:1:2: 1 trailing blank\n"
         "./s/b.txt:1:2: 1 trailing blank\n"
         "2 files checked, 2 with findings, 2 findings\n",
         "",
         1},
        {"names are literal: no wildcards, options end at --, ./- is the file -",
         {{"-", "x \r\n"}, {"a.txt", "y \r\n"}},
         {"--", "./-", "*.txt", "--quiet"},
         "./-:1: 1 trailing blank: x·\n"
         "1 file checked, 1 with findings, 1 finding, 2 not checked\n",
         "randveeg-check: *.txt: cannot open: No such file or directory\n"
         "randveeg-check: --quiet: cannot open: No such file or directory\n",
         2},
        {"entries named .git are passed over outside a work tree too",
         {{"v/.git/config", "y \r\n"}, {"v/a", "ok\r\n"}},
         {},
         "1 file checked, 0 with findings, 0 findings\n",
         "",
         0},
    });
}

TEST_F(CheckNamesE2e, FilesThatCannotBeChecked)
{
    runCases({
        {"a PATH that does not exist, beside a file with findings: 2 wins over 1",
         {{"ok.txt", "x \r\n"}},
         {"missing.txt", "ok.txt"},
         "ok.txt:1: 1 trailing blank: x·\n"
         "1 file checked, 1 with findings, 1 finding, 1 not checked\n",
         "randveeg-check: missing.txt: cannot open: No such file or directory\n",
         2},
    });

    // A FIFO is passed over in a walk, and named it is no regular file.
    clear();
    // With ok.txt clean, status 2 in the second run can come only from the FIFO.
    plant({{"ok.txt", "ok\r\n"}});
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    // The walk leaves the FIFO out of the counts and of stderr. A plain open for reading would
    // wait for a writer, so a regression here may hang instead of failing.
    expectRun(check({}), "1 file checked, 0 with findings, 0 findings\n", "", 0);
    expectRun(check({"fifo", "ok.txt"}), "1 file checked, 0 with findings, 0 findings, 1 not checked\n",
              "randveeg-check: fifo: not a regular file\n", 2);

    // Root reads anything: the run is the unprivileged user's.
    clear();
    plant({{"secret.txt", "x \r\n"}, {"ok.txt", "ok\r\n"}, {"locked/f.txt", "y \r\n"}});
    // The other user must be able to list and enter the top directory, or the run would fail there
    // and not at the two entries under test.
    ASSERT_EQ(chmod(tree.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path("secret.txt").c_str(), 0), 0);
    // Done after planting, because f.txt could no longer be created inside by an ordinary user.
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    ProgramOptions options = checkOptions();
    options.asNobody = true;
    const ProgramResult r = runProgram({}, options);
    // Switching user can be impossible where the tests run, which says nothing about the program,
    // so the test is skipped, not failed.
    if (!r.setupFailure.empty())
        GTEST_SKIP() << "cannot run the binary as uid 65534 here (" << r.setupFailure
                     << "): its path must be searchable by that user";
    // The locked directory counts as one not checked; f.txt inside it is unknown and adds nothing.
    // With secret.txt that makes 2, reported in walk order.
    expectRun(r, "1 file checked, 0 with findings, 0 findings, 2 not checked\n",
              "randveeg-check: locked: cannot list directory: Permission denied\n"
              "randveeg-check: secret.txt: cannot open: Permission denied\n",
              2);
    // Gives the directory its permissions back so that its content can be removed again.
    ASSERT_EQ(chmod(path("locked").c_str(), 0755), 0);
}

TEST_F(CheckNamesE2e, SymbolicLinksAreFollowedOnlyWhenNamed)
{
    plant({{"real/a.txt", "x \r\n"}, {"top.txt", "ok\r\n"}});
    // A relative target is resolved from the directory of the link, so both links point into the
    // same tree.
    ASSERT_EQ(symlink("real/a.txt", path("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("real", path("linkdir").c_str()), 0);
    // The 2 files are real/a.txt and top.txt; following the links would have given 4.
    expectRun(check({"--format=gnu"}), "real/a.txt:1:2: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n",
              "", 1);
    // Findings carry the name as given, not the target's, and one file reached by two names is
    // checked twice.
    expectRun(check({"--format=gnu", "link.txt", "linkdir"}),
              "link.txt:1:2: 1 trailing blank\nlinkdir/a.txt:1:2: 1 trailing blank\n"
              "2 files checked, 2 with findings, 2 findings\n",
              "", 1);
}


// Show that - is standard input, named as grep names it, checked by the
// rules of --stdin-path where it is given.
TEST_F(CheckNamesE2e, StandardInputWithTheRulesOfAPath)
{
    // The section matches *.md only, so its rules reach standard input just when --stdin-path
    // supplies such a name.
    plant({{".editorconfig", "[*.md]\nend_of_line = lf\ntrim_trailing_whitespace = false\n"
                             "insert_final_newline = true\n"}});
    struct StdinCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string input;
        std::string out;
        int status;
    };
    const StdinCase cases[] = {
        {"the default rules", {"-"}, "a \r\n", "(standard input):1: 1 trailing blank: a·\n"
         "1 file checked, 1 with findings, 1 finding\n", 1},
        {"the rules of a path that need not exist",
         {"--stdin-path=notes/new.md", "-"},
         "a  \nb",
         "(standard input):2: no line end at the end of the file\n"
         "1 file checked, 1 with findings, 1 finding\n",
         1},
        {"in every format: json", {"--format=json", "--quiet", "-"}, "ok\r\n",
         jsonSchemaRecord + "{\"file\":\"(standard input)\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":0,\"blanks\":0}\n", 0},
        {"a binary input is skipped", {"-"}, "a\0b"s, "0 files checked, 0 with findings, 0 findings, 1 skipped as binary\n",
         0},
    };
    for (const StdinCase& c : cases) {
        // Names the row in a failure message, as the loop shares one set of checks.
        SCOPED_TRACE(c.what);
        ProgramOptions options = checkOptions();
        // A pipe is read once, so each row gets its own.
        options.stdinFd = pipeHolding(c.input);
        const ProgramResult r = runProgram(c.arguments, options);
        close(options.stdinFd);
        expectRun(r, c.out, "", c.status);
    }
}

TEST_F(CheckNamesE2e, NamesFromFiles0From)
{
    // The files end up in the list as a file, a binary and a directory, to show that a listed
    // directory is walked at its place.
    plant({{"d/b", "x \r\n"}, {"d/a.txt", "y \r\n"}, {"nul.bin", nulBytes}, {"d/c/e.txt", "z \r\n"}});
    // An empty name among them; the last name needs no NUL after it.
    const std::string names = "d/b\0\0nul.bin\0d/c\0d/a.txt"s;
    // Of the five entries, the empty one is not checked and nul.bin is skipped; d/c stands for one
    // file, which leaves 3 checked.
    const std::string out =
        "d/b:1:2: 1 trailing blank\n"
        "d/c/e.txt:1:2: 1 trailing blank\n"
        "d/a.txt:1:2: 1 trailing blank\n"
        "3 files checked, 3 with findings, 3 findings, 1 not checked, 1 skipped as binary\n";
    write("names", names);
    // The message gives the position in the list, not a line: the empty name is entry 2. The list
    // file lies in the tree but is not checked, as no walk of the top directory takes place.
    expectRun(check({"--format=gnu", "--files0-from=names"}), out,
              "randveeg-check: names:2: invalid zero-length file name\n", 2);

    ProgramOptions options = checkOptions();
    options.stdinFd = pipeHolding(names);
    // The same list must give the same stdout; only the label of the list changes, to "-".
    const ProgramResult fromStdin = runProgram({"--format=gnu", "--files0-from=-"}, options);
    close(options.stdinFd);
    expectRun(fromStdin, out, "randveeg-check: -:2: invalid zero-length file name\n", 2);

    // As --format=json tells it, among the findings.
    expectRun(check({"--format=json", "--files0-from=names", "--quiet"}),
              jsonSchemaRecord +
              "{\"file\":\"d/b\",\"kind\":\"trailing-blanks\",\"line\":1,\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"x \","
              "\"message\":\"1 trailing blank\"}\n"
              "{\"file\":\"d/b\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
              "\"findings\":1,\"blanks\":1}\n"
              "{\"file\":\"names:2\",\"kind\":\"error\",\"message\":\"invalid zero-length file name\"}\n"
              "{\"file\":\"names:2\",\"kind\":\"file\",\"status\":\"error\",\"crlf\":0,\"lf\":0,\"cr\":0,"
              "\"findings\":0,\"blanks\":0}\n"
              "{\"file\":\"nul.bin\",\"kind\":\"file\",\"status\":\"skipped\",\"why\":\"nul-byte\"}\n"
              "{\"file\":\"d/c/e.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"z \","
              "\"message\":\"1 trailing blank\"}\n"
              "{\"file\":\"d/c/e.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
              "\"findings\":1,\"blanks\":1}\n"
              "{\"file\":\"d/a.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"column\":2,\"end_column\":3,\"blanks\":1,\"text\":\"y \","
              "\"message\":\"1 trailing blank\"}\n"
              "{\"file\":\"d/a.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
              "\"findings\":1,\"blanks\":1}\n",
              "", 2);

    // A list that cannot be read is an error of its own.
    const ProgramResult unreadable = check({"--files0-from=no-such-list"});
    // Checked field by field, leaving stdout open; signal 0 means the program exited by itself.
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.signal, 0);
    EXPECT_EQ(unreadable.err, "randveeg-check: no-such-list: cannot read names: No such file or directory\n");
}

}  // namespace
