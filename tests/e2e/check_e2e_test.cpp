// randveeg-check run as a user runs it: on fixture trees, with the command
// lines people type, its standard output, standard error and exit status
// compared byte for byte.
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

// One run over a fixture tree and everything it must print.
struct TreeCase {
    // Goes into SCOPED_TRACE, so a failed comparison in a table of many rows names the row it came
    // from.
    const char* what;
    std::vector<TreeFile> files;
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
    // The exit status that the rows expect: 0 when nothing was found, 1 when there are findings, 2
    // when something could not be checked, whether or not there are findings as well.
    int status;
    // The last member, and defaulted, so that a row with no wish about the environment can end at
    // its status. What a row gives here is handed to check() as its second argument, as the rows
    // with LANG=C do to leave the UTF-8 locale.
    std::vector<std::string> environment = {};
};

// The fixture of the table-driven tests. A TreeCase row is a whole scenario: runCases brings the
// tree to the row's state, runs the checker once and compares both outputs and the status in one
// expectRun. Tests that need links, FIFOs, a repository or several runs over one tree call plant()
// and check() themselves.
class CheckE2e : public CheckTree {
protected:
    // Empties the tree before it plants a row, because a row without a PATH walks the whole tree:
    // a file left by the row before would be checked too and change the counts in the summary.
    // Nothing is emptied after the last row, so its files are still there when this returns.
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
const std::string fewLineEnds = std::string(10240, 'x') + "\r\n";
// Line feeds and a NUL: neither CR LF text nor any kind of text.
const std::string nulBytes = "ab\0cd\nef\n"s;

// A pipe that holds the given bytes and then ends: the test's read end.
int pipeHolding(const std::string& bytes)
{
    // The bytes are written before anything reads the other end, so they must fit in the pipe's
    // buffer, or the write blocks for ever. The inputs used here are a few dozen bytes at most.
    // The caller owns the descriptor it gets and closes it after the run.
    int ends[2];
    // A failure aborts the test program: the fatal ASSERT_ macros return without a value, so they
    // cannot be used in a function that returns an int.
    if (pipe2(ends, O_CLOEXEC) != 0) std::abort();
    if (::write(ends[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    // The reader sees the end of its input only when no write end is open any more. With this one
    // left open, a program reading the pipe to its end would wait until its time limit.
    close(ends[1]);
    return ends[0];
}

TEST_F(CheckE2e, LineEndsUnderEachRule)
{
    runCases({
        {"clean CR LF files, in a subdirectory too",
         {{"a.txt", "one\r\ntwo\r\n"}, {"b.txt", "\r\n\r\n"}, {"sub/c.txt", "x\r\n"}},
         {},
         "3 files checked, 0 with findings, 0 findings\n",
         "",
         0},
        {"the first lone LF is reported at its line, once, and the file's blanks are listed too",
         {{"m.txt", "a \r\nb\r\nc\nd \r\ne\n"}},
         {},
         "m.txt:1: 1 trailing blank: a·\n"
         "m.txt:3: LF line end, CR LF expected (3 CR LF, 2 LF, 0 CR in the file)\n"
         "m.txt:4: 1 trailing blank: d·\n"
         "1 file checked, 1 with findings, 3 findings\n",
         "",
         1},
        {"a lone CR is a wrong line end but ends no line: the lines after it keep their numbers",
         {{"r.txt", "a\r\nb\rc \r\nd\re \r\n"}},
         {},
         "r.txt:2: CR line end, CR LF expected (3 CR LF, 0 LF, 2 CR in the file)\n"
         "r.txt:2: 1 trailing blank: b\\rc·\n"
         "r.txt:3: 1 trailing blank: d\\re·\n"
         "1 file checked, 1 with findings, 3 findings\n",
         "",
         1},
        {"an LF file under the default rule",
         {{"u.txt", "one\ntwo \n"}},
         {},
         "u.txt:1: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "u.txt:2: 1 trailing blank: two·\n"
         "1 file checked, 1 with findings, 2 findings\n",
         "",
         1},
        {"--line-ends=lf: an LF file has its blanks only; CR LF and a lone CR are wrong",
         {{"u.txt", "one\ntwo \n"}, {"v.txt", "a\nb\rc\n"}, {"w.txt", "one\r\ntwo\r\n"}},
         {"--line-ends=lf"},
         "u.txt:2: 1 trailing blank: two·\n"
         "v.txt:2: CR line end, LF expected (0 CR LF, 2 LF, 1 CR in the file)\n"
         "w.txt:1: CR LF line end, LF expected (2 CR LF, 0 LF, 0 CR in the file)\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"--line-ends=any: one kind throughout is clean, the file's first line end sets the kind",
         {{"crlf.txt", "x\r\ny\r\n"}, {"lf.txt", "one\ntwo \n"}, {"v.txt", "a\nb\r\nc\n"}},
         {"--line-ends=any"},
         "lf.txt:2: 1 trailing blank: two·\n"
         "v.txt:2: CR LF line end, LF expected (1 CR LF, 2 LF, 0 CR in the file)\n"
         "3 files checked, 2 with findings, 2 findings\n",
         "",
         1},
    });
}

// A finding is one line, however many blanks end it: the third line of dirty.txt holds two and is
// still one finding, so the file has 4. Blanks inside or at the start of a line do not count, and
// a TAB there is shown as \t, while a trailing one gets the arrow.
TEST_F(CheckE2e, TrailingBlanksAreListedWithTheirLines)
{
    // For the last line without a line end only its blanks are reported, as the default rule asks
    // for no final line end. In eofblank.txt the blank before the closing Ctrl+Z counts as
    // trailing and the Ctrl+Z is not part of the shown text; in inner.txt the byte is text and is
    // shown escaped.
    runCases({
        {"SPACE, TAB, a line of blanks only, a last line without a line end",
         {{"dirty.txt", "a \r\nb\t\r\n  \r\nmid dle\r\n\tlast \t"}},
         {},
         "dirty.txt:1: 1 trailing blank: a·\n"
         "dirty.txt:2: 1 trailing blank: b→\n"
         "dirty.txt:3: 2 trailing blanks: ··\n"
         "dirty.txt:5: 2 trailing blanks: \\tlast·→\n"
         "1 file checked, 1 with findings, 4 findings\n",
         "",
         1},
        {"outside a UTF-8 locale the blanks are shown as - and >",
         {{"dirty.txt", "a \r\nb\t\r\n"}},
         {},
         "dirty.txt:1: 1 trailing blank: a-\n"
         "dirty.txt:2: 1 trailing blank: b>\n"
         "1 file checked, 1 with findings, 2 findings\n",
         "",
         1,
         {"LANG=C"}},
        {"an empty file is clean; a final Ctrl+Z ends the file, an earlier one is text",
         {{"empty.txt", ""}, {"eof.txt", "ok\r\n\x1a"}, {"eofblank.txt", "ok\r\nlast \x1a"},
          {"inner.txt", "a\x1a \r\n"}},
         {},
         "eofblank.txt:2: 1 trailing blank: last·\n"
         "inner.txt:1: 1 trailing blank: a\\x1a·\n"
         "4 files checked, 2 with findings, 2 findings\n",
         "",
         1},
        {"a NUL makes a file binary, as for git: skipped, whatever its lines",
         {{"nul.txt", "a\0b \r\nc \r\n"s}},
         {},
         "0 files checked, 0 with findings, 0 findings, 1 skipped as binary\n",
         "",
         0},
    });
}

// Long lines are cut in the report, but the cut must touch neither the count of their blanks nor
// the numbers of the lines after them. Each row therefore puts findings on or after a line that is
// near or over the limit of 16,384 shown bytes.
TEST_F(CheckE2e, LongLinesKeepTheirRealLineNumbers)
{
    // Enough short lines that the long ones do not make the file look like
    // anything but text.
    const std::string padding = repeated("z\r\n", 400);
    const std::string longFile = "first\r\n" + std::string(39998, 'y') +
                                 "  \r\nthree\r\nfour\r\nfive \t\r\n" + padding + "lf\nend\r\n";
    // A cut text ends in "..." and shows no blanks, as they lie beyond the cut, though their
    // number is still given. The limit includes the blanks: in edge.txt 16,383 letters and one
    // blank make exactly 16,384 bytes, so that line is shown whole with its mark.
    runCases({
        {"a 40,000-character line: lines 2, 5 and the LF at 406, the text cut at 16,384 bytes",
         {{"long.txt", longFile}},
         {},
         "long.txt:2: 2 trailing blanks: " + std::string(16384, 'y') + "...\n" +
             "long.txt:5: 2 trailing blanks: five·→\n"
             "long.txt:406: LF line end, CR LF expected (406 CR LF, 1 LF, 0 CR in the file)\n"
             "1 file checked, 1 with findings, 3 findings\n",
         "",
         1},
        {"the same in the gnu format",
         {{"long.txt", longFile}},
         {"--format=gnu"},
         "long.txt:2: 2 trailing blanks\n"
         "long.txt:5: 2 trailing blanks\n"
         "long.txt:406: LF line end, CR LF expected (406 CR LF, 1 LF, 0 CR in the file)\n"
         "1 file checked, 1 with findings, 3 findings\n",
         "",
         1},
        {"three long lines in a row, then a short one",
         {{"multi.txt", repeated(std::string(20000, 'm') + " \r\n", 3) + "x \r\n" + padding}},
         {},
         "multi.txt:1: 1 trailing blank: " + std::string(16384, 'm') + "...\n" +
             "multi.txt:2: 1 trailing blank: " + std::string(16384, 'm') + "...\n" +
             "multi.txt:3: 1 trailing blank: " + std::string(16384, 'm') + "...\n" +
             "multi.txt:4: 1 trailing blank: x·\n"
             "1 file checked, 1 with findings, 4 findings\n",
         "",
         1},
        {"a line of exactly 16,384 bytes is shown whole",
         {{"edge.txt", std::string(16383, 'e') + " \r\n" + padding}},
         {},
         "edge.txt:1: 1 trailing blank: " + std::string(16383, 'e') + "·\n" +
             "1 file checked, 1 with findings, 1 finding\n",
         "",
         1},
    });
}

// Show that a file is text unless it holds a NUL, as git tells them
// apart: a file of two long lines is checked (randveeg would call it not
// text), and a binary file is skipped and counted by every route a name
// comes by.
TEST_F(CheckE2e, TextAsGitSeesItAndBinariesSkippedByEveryRoute)
{
    // Two lines of about 300 bytes, so the file has very few line ends for its size, as big.txt
    // has with one for 10,240 bytes. Neither holds a NUL, and that alone decides here.
    const std::string longLine(300, 'w');
    // Both binary files have a blank before a CR LF as well as a NUL. If a route forgot to skip
    // them, their findings would show in the output, not just in the counts.
    const std::vector<TreeFile> files = {
        {"long.md", longLine + "  \n" + longLine + "\n"},
        {"big.txt", fewLineEnds},
        {"image.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR \r\n"s},
        {"crlfnul.txt", "a\0b \r\nc\r\n"s},
    };
    // The two checked files are long.md, which has the one finding, and big.txt, whose single CR
    // LF is consistent under --line-ends=any. The two skipped are image.png and crlfnul.txt.
    // Skipped files do not raise the exit status.
    const std::string summary = "2 files checked, 1 with findings, 1 finding, 2 skipped as binary\n";
    runCases({
        {"walked", files, {"--line-ends=any"}, "long.md:1: 2 trailing blanks: " + longLine + "··\n" + summary, "", 1},
        {"named",
         files,
         {"--line-ends=any", "long.md", "big.txt", "image.png", "crlfnul.txt"},
         "long.md:1: 2 trailing blanks: " + longLine + "··\n" + summary,
         "",
         1},
        {"CR LF expected: the engine's route skips a binary file too",
         files,
         {"big.txt", "crlfnul.txt", "image.png"},
         "1 file checked, 0 with findings, 0 findings, 2 skipped as binary\n",
         "",
         0},
    });
    // The last row of runCases has left the same files in the tree; planting them here keeps the
    // run below independent of which row comes last.
    plant(files);
    ProgramOptions options = checkOptions();
    // Names from standard input are separated by NUL, and the last one needs none after it. The
    // list leaves big.txt out, so this run checks one file where the runs above check two.
    options.stdinFd = pipeHolding("image.png\0long.md\0crlfnul.txt"s);
    const ProgramResult listed = runProgram({"--line-ends=any", "--files0-from=-"}, options);
    // The test still owns the read end after the run and closes it here, before the comparison.
    close(options.stdinFd);
    expectRun(listed,
              "long.md:1: 2 trailing blanks: " + longLine + "··\n"
                  "1 file checked, 1 with findings, 1 finding, 2 skipped as binary\n",
              "", 1);
}

TEST_F(CheckE2e, ControlBytesAndInvalidUtf8AreShownEscaped)
{
    // The text of c1.txt is written as two adjacent literals because a hex escape takes every hex
    // digit that follows: "\x85d" would be read as one escape, as d is a hex digit. The bytes C2
    // 85 are the UTF-8 form of the C1 control U+0085.
    const std::vector<TreeFile> controls = {
        {"esc\x1bname.txt", "a\x1b[31m \r\n"},
        {"new\nline.txt", "x \r\n"},
        {"ctl.txt", "b\x7f\x01\tc \r\n"},
        {"c1.txt", "c\xc2\x85" "d \r\n"},
    };
    // Two ways of being invalid: FF can never occur in UTF-8, and C3 opens a two-byte character
    // whose second byte is missing, since a blank follows. The last file has a real backslash
    // directly before a control byte, to show what the two look like side by side.
    const std::vector<TreeFile> invalid = {
        {"bad\xffname.txt", "b\xff\xc3 \r\n"},
        {"café.txt", "é \r\n"},
        {"q\"b\\s.txt", "say \"hi\"\\\x01 \r\n"},
    };
    // What is escaped depends on the format and the locale. The github rows are sorted by bytes
    // too, so café.txt, with C3 A9 for its é, comes before the Latin-1 name with E9. Under LANG=C
    // the pair C2 85 is two characters: C2 is kept as it is and 85 is escaped as a C1 control.
    runCases({
        {"ESC, LF, DEL and C1 controls in names and texts",
         controls,
         {},
         "c1.txt:1: 1 trailing blank: c\\xc2\\x85d·\n"
         "ctl.txt:1: 1 trailing blank: b\\x7f\\x01\\tc·\n"
         "esc\\x1bname.txt:1: 1 trailing blank: a\\x1b[31m·\n"
         "new\\nline.txt:1: 1 trailing blank: x·\n"
         "4 files checked, 4 with findings, 4 findings\n",
         "",
         1},
        {"github escapes CR and LF as GitHub defines, other controls as shown",
         {controls[0], controls[1], {"cr\rname.txt", "y \r\n"}},
         {"--format=github"},
         "::error file=cr%0Dname.txt,line=1::1 trailing blank\n"
         "::error file=esc\\x1bname.txt,line=1::1 trailing blank\n"
         "::error file=new%0Aline.txt,line=1::1 trailing blank\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"github is UTF-8 in any locale: a Latin-1 byte is escaped, UTF-8 kept",
         {{"caf\xe9.txt", "x \r\n"}, {"café.txt", "y \r\n"}},
         {"--format=github"},
         "::error file=café.txt,line=1::1 trailing blank\n"
         "::error file=caf\\xe9.txt,line=1::1 trailing blank\n"
         "2 files checked, 2 with findings, 2 findings\n",
         "",
         1,
         {"LANG=C"}},
        {"invalid UTF-8 is escaped byte by byte, valid UTF-8 kept, backslashes not doubled",
         invalid,
         {},
         "bad\\xffname.txt:1: 1 trailing blank: b\\xff\\xc3·\n"
         "café.txt:1: 1 trailing blank: é·\n"
         "q\"b\\s.txt:1: 1 trailing blank: say \"hi\"\\\\x01·\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"gnu writes names raw into a pipe, for an editor to open them",
         {controls[0], controls[1], invalid[0]},
         {"--format=gnu"},
         "bad\xffname.txt:1: 1 trailing blank\n"
         "esc\x1bname.txt:1: 1 trailing blank\n"
         "new\nline.txt:1: 1 trailing blank\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"outside a UTF-8 locale only the C0 controls and DEL are escaped",
         {controls[0], controls[3], invalid[0]},
         {},
         "bad\xffname.txt:1: 1 trailing blank: b\xff\xc3-\n"
         "c1.txt:1: 1 trailing blank: c\xc2\\x85d-\n"
         "esc\\x1bname.txt:1: 1 trailing blank: a\\x1b[31m-\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1,
         {"LANG=C"}},
        {"and in texts: the bytes from 0xA0 are the locale's characters, kept as they are; 0x80 to 0x9F are C1 controls there",
         {controls[3], invalid[0]},
         {},
         "bad\xffname.txt:1: 1 trailing blank: b\xff\xc3-\n"
         "c1.txt:1: 1 trailing blank: c\xc2\\x85d-\n"
         "2 files checked, 2 with findings, 2 findings\n",
         "",
         1,
         {"LANG=C"}},
    });
}

// The walk's order is part of the output's contract: it must not depend on the order in which the
// file system returns entries, while PATHs that were given keep the order of the command line.
TEST_F(CheckE2e, NamesAreWalkedSortedAndTakenInTheGivenOrder)
{
    // Planted out of order, with names chosen for the bytes around the slash. Upper case sorts
    // before "_", and that before lower case; "-" and "." both sort before "/". Comparing whole
    // paths would therefore put d/a.txt before d/a/x.
    const std::vector<TreeFile> tree = {
        {"d/Z", "x \r\n"},      {"d/a/x", "x \r\n"},   {"d/b", "x \r\n"},      {"d/b.d/y", "x \r\n"},
        {"d/B/w", "x \r\n"},    {"d/a.txt", "x \r\n"}, {"d/_", "x \r\n"},      {"d/b-", "x \r\n"},
    };
    // Names are compared within one directory, without a slash: "a" is a prefix of "a.txt", so all
    // of d/a comes before d/a.txt, and "b", "b-" and "b.d" follow in that order. In the row with
    // --, both *.txt and --quiet are taken as names of files that do not exist, which makes 2 not
    // checked and status 2.
    runCases({
        {"bytewise within each directory, depth first, files and directories interleaved",
         tree,
         {"--format=gnu"},
         "d/B/w:1: 1 trailing blank\n"
         "d/Z:1: 1 trailing blank\n"
         "d/_:1: 1 trailing blank\n"
         "d/a/x:1: 1 trailing blank\n"
         "d/a.txt:1: 1 trailing blank\n"
         "d/b:1: 1 trailing blank\n"
         "d/b-:1: 1 trailing blank\n"
         "d/b.d/y:1: 1 trailing blank\n"
         "8 files checked, 8 with findings, 8 findings\n",
         "",
         1},
        {"several PATHs in the order given, each directory walked where it stands",
         tree,
         {"--format=gnu", "d/b", "d/a", "d/B"},
         "d/b:1: 1 trailing blank\n"
         "d/a/x:1: 1 trailing blank\n"
         "d/B/w:1: 1 trailing blank\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"a PATH . names the files under it so",
         {{"a.txt", "x \r\n"}, {"s/b.txt", "y \r\n"}},
         {"--format=gnu", "."},
         "./a.txt:1: 1 trailing blank\n"
         "./s/b.txt:1: 1 trailing blank\n"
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

// Each failure costs one file or directory and the run goes on with the rest. The message goes to
// standard error, the summary counts it under "not checked", and the status becomes 2 whatever was
// found elsewhere.
TEST_F(CheckE2e, FilesThatCannotBeChecked)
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
    plant({{"ok.txt", "ok\r\n"}});
    // Nothing ever writes to this FIFO, so a plain open for reading would block. The run must find
    // out what kind of file it is without waiting for a writer.
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    // In a walk the FIFO is neither reported nor counted, and the status stays 0. The same entry
    // named on the command line, as in the next run, is an error with status 2.
    expectRun(check({}), "1 file checked, 0 with findings, 0 findings\n", "", 0);
    expectRun(check({"fifo", "ok.txt"}), "1 file checked, 0 with findings, 0 findings, 1 not checked\n",
              "randveeg-check: fifo: not a regular file\n", 2);

    // Root reads anything: the run is the unprivileged user's.
    clear();
    // Planted before the modes are taken away, since nothing could be put into a directory of mode
    // 0 afterwards by its unprivileged owner.
    plant({{"secret.txt", "x \r\n"}, {"ok.txt", "ok\r\n"}, {"locked/f.txt", "y \r\n"}});
    // The other user must be able to list and search the tree itself; otherwise the run would fail
    // at the top and never reach the two entries under test.
    ASSERT_EQ(chmod(tree.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path("secret.txt").c_str(), 0), 0);
    ASSERT_EQ(chmod(path("locked").c_str(), 0), 0);
    ProgramOptions options = checkOptions();
    // Permission bits do not stop root, so under root both entries would be read after all. The
    // child runs as uid 65534 instead, and where that cannot be arranged the result says so in
    // setupFailure and the test is skipped.
    options.asNobody = true;
    const ProgramResult r = runProgram({}, options);
    if (!r.setupFailure.empty())
        GTEST_SKIP() << "cannot run the binary as uid 65534 here (" << r.setupFailure
                     << "): its path must be searchable by that user";
    // The directory that cannot be listed counts as one entry not checked; the file inside it is
    // never seen and not counted. With secret.txt that makes 2, reported in the walk's order.
    expectRun(r, "1 file checked, 0 with findings, 0 findings, 2 not checked\n",
              "randveeg-check: locked: cannot list directory: Permission denied\n"
              "randveeg-check: secret.txt: cannot open: Permission denied\n",
              2);
    // Gives the directory its permissions back, as without them an unprivileged owner could not
    // list or empty it when the tree is removed.
    ASSERT_EQ(chmod(path("locked").c_str(), 0755), 0);
}

TEST_F(CheckE2e, SymbolicLinksAreFollowedOnlyWhenNamed)
{
    // One real file with a finding, and below two links that lead to it. Had the walk followed
    // them, the same finding would appear under three names.
    plant({{"real/a.txt", "x \r\n"}, {"top.txt", "ok\r\n"}});
    // The target of a link is stored as text and resolved from the directory that holds the link,
    // so "real/a.txt" means the one in the tree, wherever the test itself runs.
    ASSERT_EQ(symlink("real/a.txt", path("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("real", path("linkdir").c_str()), 0);
    // The 2 files are real/a.txt and top.txt. Neither link is counted or reported as an error.
    expectRun(check({"--format=gnu"}), "real/a.txt:1: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n",
              "", 1);
    // Named links are followed, a directory link as a walk, and the findings carry the name as
    // given, linkdir/a.txt and not real/a.txt.
    expectRun(check({"--format=gnu", "link.txt", "linkdir"}),
              "link.txt:1: 1 trailing blank\nlinkdir/a.txt:1: 1 trailing blank\n"
              "2 files checked, 2 with findings, 2 findings\n",
              "", 1);
}

// Every planted file but .gitignore has a trailing blank, so a file that is read by mistake shows
// up as a finding. The runs go from the plain ignore rules to files tracked in spite of them and
// then to a repository inside this one.
TEST_F(CheckE2e, AGitWorkTreeKeepsWhatGitIgnoresOutOfAWalk)
{
    // LF files under --line-ends=lf, as such a repository holds them.
    const std::vector<TreeFile> files = {
        {".gitignore", "ignored.txt\nbuild/\n*.log\n"},
        {"ignored.txt", "x \n"},
        {"build/out.txt", "y \n"},
        {"kept.txt", "k \n"},
        {"src/a.log", "l \n"},
        {"src/b.txt", "b \n"},
        {".git/dirty.txt", "z \n"},
    };
    struct GitCase {
        const char* what;
        std::string directory;  // in the tree
        std::vector<std::string> arguments;
        std::string out;
    };
    // The 3 files of the first row are .gitignore itself, which is checked like any other and is
    // clean, kept.txt and src/b.txt. The ignore rules live at the top of the work tree, so the
    // second and third rows show that they are found from a PATH or a working directory below it.
    const GitCase cases[] = {
        {"the whole tree: neither what git ignores nor .git/ is read",
         "",
         {"--line-ends=lf"},
         "kept.txt:1: 1 trailing blank: k·\n"
         "src/b.txt:1: 1 trailing blank: b·\n"
         "3 files checked, 2 with findings, 2 findings\n"},
        {"a subdirectory named as PATH: the work tree's ignores still hold",
         "",
         {"--line-ends=lf", "src"},
         "src/b.txt:1: 1 trailing blank: b·\n"
         "1 file checked, 1 with findings, 1 finding\n"},
        {"run from inside the work tree",
         "src",
         {"--line-ends=lf", "."},
         "./b.txt:1: 1 trailing blank: b·\n"
         "1 file checked, 1 with findings, 1 finding\n"},
        {"ignored files named explicitly are checked",
         "",
         {"--line-ends=lf", "ignored.txt", "build/out.txt", "src/a.log"},
         "ignored.txt:1: 1 trailing blank: x·\n"
         "build/out.txt:1: 1 trailing blank: y·\n"
         "src/a.log:1: 1 trailing blank: l·\n"
         "3 files checked, 3 with findings, 3 findings\n"},
    };
    // A machine without git skips this test, as there is then no repository to judge by.
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    // This also puts a file with a trailing blank into the real .git directory, to show that the
    // walk does not enter it.
    plant(files);
    for (const GitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOptions options = checkOptions();
        // With an empty directory the options keep the one that checkOptions() set. Names in the
        // output are relative to the directory the run starts in, hence ./b.txt for the row that
        // starts in src.
        if (!c.directory.empty()) options.directory = path(c.directory);
        expectRun(runProgram(c.arguments, options), c.out, "", 1);
    }

    // What git tracks it does not ignore, whatever the rules say: even in
    // a directory that they ignore.
    ASSERT_EQ(runTool({"git", "-C", tree, "add", "-f", "build/out.txt", "src/a.log"}), 0);
    // The two files are in the index now, so they join the three from before: 5 checked, of which
    // .gitignore is clean. The file ignored.txt was not added and stays out.
    expectRun(check({"--line-ends=lf"}),
              "build/out.txt:1: 1 trailing blank: y·\n"
              "kept.txt:1: 1 trailing blank: k·\n"
              "src/a.log:1: 1 trailing blank: l·\n"
              "src/b.txt:1: 1 trailing blank: b·\n"
              "5 files checked, 4 with findings, 4 findings\n",
              "", 1);

    // A repository inside the work tree keeps its own rules, not the outer ones.
    ASSERT_EQ(runTool({"git", "init", "-q", path("vendor/lib")}), 0);
    // The two sets of rules contradict each other on purpose: the outer one ignores *.log and the
    // inner one *.tmp. Only the inner one may count, so x.log is reported and y.tmp is not; the
    // second file checked is the inner .gitignore.
    plant({{"vendor/lib/.gitignore", "*.tmp\n"}, {"vendor/lib/x.log", "v \n"}, {"vendor/lib/y.tmp", "w \n"}});
    expectRun(check({"--line-ends=lf", "vendor"}),
              "vendor/lib/x.log:1: 1 trailing blank: v·\n"
              "2 files checked, 1 with findings, 1 finding\n",
              "", 1);
}

// Show that a walk applies attributes from wherever git reads them, though
// the walk asks git only below a place where some attributes file could
// say something: a .gitattributes deep in the tree, one only in the index,
// the repository's info/attributes and the file core.attributesfile names.
TEST_F(CheckE2e, AWalkFindsAttributesWhereverGitKeepsThem)
{
    // The three scripts end in LF, which the default rule calls wrong. So a script disappears from
    // the output exactly when an eol=lf attribute has reached it, and each row's expected output
    // shows how far its attributes file extends.
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a/b/c.sh", "x\n"}, {"a/d.sh", "x\n"}, {"e.sh", "x\n"}, {"shell.attributes", "*.sh eol=lf\n"}});
    // What follows the name in each expected finding. It is the same for all three scripts, as
    // each holds the single line "x" with an LF.
    const std::string lf = ":1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n";
    struct PlaceCase {
        const char* what;
        std::vector<std::string> setUp;     // git's arguments, in the tree
        std::vector<TreeFile> files;        // planted after it
        // Removed from the work tree only, and after the file has been added to the index, which
        // is what leaves a .gitattributes that exists in the index alone.
        std::vector<std::string> removed;   // then removed
        std::string out;
    };
    // An attributes file covers its own directory and what is below it. In a/b it clears a/b/c.sh,
    // in a it clears a/d.sh too, and info/attributes or core.attributesfile clear all three, so
    // those rows expect no finding at all.
    const PlaceCase cases[] = {
        {"none: every file by the default", {}, {}, {}, "a/b/c.sh" + lf + "a/d.sh" + lf + "e.sh" + lf},
        {"a .gitattributes two levels down", {}, {{"a/b/.gitattributes", "*.sh eol=lf\n"}}, {},
         "a/d.sh" + lf + "e.sh" + lf},
        {"a .gitattributes in the index alone", {}, {{"a/.gitattributes", "*.sh eol=lf\n"}},
         {"a/.gitattributes"}, "e.sh" + lf},
        {"info/attributes", {}, {{".git/info/attributes", "*.sh eol=lf\n"}}, {}, ""},
        // Only where a file names what sets line ends are attributes asked:
        // a macro's use names none of it, its definition at the top does.
        {"a macro of the top's, used two levels down beside files that say nothing of line ends",
         {},
         {{".gitattributes", "*.c diff=cpp\n[attr]lfonly eol=lf\n"},
          {"a/.gitattributes", "*.sh diff linguist-vendored\n"},
          {"a/b/.gitattributes", "*.sh lfonly\n"}},
         {},
         "a/d.sh" + lf + "e.sh" + lf},
        {"files that say nothing of line ends", {}, {{".gitattributes", "*.c diff=cpp\n"}, {"a/.gitattributes", "*.sh diff\n"}},
         {}, "a/b/c.sh" + lf + "a/d.sh" + lf + "e.sh" + lf},
        {"core.attributesfile", {"config", "core.attributesfile", path("shell.attributes")}, {}, {}, ""},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one repository, so each starts by undoing what an earlier one left. An
        // entry in the index would still apply after its file is gone; --ignore-unmatch lets the
        // command succeed when there is no such entry.
        ASSERT_EQ(runTool({"git", "-C", tree, "rm", "-q", "--cached", "--ignore-unmatch", "a/.gitattributes"}), 0);
        // The result is not checked, because git reports a failure when the key was not set, which
        // is the usual case here.
        runTool({"git", "-C", tree, "config", "--unset-all", "core.attributesfile"});
        // The return value of unlink is ignored too: most of these files do not exist before a
        // given row.
        for (const char* left : {".gitattributes", "a/.gitattributes", "a/b/.gitattributes", ".git/info/attributes"})
            unlink(path(left).c_str());
        if (!c.setUp.empty()) {
            std::vector<std::string> git = {"git", "-C", tree};
            git.insert(git.end(), c.setUp.begin(), c.setUp.end());
            ASSERT_EQ(runTool(git), 0);
        }
        plant(c.files);
        // Of the planted files only a/.gitattributes is added to the index; the others work as
        // untracked files. The row that then removes it from the work tree depends on this step.
        for (const TreeFile& f : c.files) {
            if (f.name == "a/.gitattributes") {
                ASSERT_EQ(runTool({"git", "-C", tree, "add", f.name}), 0);
            }
        }
        for (const std::string& gone : c.removed) ASSERT_EQ(unlink(path(gone).c_str()), 0);
        // Each finding is one line, so the newlines give their number. A script has at most one
        // finding, and the same number therefore serves as the count of files with findings.
        const int findings = static_cast<int>(std::count(c.out.begin(), c.out.end(), '\n'));
        // Always 3 files, as the run excludes the attributes files. Only the number 1 takes the
        // singular: 0 and 3 both give "findings".
        const std::string summary = "3 files checked, " + std::to_string(findings) + " with findings, " +
                                    std::to_string(findings) + (findings == 1 ? " finding\n" : " findings\n");
        // The lookup of attributes is run both on one thread and on several, and must give the
        // same listing either way.
        for (const char* jobs : {"-j1", "-j4"}) {
            SCOPED_TRACE(jobs);
            // The pattern keeps .gitattributes and shell.attributes out of the walk; they end in
            // LF as well and would be reported under the default rule.
            expectRun(check({jobs, "--exclude=*attributes"}), c.out + summary, "",
                      findings != 0 ? 1 : 0);
        }
    }
}

// Show each source of a path's rules alone and overridden, in its order:
// the command line, then .gitattributes, then .editorconfig, then the
// default (CR LF, blanks count, no final line end asked).
TEST_F(CheckE2e, PerPathRulesFromTheCommandLineAttributesAndEditorConfig)
{
    // The two rule files disagree on some names. For *.bat the attributes say CR LF and
    // .editorconfig says LF for everything; *.nul is declared text although t.nul holds a NUL;
    // *.dat is declared not text although x.dat holds none.
    const std::vector<TreeFile> files = {
        {".gitattributes", "*.sh eol=lf\n*.bat eol=crlf\n*.png binary\n*.dat -text\n*.nul text\n"},
        {".editorconfig", "root = true\n[*]\nend_of_line = lf\ninsert_final_newline = true\n"
                          "[*.md]\ntrim_trailing_whitespace = false\n[docs/**.txt]\nend_of_line = crlf\n"},
        {"a.sh", "echo \n"},
        {"b.bat", "echo\r\nx"},
        {"c.bat", "x\n"},
        {"i.png", "PNG \n"},
        {"x.dat", "d \n"},
        {"t.nul", "a\0b \nc \n"s},
        {"r.md", "line  \nend"},
        {"docs/d.txt", "d\n"},
        {"plain.txt", "ok\n"},
    };
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant(files);
    struct RuleCase {
        const char* what;
        std::vector<std::string> arguments;
        std::string out;
    };
    // The 9 files of the first row include the two rule files themselves. The 2 skipped are i.png
    // and x.dat, by attribute and not by content. Each file's rules are put together from several
    // places: r.md takes its final line end from [*] and keeps its blanks through [*.md], so only
    // the former is reported.
    const RuleCase cases[] = {
        {"each file by its own rules",
         {},
         "a.sh:1: 1 trailing blank: echo·\n"
         "b.bat:2: no line end at the end of the file\n"
         "c.bat:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
         "docs/d.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
         "r.md:2: no line end at the end of the file\n"
         "t.nul:2: 1 trailing blank: c·\n"
         "9 files checked, 6 with findings, 6 findings, 2 skipped as binary\n"},
        {"the command line says over the attributes and .editorconfig; binary stays binary",
         {"--line-ends=any", "--final-newline", "b.bat", "c.bat", "i.png", "docs/d.txt"},
         "b.bat:2: no line end at the end of the file\n"
         "3 files checked, 1 with findings, 1 finding, 1 skipped as binary\n"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(check(c.arguments), c.out, "", 1);
    }

    // Without .gitattributes, .editorconfig decides; without either, the
    // default; outside a work tree, .editorconfig still applies.
    ASSERT_EQ(unlink(path(".gitattributes").c_str()), 0);
    // Now [*] decides for the scripts too: LF is expected, so b.bat becomes wrong at its CR LF,
    // while c.bat, wrong before, is clean. The final line end is still asked for, which gives
    // b.bat its second finding.
    expectRun(check({"a.sh", "b.bat", "c.bat"}),
              "a.sh:1: 1 trailing blank: echo·\n"
              "b.bat:1: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n"
              "b.bat:2: no line end at the end of the file\n"
              "3 files checked, 2 with findings, 3 findings\n",
              "", 1);
    // Removing .git makes this an ordinary directory, with .editorconfig as the one source of
    // rules left.
    ASSERT_EQ(runTool({"rm", "-rf", path(".git")}), 0);
    expectRun(check({"r.md", "c.bat"}), "r.md:2: no line end at the end of the file\n"
              "2 files checked, 1 with findings, 1 finding\n", "", 1);
    ASSERT_EQ(unlink(path(".editorconfig").c_str()), 0);
    // With no source left the defaults return, and r.md turns round: its blanks and its LF are
    // wrong now, while the missing final line end is no longer asked for. The blank comes before
    // the LF in the file and so also in the listing.
    expectRun(check({"r.md", "c.bat"}),
              "r.md:1: 2 trailing blanks: line··\n"
              "r.md:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
              "c.bat:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
              "2 files checked, 2 with findings, 3 findings\n",
              "", 1);
}

// Show that a directory named on the command line is walked even when git
// ignores it, but for what git ignores on its own there; that one that
// leads to nothing says so; and that --exclude leaves out what it matches
// in walks and lists, not what is named.
TEST_F(CheckE2e, NamedIgnoredDirectoriesAndExcludes)
{
    // Three reasons to leave a file out meet in this tree: git's rules, --exclude, and nothing
    // being there at all. How a file was reached, by a walk, a list or its own name, decides which
    // of them apply.
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{".gitignore", "build/\n*.o\n"},
           {"build/out.txt", "b \r\n"},
           {"build/x.o", "o \r\n"},
           {"build/sub/y.txt", "y \r\n"},
           {"src/a.txt", "a \r\n"},
           {"src/gen/g.txt", "g \r\n"},
           {"src/a.min.js", "m \r\n"},
           {"only/z.o", "z \r\n"}});
    // Made by hand because plant() is given files, and this directory must have none.
    mkdir(path("empty").c_str(), 0755);
    // Naming build sets aside the rule that ignores the directory itself, but *.o still holds for
    // what is in it, so build/x.o is not among the 2 files.
    expectRun(check({"--format=gnu", "build"}),
              "build/out.txt:1: 1 trailing blank\n"
              "build/sub/y.txt:1: 1 trailing blank\n"
              "2 files checked, 2 with findings, 2 findings\n",
              "", 1);
    // In "only" the single file is ignored by *.o, so it counts as having nothing to check, just
    // like the empty directory. Both are errors: a PATH that leads to nothing must not pass as a
    // clean result.
    expectRun(check({"--format=gnu", "only", "empty"}), "0 files checked, 0 with findings, 0 findings, 2 not checked\n",
              "randveeg-check: only: no file to check in it\nrandveeg-check: empty: no file to check in it\n", 2);
    // Excludes add to git's rules. Out go a.min.js, everything under gen, and .gitignore, whose LF
    // line ends would be findings by default; build/ and *.o are ignored anyway. That leaves
    // src/a.txt.
    expectRun(check({"--format=gnu", "--exclude=*.js", "--exclude=gen/", "--exclude=.gitignore"}),
              "src/a.txt:1: 1 trailing blank\n"
              "1 file checked, 1 with findings, 1 finding\n",
              "", 1);
    // The patterns work in order, as in a .gitignore: the first leaves out src/a.min.js and the
    // later one with ! takes it in again, so all 3 files under src are checked.
    expectRun(check({"--format=gnu", "--exclude=/src/*.js", "--exclude=!src/a.min.js", "src"}),
              "src/a.min.js:1: 1 trailing blank\n"
              "src/a.txt:1: 1 trailing blank\n"
              "src/gen/g.txt:1: 1 trailing blank\n"
              "3 files checked, 3 with findings, 3 findings\n",
              "", 1);
    // A list is treated like a walk for excludes: of these three names only src/a.txt remains in
    // the next run. The pattern gen, which matches a directory, also leaves out src/gen/g.txt.
    write("names", "src/a.min.js\0src/gen/g.txt\0src/a.txt"s);
    expectRun(check({"--format=gnu", "--exclude=*.js", "--exclude=gen", "--files0-from=names"}),
              "src/a.txt:1: 1 trailing blank\n"
              "1 file checked, 1 with findings, 1 finding\n",
              "", 1);
    // A name on the command line is an explicit wish and is checked although the pattern matches
    // it.
    expectRun(check({"--format=gnu", "--exclude=*.js", "src/a.min.js"}),
              "src/a.min.js:1: 1 trailing blank\n"
              "1 file checked, 1 with findings, 1 finding\n",
              "", 1);
}

// Show that - is standard input, named as grep names it, checked by the
// rules of --stdin-path where it is given.
TEST_F(CheckE2e, StandardInputWithTheRulesOfAPath)
{
    // The section for *.md differs from the defaults in three ways at once, so the input can show
    // whether the rules of the given path were used.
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
         "{\"file\":\"(standard input)\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":0,\"blanks\":0}\n", 0},
        {"a binary input is skipped", {"-"}, "a\0b"s, "0 files checked, 0 with findings, 0 findings, 1 skipped as binary\n",
         0},
    };
    for (const StdinCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOptions options = checkOptions();
        // A new pipe for each row, since reading uses it up. The inputs are a few bytes, well
        // within what a pipe holds without a reader.
        options.stdinFd = pipeHolding(c.input);
        const ProgramResult r = runProgram(c.arguments, options);
        close(options.stdinFd);
        expectRun(r, c.out, "", c.status);
    }
}

TEST_F(CheckE2e, NamesFromFiles0From)
{
    // The name d/c in the list is a directory, nul.bin is binary, and the other two are plain
    // files, so one list takes several paths through the checker.
    plant({{"d/b", "x \r\n"}, {"d/a.txt", "y \r\n"}, {"nul.bin", nulBytes}, {"d/c/e.txt", "z \r\n"}});
    // An empty name among them; the last name needs no NUL after it.
    const std::string names = "d/b\0\0nul.bin\0d/c\0d/a.txt"s;
    // The order is the list's and not a sorted one: d/c is walked where it stands, so d/c/e.txt
    // comes before d/a.txt. The empty name is the 1 not checked and nul.bin the 1 skipped.
    const std::string out =
        "d/b:1: 1 trailing blank\n"
        "d/c/e.txt:1: 1 trailing blank\n"
        "d/a.txt:1: 1 trailing blank\n"
        "3 files checked, 3 with findings, 3 findings, 1 not checked, 1 skipped as binary\n";
    write("names", names);
    expectRun(check({"--format=gnu", "--files0-from=names"}), out,
              "randveeg-check: names:2: invalid zero-length file name\n", 2);

    ProgramOptions options = checkOptions();
    // The same bytes through standard input must give the same report; only the error's prefix
    // changes, from the list's name to "-".
    options.stdinFd = pipeHolding(names);
    const ProgramResult fromStdin = runProgram({"--format=gnu", "--files0-from=-"}, options);
    close(options.stdinFd);
    expectRun(fromStdin, out, "randveeg-check: -:2: invalid zero-length file name\n", 2);

    // As --format=json tells it, among the findings.
    expectRun(check({"--format=json", "--files0-from=names", "--quiet"}),
              "{\"file\":\"d/b\",\"kind\":\"trailing-blanks\",\"line\":1,\"blanks\":1,\"text\":\"x \","
              "\"message\":\"1 trailing blank\"}\n"
              "{\"file\":\"d/b\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
              "\"findings\":1,\"blanks\":1}\n"
              "{\"file\":\"names:2\",\"kind\":\"error\",\"message\":\"invalid zero-length file name\"}\n"
              "{\"file\":\"names:2\",\"kind\":\"file\",\"status\":\"error\",\"crlf\":0,\"lf\":0,\"cr\":0,"
              "\"findings\":0,\"blanks\":0}\n"
              "{\"file\":\"nul.bin\",\"kind\":\"file\",\"status\":\"skipped\",\"why\":\"nul-byte\"}\n"
              "{\"file\":\"d/c/e.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"blanks\":1,\"text\":\"z \","
              "\"message\":\"1 trailing blank\"}\n"
              "{\"file\":\"d/c/e.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
              "\"findings\":1,\"blanks\":1}\n"
              "{\"file\":\"d/a.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"blanks\":1,\"text\":\"y \","
              "\"message\":\"1 trailing blank\"}\n"
              "{\"file\":\"d/a.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
              "\"findings\":1,\"blanks\":1}\n",
              "", 2);

    // A list that cannot be read is an error of its own.
    const ProgramResult unreadable = check({"--files0-from=no-such-list"});
    // Only the status, the signal and the message are compared here; what stands on standard
    // output is left open.
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(unreadable.signal, 0);
    EXPECT_EQ(unreadable.err, "randveeg-check: no-such-list: cannot read names: No such file or directory\n");
}

// The dirty tree every format is shown on: blanks, a TAB in a text, an LF
// file, a clean file, a name with the characters GitHub's properties
// escape, a last line without a line end (the tests ask for one), a
// binary file, and one that is missing.
const std::vector<TreeFile> formatTree = {
    {"a.txt", "ok\r\nx \r\n\ty\t\r\n"},
    {"b.txt", "p\nq \n"},
    {"c.txt", "c\r\n"},
    {"d%1,2:3.txt", "z \r\n"},
    {"bin.dat", nulBytes},
    {"e.txt", "one\r\ntwo"},
};
// The order of the expected output in every format, as named files are not sorted. The missing
// file stands last, so its error follows the findings where both go to the same stream.
const std::vector<std::string> formatNames = {"a.txt",   "b.txt", "c.txt",      "d%1,2:3.txt",
                                              "bin.dat", "e.txt", "missing.txt"};

// Builds the command line that the format tests share: the format's own options first, then
// --final-newline, without which e.txt would be clean, then the names. The vector is taken by
// value, so the caller's options are not changed.
std::vector<std::string> withNames(std::vector<std::string> options)
{
    options.push_back("--final-newline");
    options.insert(options.end(), formatNames.begin(), formatNames.end());
    return options;
}

// For the formats that keep errors off standard output, text and gnu. With github and json the
// same error is part of standard output, and standard error must be empty.
const std::string missingOnStderr = "randveeg-check: missing.txt: cannot open: No such file or directory\n";

// Unlike the text format, the text here keeps the real blanks, "x " and "\ty\t", with only JSON's
// own escapes. The summary adds up the file objects: 2 + 2 + 1 + 1 findings in a, b, d and e make
// 6 in 4 of 5 files, with one error and one skipped file apart.
const std::string jsonOfFormatTree =
    "{\"file\":\"a.txt\",\"kind\":\"trailing-blanks\",\"line\":2,\"blanks\":1,\"text\":\"x \","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"a.txt\",\"kind\":\"trailing-blanks\",\"line\":3,\"blanks\":1,\"text\":\"\\ty\\t\","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"a.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":3,\"lf\":0,\"cr\":0,\"findings\":2,"
    "\"blanks\":2}\n"
    "{\"file\":\"b.txt\",\"kind\":\"line-ends\",\"line\":1,\"found\":\"LF\",\"expected\":\"CR LF\","
    "\"message\":\"LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\"}\n"
    "{\"file\":\"b.txt\",\"kind\":\"trailing-blanks\",\"line\":2,\"blanks\":1,\"text\":\"q \","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"b.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":0,\"lf\":2,\"cr\":0,\"findings\":2,"
    "\"blanks\":1}\n"
    "{\"file\":\"c.txt\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,\"findings\":0,"
    "\"blanks\":0}\n"
    "{\"file\":\"d%1,2:3.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"blanks\":1,\"text\":\"z \","
    "\"message\":\"1 trailing blank\"}\n"
    "{\"file\":\"d%1,2:3.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
    "\"findings\":1,\"blanks\":1}\n"
    "{\"file\":\"bin.dat\",\"kind\":\"file\",\"status\":\"skipped\",\"why\":\"nul-byte\"}\n"
    "{\"file\":\"e.txt\",\"kind\":\"no-final-line-end\",\"line\":2,"
    "\"message\":\"no line end at the end of the file\"}\n"
    "{\"file\":\"e.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,\"findings\":1,"
    "\"blanks\":0}\n"
    "{\"file\":\"missing.txt\",\"kind\":\"error\",\"message\":\"cannot open: No such file or directory\"}\n"
    "{\"file\":\"missing.txt\",\"kind\":\"file\",\"status\":\"error\",\"crlf\":0,\"lf\":0,\"cr\":0,\"findings\":0,"
    "\"blanks\":0}\n"
    "{\"kind\":\"summary\",\"files\":5,\"with_findings\":4,\"findings\":6,\"errors\":1,\"skipped\":1}\n";

// The four formats must agree on what was found and differ only in how it is written, so they
// share one tree and one command line but for the format option. The status is 2 in each, because
// of the missing file.
TEST_F(CheckE2e, EachFormatOfOneDirtyTree)
{
    // Shared by text, gnu and github; json has its own summary object with the same numbers.
    const std::string summary = "5 files checked, 4 with findings, 6 findings, 1 not checked, 1 skipped as binary\n";
    // In the github row the name d%1,2:3.txt becomes d%251%2C2%3A3.txt. The error for the missing
    // file has no line property, as there is no line to point at.
    runCases({
        {"text, uncoloured into a pipe",
         formatTree,
         withNames({}),
         "a.txt:2: 1 trailing blank: x·\n"
         "a.txt:3: 1 trailing blank: \\ty→\n"
         "b.txt:1: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "b.txt:2: 1 trailing blank: q·\n"
         "d%1,2:3.txt:1: 1 trailing blank: z·\n"
         "e.txt:2: no line end at the end of the file\n" +
             summary,
         missingOnStderr,
         2},
        {"gnu",
         formatTree,
         withNames({"--format=gnu"}),
         "a.txt:2: 1 trailing blank\n"
         "a.txt:3: 1 trailing blank\n"
         "b.txt:1: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "b.txt:2: 1 trailing blank\n"
         "d%1,2:3.txt:1: 1 trailing blank\n"
         "e.txt:2: no line end at the end of the file\n" +
             summary,
         missingOnStderr,
         2},
        {"github: errors on stdout, % , : escaped in the file property",
         formatTree,
         withNames({"--format=github"}),
         "::error file=a.txt,line=2::1 trailing blank\n"
         "::error file=a.txt,line=3::1 trailing blank\n"
         "::error file=b.txt,line=1::LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "::error file=b.txt,line=2::1 trailing blank\n"
         "::error file=d%251%2C2%3A3.txt,line=1::1 trailing blank\n"
         "::error file=e.txt,line=2::no line end at the end of the file\n"
         "::error file=missing.txt::cannot open: No such file or directory\n" +
             summary,
         "",
         2},
        {"json: every kind of object, errors on stdout", formatTree, withNames({"--format=json"}), jsonOfFormatTree,
         "", 2},
    });
}

// JSON text must be valid UTF-8, but names and lines can hold any bytes. Where they are not UTF-8,
// each bad byte becomes U+FFFD and a second member with base64 carries the real bytes; where they
// are, as in the second and third file, that member is absent.
TEST_F(CheckE2e, JsonEscapesAndCarriesBytesThatAreNotUtf8)
{
    // The base64 of the first text, "Yv/DIA==", decodes to 62 FF C3 20: the line with its blank
    // and without its line end. In the last row the literal is split after \x9B because the 1 that
    // follows is a hex digit and would be taken into the escape.
    runCases({
        {"quotes, backslashes and control bytes escaped; invalid bytes as U+FFFD and base64",
         {{"bad\xffname.txt", "b\xff\xc3 \r\n"},
          {"esc\x1bq\"b\\.txt", "say \"hi\"\\\x01\x7f\b\f \r\n"},
          {"new\nline.txt", "ok\r\n"}},
         {"--format=json", "--quiet"},
         "{\"file\":\"bad\xef\xbf\xbdname.txt\",\"file_base64\":\"YmFk/25hbWUudHh0\",\"kind\":\"trailing-blanks\","
         "\"line\":1,\"blanks\":1,\"text\":\"b\xef\xbf\xbd\xef\xbf\xbd \",\"text_base64\":\"Yv/DIA==\","
         "\"message\":\"1 trailing blank\"}\n"
         "{\"file\":\"bad\xef\xbf\xbdname.txt\",\"file_base64\":\"YmFk/25hbWUudHh0\",\"kind\":\"file\","
         "\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,\"findings\":1,\"blanks\":1}\n"
         "{\"file\":\"esc\\u001bq\\\"b\\\\.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"blanks\":1,"
         "\"text\":\"say \\\"hi\\\"\\\\\\u0001\\u007f\\b\\f \",\"message\":\"1 trailing blank\"}\n"
         "{\"file\":\"esc\\u001bq\\\"b\\\\.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,"
         "\"cr\":0,\"findings\":1,\"blanks\":1}\n"
         "{\"file\":\"new\\nline.txt\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":0,\"blanks\":0}\n",
         "",
         1},
        {"a C1 control (U+009B, which a terminal takes as CSI) escaped",
         {{"c1.txt", "a\xC2\x9B" "1m \r\n"}},
         {"--format=json", "--quiet"},
         "{\"file\":\"c1.txt\",\"kind\":\"trailing-blanks\",\"line\":1,\"blanks\":1,\"text\":\"a\\u009b1m \","
         "\"message\":\"1 trailing blank\"}\n"
         "{\"file\":\"c1.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":1,\"blanks\":1}\n",
         "",
         1},
    });
}

// Each line that a strict JSON parser accepts as one object: python3's,
// reading the bytes as strict UTF-8.
TEST_F(CheckE2e, JsonLinesParse)
{
    if (runTool({"python3", "-c", "pass"}) != 0) GTEST_SKIP() << "no python3 to parse JSON with";
    // A copy of the shared tree, with the awkward cases added: invalid UTF-8, control bytes in
    // name and text, and a line beyond 16,384 bytes, to see that a cut text still leaves a
    // well-formed object.
    std::vector<TreeFile> files = formatTree;
    files.push_back({"bad\xffname.txt", "b\xff\xc3 \r\n"});
    files.push_back({"esc\x1bq\"b\\.txt", "say \"hi\"\\\x01\x7f\b\f \r\n"});
    files.push_back({"long.txt", std::string(20000, 'y') + " \r\n" + repeated("z\r\n", 200)});
    plant(files);
    std::vector<std::string> arguments = withNames({"--format=json"});
    arguments.insert(arguments.end(), {"bad\xffname.txt", "esc\x1bq\"b\\.txt", "long.txt"});
    const ProgramResult r = check(arguments);
    // The status is 2 because the shared names include missing.txt. That error is an object on
    // standard output, so standard error stays empty.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    // The parser drops the piece after the last newline. This check makes sure that piece is
    // empty, so that an incomplete last line cannot go unparsed.
    ASSERT_EQ(r.out.back(), '\n');
    write("out.jsonl", r.out);
    // A line that is not strict UTF-8 or not JSON raises an exception, and python3 then ends with
    // a nonzero status by itself. The explicit exit covers the one case left, valid JSON that is
    // no object.
    const char* parser =
        "import json, sys\n"
        "for line in open(sys.argv[1], 'rb').read().split(b'\\n')[:-1]:\n"
        "    if not isinstance(json.loads(line.decode('utf-8')), dict): sys.exit(1)\n";
    EXPECT_EQ(runTool({"python3", "-c", parser, path("out.jsonl")}), 0) << r.out.substr(0, 2000);
}

// The expected output is not written down but made: plain() is run once for each name, and the
// outputs joined in order must equal one run of the checker over all names. A change in those
// messages needs no change here, as long as both sides follow.
TEST_F(CheckE2e, RandveegFormatIsWhatRandveegPrintsForEachFile)
{
    plant(formatTree);
    // Adds what the shared tree lacks: an empty file, a mix of all three line ends with blanks,
    // and a file with hardly any line ends.
    plant({{"empty.txt", ""}, {"mixed.txt", "a\r\nb \nc\rd \r\n"}, {"few.txt", fewLineEnds}});
    const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "empty.txt", "mixed.txt", "bin.dat", "few.txt"};
    std::string expected;
    for (const std::string& name : names) {
        const ProgramResult one = plain({name});
        ASSERT_EQ(one.setupFailure, "");
        // A run that was killed could leave half an output, which would then become part of what
        // is expected.
        ASSERT_EQ(one.signal, 0) << name;
        expected += one.out;
    }
    // Without this the comparison would also hold if both sides printed nothing.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> arguments = {"--format=randveeg"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    expectRun(check(arguments), expected, "", 1);

    // Clean files only: status 0, and no summary even so.
    const ProgramResult clean = plain({"c.txt"});
    // The same file twice must be printed twice: names are not made unique, and this format adds
    // no summary even to a clean run.
    expectRun(check({"--format=randveeg", "c.txt", "c.txt"}), clean.out + clean.out, "", 0);
}

// Show that patterns resolved on many workers at once each find their own
// one file, as randveeg finds it: every worker's search is its own.
TEST_F(CheckE2e, RandveegFormatResolvesPatternsOnManyWorkersAtOnce)
{
    // There are 48 patterns, each in a directory of its own with one match and 40 files that do
    // not match. A search that shared state with another worker's would miss its file or name one
    // from another directory.
    std::vector<std::string> patterns;
    std::string expected;
    for (int d = 0; d < 48; ++d) {
        const std::string directory = "d" + std::to_string(d);
        // The one match among many entries, so that the searches overlap.
        std::vector<TreeFile> files = {{directory + "/match.txt", "m \r\n"}};
        for (int other = 0; other < 40; ++other)
            files.push_back({directory + "/other" + std::to_string(other) + ".dat", "o\r\n"});
        plant(files);
        patterns.push_back(directory + "/m*.txt");
        // The expected text comes from a run with this one pattern, where no other search can
        // interfere.
        const ProgramResult one = plain({patterns.back()});
        ASSERT_EQ(one.setupFailure, "");
        expected += one.out;
    }
    // Guards against two empty or failed outputs being equal: the last pattern must really have
    // led to its file.
    ASSERT_NE(expected.find("d47/match.txt"), std::string::npos);
    // With 16 jobs for 48 patterns there is work enough for many searches to be under way at the
    // same time, while the output must keep the order of the patterns.
    std::vector<std::string> arguments = {"--format=randveeg", "--jobs=16"};
    arguments.insert(arguments.end(), patterns.begin(), patterns.end());
    expectRun(check(arguments), expected, "", 1);
}

// --color: what each setting gives, into a pipe and on a terminal.
std::string magenta(const std::string& s)
{
    // The SGR sequence ESC [ 35 m sets the foreground colour and ESC [ 0 m resets everything, so
    // each coloured piece ends its own colour. File names are shown this way.
    return "\x1b[35m" + s + "\x1b[0m";
}
std::string green(const std::string& s)
{
    return "\x1b[32m" + s + "\x1b[0m";
}
std::string onRed(const std::string& s)
{
    // Code 41 colours the background, not the letters; it is used for the marks that stand for
    // trailing blanks.
    return "\x1b[41m" + s + "\x1b[0m";
}

// A pseudo-terminal in raw mode, so that what is written to it arrives
// unchanged; its slave end is the child's standard output.
struct Terminal {
    // Both ends start at -1, which means not open. The destructor goes by that, so an open() that
    // fails halfway leaves nothing behind.
    int master = -1;
    int slave = -1;
    // The order is fixed by the system: the slave has a name and can be opened only after grantpt
    // and unlockpt on the master. Returns false at the first step that fails, which the test turns
    // into a skip.
    bool open()
    {
        // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test
        // process, for the master here and for the slave below.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        const char* name = ptsname(master);
        if (name == nullptr) return false;
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios mode{};
        if (slave < 0 || tcgetattr(slave, &mode) != 0) return false;
        // In its normal mode a terminal turns each LF written to it into CR LF, and the output
        // would then never match the expected bytes.
        cfmakeraw(&mode);
        return tcsetattr(slave, TCSANOW, &mode) == 0;
    }
    // Closes what is still open. Whoever closes an end earlier must set it to -1, or the number
    // would be closed a second time, by then perhaps belonging to another file.
    ~Terminal()
    {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
};

// Runs the program with its stdout on a terminal; what it wrote there is
// put in the result's out.
ProgramResult runOnTerminal(const std::vector<std::string>& arguments, ProgramOptions options, bool* opened)
{
    // Sets *opened to false and returns an empty result when there is no terminal; the caller must
    // look at it before the result.
    Terminal terminal;
    *opened = terminal.open();
    if (!*opened) return {};
    options.stdoutFd = terminal.slave;
    RunningProgram running = startProgram(arguments, options);
    // The child now has the slave as its output, and the copy here must go: as long as any slave
    // end is open, reading the master does not report that the program has finished.
    close(terminal.slave);
    terminal.slave = -1;
    // The terminal's buffer is small: read it while the program writes.
    std::string shown;
    // Bounds the reading loop, as the program could hang with the terminal open.
    const double deadline = secondsNow() + options.timeoutSeconds;
    char chunk[4096];
    while (secondsNow() < deadline) {
        // Waits at most 100 ms at a time, so that the deadline is looked at again even when
        // nothing arrives. A timeout and an interrupted poll both just go round once more.
        pollfd ready = {terminal.master, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0) continue;
        const ssize_t got = read(terminal.master, chunk, sizeof chunk);
        if (got > 0) {
            shown.append(chunk, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // EIO: the program has closed it
        }
    }
    // Called only after the reading has ended, as a program blocked on a full terminal buffer
    // would never finish. It supplies the status and standard error; the output is put in by hand,
    // since it went to the terminal.
    ProgramResult r = finishProgram(&running, options.timeoutSeconds);
    r.out = shown;
    return r;
}

TEST_F(CheckE2e, ColourWhereItIsWanted)
{
    // Gives one finding of each shape that colour treats differently: a text followed by a mark, a
    // line of marks only, and a wrong line end without any mark. The binary file adds a summary
    // with a skipped part.
    plant({{"a.txt", "ok\r\nx \r\n  \r\n"}, {"b.txt", "p\n"}, {"bin.dat", nulBytes}});
    const std::vector<std::string> names = {"a.txt", "b.txt", "bin.dat"};
    const std::string plainText =
        "a.txt:2: 1 trailing blank: x·\n"
        "a.txt:3: 2 trailing blanks: ··\n"
        "b.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
        "2 files checked, 2 with findings, 3 findings, 1 skipped as binary\n";
    // Built from the same pieces as the plain text: the name, the line number and the run of marks
    // are coloured, while the colons, the messages and the summary are not. Two marks in a row
    // share one pair of sequences.
    const std::string coloured = magenta("a.txt") + ":" + green("2") + ": 1 trailing blank: x" + onRed("·") + "\n" +
                                 magenta("a.txt") + ":" + green("3") + ": 2 trailing blanks: " + onRed("··") + "\n" +
                                 magenta("b.txt") + ":" + green("1") +
                                 ": LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n" +
                                 "2 files checked, 2 with findings, 3 findings, 1 skipped as binary\n";
    const std::string gnu =
        "a.txt:2: 1 trailing blank\n"
        "a.txt:3: 2 trailing blanks\n"
        "b.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
        "2 files checked, 2 with findings, 3 findings, 1 skipped as binary\n";
    struct ColourCase {
        const char* what;
        std::vector<std::string> options;
        std::vector<std::string> environment;
        bool onTerminal;
        // A reference to one of the three strings above, which outlive the table.
        const std::string& out;
    };
    // An explicit setting beats the environment, in a pipe and on a terminal alike. Under auto,
    // colour needs a terminal that is not dumb and no NO_COLOR; an empty NO_COLOR counts as not
    // set.
    const ColourCase cases[] = {
        {"auto into a pipe", {}, {}, false, plainText},
        {"always into a pipe", {"--color=always"}, {}, false, coloured},
        {"bare --color is always", {"--color"}, {}, false, coloured},
        {"--colour too", {"--colour=always"}, {}, false, coloured},
        {"always wins over NO_COLOR", {"--color=always"}, {"NO_COLOR=1"}, false, coloured},
        {"never into a pipe", {"--color=never"}, {}, false, plainText},
        {"gnu is never coloured", {"--format=gnu", "--color=always"}, {}, false, gnu},
        {"auto on a terminal", {}, {}, true, coloured},
        {"auto on a terminal with NO_COLOR", {}, {"NO_COLOR=1"}, true, plainText},
        {"auto on a terminal with an empty NO_COLOR", {}, {"NO_COLOR="}, true, coloured},
        {"auto on a dumb terminal", {}, {"TERM=dumb"}, true, plainText},
        {"never on a terminal", {"--color=never"}, {}, true, plainText},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), names.begin(), names.end());
        ProgramResult r;
        if (c.onTerminal) {
            bool opened = false;
            r = runOnTerminal(arguments, checkOptions(c.environment), &opened);
            // A skip returns from the whole test, so the rows after this one are not run either.
            // The rows without a terminal that stand before it have been compared by then.
            if (!opened) GTEST_SKIP() << "no pseudo-terminal";
        } else {
            r = check(arguments, c.environment);
        }
        expectRun(r, c.out, "", 1);
    }
}

TEST_F(CheckE2e, ExitStatusesAndTheCommandLine)
{
    plant({{"clean.txt", "ok\r\n"}, {"dirty.txt", "x \r\n"}});
    const std::string tryHelp = "Try 'randveeg-check --help' for more information.\n";
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string err;
    };
    // Each refused command line prints one reason and the hint, checks nothing and ends with 2.
    // The conflict between --format=randveeg and --line-ends is tried in both orders, as it must
    // not depend on which option comes first. The list "names" does not exist, and no message says
    // so: the conflict is reported before the list is read.
    const UsageCase usage[] = {
        {{"--bogus", "clean.txt"}, "randveeg-check: unrecognized option '--bogus'\n" + tryHelp},
        {{"--format=xml", "clean.txt"},
         "randveeg-check: invalid argument 'xml' for '--format'\n"
         "Valid arguments are: 'text', 'gnu', 'github', 'json', 'randveeg'\n" +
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
    // Here --quiet takes away the summary and nothing else: findings are still printed, and json
    // keeps the object of a clean file. The short and long forms of the options are both used,
    // with the value of -j as a separate argument.
    const StatusCase statuses[] = {
        {{"clean.txt"}, "1 file checked, 0 with findings, 0 findings\n", 0},
        {{"--quiet", "clean.txt"}, "", 0},
        {{"-q", "dirty.txt"}, "dirty.txt:1: 1 trailing blank: x·\n", 1},
        {{"--format=github", "-q", "dirty.txt"}, "::error file=dirty.txt,line=1::1 trailing blank\n", 1},
        {{"--format=json", "--quiet", "clean.txt"},
         "{\"file\":\"clean.txt\",\"kind\":\"file\",\"status\":\"clean\",\"crlf\":1,\"lf\":0,\"cr\":0,"
         "\"findings\":0,\"blanks\":0}\n",
         0},
        {{"-j", "2", "--format=gnu", "clean.txt", "dirty.txt"},
         "dirty.txt:1: 1 trailing blank\n2 files checked, 1 with findings, 1 finding\n", 1},
        {{"--jobs=3", "--format=gnu", "dirty.txt"},
         "dirty.txt:1: 1 trailing blank\n1 file checked, 1 with findings, 1 finding\n", 1},
    };
    for (const StatusCase& c : statuses) {
        // The joined arguments serve as the name of the row in a failure message, since these rows
        // have no text of their own.
        std::string line;
        for (const std::string& a : c.arguments) line += " " + a;
        SCOPED_TRACE(line);
        expectRun(check(c.arguments), c.out, "", c.status);
    }

    const ProgramResult help = check({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Only the first line and the presence of each option are fixed, so the wording of the help
    // can change freely. A new option should be added to the list below.
    EXPECT_TRUE(help.out.starts_with("Usage: randveeg-check [OPTION]... [PATH]...\n")) << help.out;
    for (const char* option : {"--line-ends=", "--final-newline", "--exclude=", "--stdin-path=", "--format=",
                               "--color", "--quiet", "--fix", "--jobs=", "--files0-from=", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // The short form must print exactly the same text.
    expectRun(check({"-h"}), help.out, "", 0);

    const ProgramResult version = check({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.err, "");
    // Compares the beginning only, so that the test does not have to change with each version
    // number.
    EXPECT_TRUE(version.out.starts_with("randveeg-check (randveeg) ")) << version.out;
}

// Standard output that cannot be written: a message and status 2, even
// when every file is clean, and for --help and --version too. Past the
// limit on a file's size the write fails rather than the signal ending the
// run unannounced.
TEST_F(CheckE2e, AWriteErrorOnStandardOutputIsStatusTwo)
{
    // The sizes matter: 2,000 findings already make a report far beyond the limit of 4,096 bytes,
    // and 20,000 make one that is written in several pieces while the check is still going on.
    plant({{"clean.txt", "ok\r\n"},
           {"dirty.txt", repeated("x \r\n", 2000)},
           {"big.txt", repeated("y \r\n", 20000)}});
    struct WriteCase {
        std::vector<std::string> arguments;
        const char* to;                    // the device, or empty: a file in the tree
        unsigned long long fileSizeLimit;  // for the file in the tree
        const char* error;
    };
    // The device /dev/full refuses every write with "No space left on device", and the limit on
    // file size gives "File too large" partway. The first kind fails from the first byte, the
    // second after part of the report has been written.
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
        // O_TRUNC empties the file that an earlier row left in the tree, so that each row starts
        // from size 0 and meets its limit at the same point.
        const int fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) GTEST_SKIP() << "cannot open " << to;
        ProgramOptions options = checkOptions();
        options.stdoutFd = fd;
        options.fileSizeLimit = c.fileSizeLimit;
        const ProgramResult r = runProgram(c.arguments, options);
        close(fd);
        // Exceeding the size limit sends SIGXFSZ, which by default kills the process. A signal of
        // 0 shows that the program lived on to see the failed write and report it.
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.status, 2);
        // The whole of standard error is compared, so the failure must be reported once, however
        // many writes failed after the first.
        EXPECT_EQ(r.err, "randveeg-check: write error: "s + c.error + "\n");
    }
}

TEST_F(CheckE2e, DutchMessagesUnderADutchLocale)
{
    plant(formatTree);
    // LANG gives the character set, which the marks and the accented letters need, and LANGUAGE
    // chooses the language of the messages.
    const std::vector<std::string> dutch = {"LANG=C.UTF-8", "LANGUAGE=nl"};
    // The missing file is left out here, because its message contains text from the C library. The
    // findings are 2 in a.txt, 2 in b.txt and 1 in e.txt, so 5 in 3 of the 4 files checked.
    expectRun(check({"--final-newline", "a.txt", "b.txt", "c.txt", "bin.dat", "e.txt"}, dutch),
              "a.txt:2: 1 blanco teken vóór het regeleinde: x·\n"
              "a.txt:3: 1 blanco teken vóór het regeleinde: \\ty→\n"
              "b.txt:1: regeleinde LF, CR LF verwacht (0 CR LF, 2 LF, 0 CR in het bestand)\n"
              "b.txt:2: 1 blanco teken vóór het regeleinde: q·\n"
              "e.txt:2: geen regeleinde aan het eind van het bestand\n"
              "4 bestanden gecontroleerd, 3 met bevindingen, 5 bevindingen, 1 overgeslagen als binair bestand\n",
              "", 1);
    // One file takes the singular "bestand" while 0 findings take the plural, so the two numbers
    // of the summary choose their forms separately.
    expectRun(check({"--format=gnu", "c.txt"}, dutch), "1 bestand gecontroleerd, 0 met bevindingen, 0 bevindingen\n",
              "", 0);
    expectRun(check({"--bogus"}, dutch), "",
              "randveeg-check: onbekende optie '--bogus'\nTyp 'randveeg-check --help' voor meer informatie.\n", 2);
    // The system's own text for the error is the C library's affair.
    const ProgramResult missing = check({"missing.txt"}, dutch);
    // Only the part before the system's reason is compared, as that reason may or may not be
    // translated on the machine.
    EXPECT_TRUE(missing.err.starts_with("randveeg-check: missing.txt: kan niet worden geopend: ")) << missing.err;
    EXPECT_EQ(missing.out, "0 bestanden gecontroleerd, 0 met bevindingen, 0 bevindingen, 1 niet gecontroleerd\n");

    // For machines the messages stay English.
    expectRun(check(withNames({"--format=json"}), dutch), jsonOfFormatTree, "", 2);
}

// The tree of the parallel runs: 300 files in 7 directories, most of them
// with blanks at a line that varies, some with an LF; its listing is known.
struct ManyFiles {
    // The files in the order they were made, which is not the order of the walk: consecutive files
    // go to different directories.
    std::vector<TreeFile> files;
    // The complete expected output in the gnu format, findings and summary, in the order of the
    // walk.
    std::string listing;
};

ManyFiles manyFiles()
{
    ManyFiles many;
    // Sorting by the full name gives the order of the walk here because all names have the same
    // length and shape, with the slash in the same place. With names of varying length the two
    // orders could differ.
    std::map<std::string, std::string> byName;  // sorted as the walk goes
    unsigned long findings = 0;
    unsigned long withFindings = 0;
    for (int i = 0; i < 300; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "d%02d/f%03d.txt", i % 7, i);
        // From 0 to 4 clean lines first, which moves the findings to different lines. A multiple
        // of 15 that is not one of 11 ends up as an empty file, which is clean.
        const int before = i % 5;
        std::string bytes = repeated("ok\r\n", static_cast<unsigned long>(before));
        std::string listing;
        if (i % 3 != 0) {
            bytes += "x \t\r\n";
            listing += std::string(name) + ":" + std::to_string(before + 1) + ": 2 trailing blanks\n";
        }
        if (i % 11 == 0) {
            bytes += "y\n";
            // The number of CR LF lines before the LF, which is also the number of the line before
            // it: both the count in the message and the line number come from this.
            const int crlf = before + (i % 3 != 0 ? 1 : 0);
            listing += std::string(name) + ":" + std::to_string(crlf + 1) + ": LF line end, CR LF expected (" +
                       std::to_string(crlf) + " CR LF, 1 LF, 0 CR in the file)\n";
        }
        // Counts findings and files with findings separately, as a file can have both kinds. Of
        // the 300 files 200 have blanks and 28 an LF, 18 of them both, which gives 228 findings in
        // 210 files.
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

TEST_F(CheckE2e, ManyFilesGiveOneOutputAtAnyParallelism)
{
    const ManyFiles many = manyFiles();
    plant(many.files);
    // The last entry has no option at all and so tests the default number of jobs. The output must
    // be the same to the byte, although the files may be finished in any order.
    for (const std::vector<std::string>& jobs :
         {std::vector<std::string>{"-j", "1"}, {"-j", "8"}, {"--jobs=64"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(jobs.empty() ? "default" : jobs.back());
        std::vector<std::string> arguments = {"--format=gnu"};
        arguments.insert(arguments.end(), jobs.begin(), jobs.end());
        expectRun(check(arguments), many.listing, "", 1);
    }
}

// A thread that cannot be started (a limit on the user's processes, or on
// memory): the run goes on with the threads it has, the calling thread at
// least, and its output is the same. The first thread is the break watch's,
// the others are workers. So with a check thread that cannot have a
// descriptor table of its own (close_range missing before Linux 5.9, or
// refused by a sandbox, after its companion started): it checks on the
// shared table, as every thread once did.
TEST_F(CheckE2e, AThreadThatCannotStartLeavesTheOutputAsItIs)
{
    const ManyFiles many = manyFiles();
    plant(many.files);
    // The last three members are lists with commas that belong together by position: the call to
    // fail, which of its calls, counted from 1, and the error number it gives.
    struct ThreadCase {
        const char* what;
        std::string calls;
        std::string at;
        std::string errors;
    };
    // The errors are Linux numbers: 11 is EAGAIN, which pthread_create returns when there are no
    // resources for a thread, 38 is ENOSYS for a missing system call and 1 is EPERM for a refused
    // one. With the first creation being the break watch's, failing the third leaves exactly one
    // worker.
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
        // The shim is loaded into the checker through LD_PRELOAD and takes its orders from the
        // environment. Standard error must stay empty: losing a thread is no error to the user.
        expectRun(check({"--format=gnu", "-j", "4"},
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
TEST_F(CheckE2e, OneDirtyFileGivesOneOutputAtAnyParallelism)
{
    // The five kinds of line take turns, so that findings, escapes, invalid bytes and clean lines
    // are mixed all through the file. With every fifth line clean, 24,000 of the 30,000 lines have
    // a finding.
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
    // All line ends are CR LF, so both rules find the same; what differs is the way through the
    // program by which they find it.
    for (const char* rule : {"--line-ends=crlf", "--line-ends=any"}) {
        for (const char* format : {"--format=text", "--format=gnu", "--format=github", "--format=json"}) {
            SCOPED_TRACE(std::string(rule) + " " + format);
            // Takes the varying arguments by value and adds the fixed ones behind them, so that
            // the runs to be compared differ in nothing but the jobs and the environment.
            const auto run = [&](std::vector<std::string> arguments,
                                 const std::vector<std::string>& environment = {}) {
                for (const char* argument : {rule, format, "--final-newline", "dirty.txt"})
                    arguments.push_back(argument);
                return check(arguments, environment);
            };
            // The run on one job is the reference. Its total is checked against a known number
            // below for the text format; for the other formats the test shows that the runs agree
            // with each other.
            const ProgramResult alone = run({"-j", "1"});
            // Stops the test here when the reference itself is wrong, as comparing the other runs
            // with it would then mean nothing.
            ASSERT_EQ(alone.status, 1);
            if (std::string(format) == "--format=text") {
                EXPECT_TRUE(alone.out.ends_with("\n1 file checked, 1 with findings, 24003 findings\n"));
            }
            for (const std::vector<std::string>& jobs : {std::vector<std::string>{"-j", "2"}, {"-j", "8"}, {}})
                expectRun(run(jobs), alone.out, "", 1);
            // Fails the third thread, the one for formatting, so the findings must be formatted
            // without it and still come out in the same order.
            expectRun(run({"-j", "2"}, {"LD_PRELOAD=" RANDVEEG_FAULT_SHIM, "RANDVEEG_FAULT_CALL=pthread_create",
                                        "RANDVEEG_FAULT_AT=3", "RANDVEEG_FAULT_ERRNO=11"}),
                      alone.out, "", 1);
        }
    }
}

// A big dirty file among small ones: its report is written while it grows,
// and the small files after it, checked meanwhile, must wait their turn.
TEST_F(CheckE2e, ABigFileKeepsItsPlaceAmongSmallOnes)
{
    // Makes a report of several megabytes from one file, so that the small files after it are long
    // finished while it is still being written.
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
        // Reuses the name with another first letter: a07.txt becomes z07.txt, which moves it
        // behind the big file.
        name[0] = 'z';
        plant({{name, "y \r\n"}});
        after += std::string(name) + ":1: 1 trailing blank: y·\n";
    }
    plant({{"m-big.txt", repeated("line \r\n", bigLines)}});
    // The total is 20 + 1 + 20 = 41 files and 20 + 200,000 + 20 = 200,040 findings. Every file has
    // at least one, so both file counts are 41.
    const std::string listing = before + bigListing + after + "41 files checked, 41 with findings, 200040 findings\n";
    for (const char* jobs : {"--jobs=1", "--jobs=8", "--jobs=3"}) {
        SCOPED_TRACE(jobs);
        expectRun(check({jobs}), listing, "", 1);
    }
    // Named first, before the small files.
    const ProgramResult first = check({"--jobs=8", "m-big.txt", "."});
    EXPECT_EQ(first.status, 1);
    // A failure prints the first 200 bytes only, as the whole output runs to megabytes.
    EXPECT_TRUE(first.out.starts_with(bigListing)) << first.out.substr(0, 200);
}

// The real POSIX layer's failures, made by the fault shim: the failing file
// is reported as not checked and the others as ever.
class CheckFaultE2e : public CheckTree {
protected:
    // Sizes that no other read of the run returns.
    void SetUp() override
    {
        // Each line has 4 bytes, so the files are 1,200, 1,600 and 2,000 bytes long. The tests
        // recognise the read of b.txt in the trace by its result of 1,600, so the sizes must stay
        // different from each other.
        plant({{"a.txt", repeated("a \r\n", 300)},
               {"b.txt", repeated("b \r\n", 400)},
               {"c.txt", repeated("c \r\n", 500)}});
    }

    // Adds the shim to the environment before the given settings. Each setting is a complete
    // NAME=value string that the shim reads.
    ProgramOptions shimmed(const std::vector<std::string>& settings) const
    {
        std::vector<std::string> environment = {"LD_PRELOAD=" RANDVEEG_FAULT_SHIM};
        environment.insert(environment.end(), settings.begin(), settings.end());
        return checkOptions(environment);
    }

    // The calls of a clean run, one "name result" each, in order.
    std::vector<std::pair<std::string, long>> trace() const
    {
        // Runs the same command line as the tests with faults do, so that a position counted here
        // means the same call there. The trace file lies in the tree but is not checked, since the
        // arguments name their files.
        const ProgramResult r = runProgram(arguments, shimmed({"RANDVEEG_FAULT_TRACE=" + path("trace")}));
        EXPECT_EQ(r.status, 1);
        std::vector<std::pair<std::string, long>> calls;
        // Reads pairs until the text ends or does not fit the pattern. The order of the lines is
        // what matters to the callers, which count calls of one name up to a certain point.
        std::istringstream lines(readFile(path("trace")));
        std::string name;
        long result = 0;
        while (lines >> name >> result) calls.emplace_back(name, result);
        return calls;
    }

    // The gnu listing of a file whose every line has one blank.
    static std::string listing(const std::string& name, int lines)
    {
        std::string out;
        for (int n = 1; n <= lines; ++n) out += name + ":" + std::to_string(n) + ": 1 trailing blank\n";
        return out;
    }

    // One file at a time, so that the calls come in the order of the files.
    const std::vector<std::string> arguments = {"--format=gnu", "-j", "1", "a.txt", "b.txt", "c.txt"};
};

// The shim fails a call by its number, not by its file, so the test first finds out in a clean run
// which read and which open belong to b.txt. That holds because one job makes the calls come in
// the same order each time.
TEST_F(CheckFaultE2e, AFailingReadOrOpenLeavesOneFileUnchecked)
{
    const auto calls = trace();
    // b.txt's first read and the open before it.
    unsigned long reads = 0;
    unsigned long opens = 0;
    unsigned long readOfB = 0;
    unsigned long openOfB = 0;
    // Counts opens and reads until the first read that returns the size of b.txt. The last open
    // seen by then is taken as the one that belongs to it.
    for (const auto& [name, result] : calls) {
        if (name == "open") ++opens;
        if (name != "read") continue;
        ++reads;
        if (result == static_cast<long>(readFile(path("b.txt")).size())) {
            readOfB = reads;
            openOfB = opens;
            break;
        }
    }
    // If the file were read in pieces, no result would equal its size and the number would stay 0.
    // Stopping here avoids a run in which no fault is made at all.
    ASSERT_NE(readOfB, 0u) << "the clean run never read b.txt in one piece";

    // The files before and after the failing one are reported in full: 300 + 500 = 800 findings.
    // Nothing of b.txt appears, not even in part.
    const std::string out = listing("a.txt", 300) + listing("c.txt", 500) +
                            "2 files checked, 2 with findings, 800 findings, 1 not checked\n";
    struct FaultCase {
        const char* call;
        unsigned long at;
        int error;
        std::string err;
    };
    // The same file fails in two places, and the message tells them apart: "cannot read" for the
    // read, "cannot open" for the open, each with the system's own reason.
    const FaultCase cases[] = {
        {"read", readOfB, EIO, "randveeg-check: b.txt: cannot read: Input/output error\n"},
        {"open", openOfB, EMFILE, "randveeg-check: b.txt: cannot open: Too many open files\n"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.call);
        const ProgramResult r = runProgram(
            arguments, shimmed({"RANDVEEG_FAULT_CALL="s + c.call, "RANDVEEG_FAULT_AT=" + std::to_string(c.at),
                                "RANDVEEG_FAULT_ERRNO=" + std::to_string(c.error)}));
        expectRun(r, out, c.err, 2);
    }
}

// The open for the listing, after the census has passed the file, fails:
// the message gives the reason the system gave, not a change of the file.
// When the checker's own open of it goes through, the file is listed all
// the same.
TEST_F(CheckFaultE2e, AFailingOpenForTheListingSaysWhy)
{
    // Counts as in the test above, but needs only the open: the one before the read of the census,
    // from which the later ones are counted on.
    unsigned long opens = 0;
    unsigned long openOfB = 0;
    for (const auto& [name, result] : trace()) {
        if (name == "open") ++opens;
        if (name == "read" && result == static_cast<long>(readFile(path("b.txt")).size())) {
            openOfB = opens;
            break;
        }
    }
    ASSERT_NE(openOfB, 0u) << "the clean run never read b.txt in one piece";
    // The next open after the census's is the one for the listing.
    const std::string listingOpen = std::to_string(openOfB + 1);
    // This number holds for a run in which the listing's open has already failed, and the checker
    // then tries the name itself. In the clean run that was traced, the same number would be
    // another call.
    const std::string ownOpen = std::to_string(openOfB + 2);

    const std::string withoutB = listing("a.txt", 300) + listing("c.txt", 500) +
                                 "2 files checked, 2 with findings, 800 findings, 1 not checked\n";
    struct FaultCase {
        const char* what;
        std::vector<std::string> faults;
        std::string out;
        std::string err;
        int status;
    };
    // To keep b.txt unlisted both opens have to fail, hence two entries in each list. In the last
    // row only the first one fails and the second brings the file back: 300 + 400 + 500 = 1,200
    // findings, status 1, and no message.
    const FaultCase cases[] = {
        {"no permission",
         {"RANDVEEG_FAULT_CALL=open,open", "RANDVEEG_FAULT_AT=" + listingOpen + "," + ownOpen,
          "RANDVEEG_FAULT_ERRNO=" + std::to_string(EACCES) + "," + std::to_string(EACCES)},
         withoutB, "randveeg-check: b.txt: cannot open: Permission denied\n", 2},
        {"an I/O error",
         {"RANDVEEG_FAULT_CALL=open,open", "RANDVEEG_FAULT_AT=" + listingOpen + "," + ownOpen,
          "RANDVEEG_FAULT_ERRNO=" + std::to_string(EIO) + "," + std::to_string(EIO)},
         withoutB, "randveeg-check: b.txt: cannot open: Input/output error\n", 2},
        {"no descriptor for the engine's open only: the file is listed",
         {"RANDVEEG_FAULT_CALL=open", "RANDVEEG_FAULT_AT=" + listingOpen,
          "RANDVEEG_FAULT_ERRNO=" + std::to_string(EMFILE)},
         listing("a.txt", 300) + listing("b.txt", 400) + listing("c.txt", 500) +
             "3 files checked, 3 with findings, 1200 findings\n",
         "", 1},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(runProgram(arguments, shimmed(c.faults)), c.out, c.err, c.status);
    }
}

// The file swapped between the engine's census and the checker's own
// listing, which opens the name again: the shim stops the run right before
// that open, and another file is renamed into the name meanwhile. Its lines
// never passed the census, so nothing of it is listed under the first
// file's name: the file is refused as changed.
TEST_F(CheckFaultE2e, AFileSwappedBeforeTheListingIsRefused)
{
    // The number of the open at which the run stops selects the moment of the swap, before the
    // engine's listing or before the checker's own.
    struct SwapCase {
        const char* what;
        std::string counted;  // what the engine's census reads
        int stopAtOpen;       // 2: the open after the census's; 3: the one after that
    };
    // Longer than the 16,384 bytes that are shown of a line, so that the engine cuts it and the
    // checker has to open the file again for its own listing.
    const std::string longLine(20000, 'x');
    const std::string cutLine = "een\r\n" + longLine + " \r\ndrie \r\n" + repeated("\r\n", 200);
    const SwapCase cases[] = {
        {"mixed line ends", "een \r\ntwee\n", 2},
        {"a line the engine cut, swapped before the engine's listing", cutLine, 2},
        {"a line the engine cut, swapped before the checker's own listing", cutLine, 3},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Planted anew for each row, because the rename at the end of the previous one has used up
        // other.txt and replaced f.txt. The replacement has 50 lines with blanks, so listing it by
        // mistake would be plain to see.
        plant({{"f.txt", c.counted}, {"other.txt", repeated("ander  \r\n", 50)}});
        ProgramOptions options = shimmed({"RANDVEEG_STOP_AT_OPEN=" + std::to_string(c.stopAtOpen)});
        RunningProgram running = startProgram({"--format=gnu", "f.txt"}, options);
        const bool stopped = waitUntilStopped(running.pid, 10);
        // An EXPECT and not an ASSERT: returning here would leave the child behind, while the
        // lines below still let it run on and collect it.
        EXPECT_TRUE(stopped) << "the run did not stop before its second open";
        if (stopped) {
            // The rename replaces the name in one step while the run stands still, so the next
            // open gets the other file. Without the stop it would be chance on which side of the
            // open the swap falls.
            EXPECT_EQ(std::rename(path("other.txt").c_str(), path("f.txt").c_str()), 0);
        }
        // Sent in any case: a child that stopped just after the wait gave up would otherwise stay
        // stopped, and to one that is running the signal does nothing by default.
        kill(running.pid, SIGCONT);
        // Neither the old nor the new content is reported. The file counts as not checked, so the
        // status is 2 and a rerun is the way to a result.
        expectRun(finishProgram(&running, 10), "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
                  "randveeg-check: f.txt: cannot open: the file changed while it was read\n", 2);
    }
}

}  // namespace
