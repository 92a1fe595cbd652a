// randveeg-check run as a user runs it, stdout, stderr and exit status
// compared byte for byte: the line model on fixture files: line ends under each rule, trailing
// blanks, long lines, binaries, and the bytes of names and texts shown.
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

// Plants small trees of exact bytes, runs the program on them and pins the whole output, so a
// changed word, count or column in a message fails here. The tests hand tables to runCases of the
// CheckCases base: a row gives a title, the files, the arguments, the expected stdout and stderr,
// the exit status and sometimes an environment setting. Where a run needs a standard input, the
// tree is planted by hand and the run goes through runProgram and expectRun. Status 1 means
// findings; 0 means none, even when binaries were skipped.
class CheckLinesE2e : public CheckCases {};

TEST_F(CheckLinesE2e, LineEndsUnderEachRule)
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
        {"the default is any: an LF file has its blanks only, a mixed file is held to the kind most lines have",
         {{"u.txt", "one\ntwo \n"}, {"v.txt", "a\r\nb\nc\n"}, {"w.txt", "a\nb\r\n"}},
         {},
         "u.txt:2: 1 trailing blank: two·\n"
         "v.txt:1: CR LF line end, LF expected (1 CR LF, 2 LF, 0 CR in the file)\n"
         "w.txt:1: LF line end, CR LF expected (1 CR LF, 1 LF, 0 CR in the file)\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"--default-line-ends=crlf: an LF file under no other rule",
         {{"u.txt", "one\ntwo \n"}},
         {"--default-line-ends=crlf"},
         "u.txt:1: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "u.txt:2: 1 trailing blank: two·\n"
         "1 file checked, 1 with findings, 2 findings\n",
         "",
         1},
        {"--default-line-ends=lf yields to .editorconfig, --line-ends does not",
         {{".editorconfig", "[c.txt]\nend_of_line = crlf\n"}, {"c.txt", "a\r\n"}, {"l.txt", "a\r\n"}},
         {"--default-line-ends=lf", "c.txt", "l.txt"},
         "l.txt:1: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n"
         "2 files checked, 1 with findings, 1 finding\n",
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
        {"--line-ends=any: one kind throughout is clean, the kind most line ends have is expected",
         {{"crlf.txt", "x\r\ny\r\n"}, {"lf.txt", "one\ntwo \n"}, {"v.txt", "a\nb\r\nc\n"}},
         {"--line-ends=any"},
         "lf.txt:2: 1 trailing blank: two·\n"
         "v.txt:2: CR LF line end, LF expected (1 CR LF, 2 LF, 0 CR in the file)\n"
         "3 files checked, 2 with findings, 2 findings\n",
         "",
         1},
    });
}

// These rows fix what counts as a trailing blank and how it is drawn: the markers stand for the
// blanks at the end of the line only. A TAB further in is written as \t, so "\tlast \t" comes out
// as \tlast·→ with 2 blanks.
TEST_F(CheckLinesE2e, TrailingBlanksAreListedWithTheirLines)
{
    // The last line of the first row has no line end; its blanks are still found, and the missing
    // line end is no finding by itself. In eofblank.txt the final Ctrl+Z is taken off before
    // blanks are looked for, so the space ahead of it is trailing. The NUL row needs the s suffix:
    // built from a plain literal, the string would stop at the NUL and the file would hold just
    // "a".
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

// A line longer than the shown limit must not disturb the numbering or the columns of what
// follows, so each row has findings after or beyond a long line.
TEST_F(CheckLinesE2e, LongLinesKeepTheirRealLineNumbers)
{
    // Enough short lines that the long ones do not make the file look like
    // anything but text.
    const std::string padding = repeated("z\r\n", 400);
    const std::string longFile = "first\r\n" + std::string(39998, 'y') +
                                 "  \r\nthree\r\nfour\r\nfive \t\r\n" + padding + "lf\nend\r\n";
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
         "long.txt:2:39999: 2 trailing blanks\n"
         "long.txt:5:5: 2 trailing blanks\n"
         "long.txt:406:3: LF line end, CR LF expected (406 CR LF, 1 LF, 0 CR in the file)\n"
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
TEST_F(CheckLinesE2e, TextAsGitSeesItAndBinariesSkippedByEveryRoute)
{
    // 300 bytes stay far below the limit at which shown text is cut, so the expected output can
    // repeat the line in full.
    const std::string longLine(300, 'w');
    // Two text files and two with a NUL. The blanks before the line ends in the binary files are
    // bait: if either were read as text, it would add findings. The s suffix keeps the bytes after
    // the first NUL.
    const std::vector<TreeFile> files = {
        {"long.md", longLine + "  \n" + longLine + "\n"},
        {"big.txt", fewLineEnds},
        {"image.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR \r\n"s},
        {"crlfnul.txt", "a\0b \r\nc\r\n"s},
    };
    // Shared by the walked and the named run, which must agree: long.md has the one finding,
    // big.txt has none, and both binaries are only counted.
    const std::string summary = "2 files checked, 1 with findings, 1 finding, 2 skipped as binary\n";
    // The last row leaves out long.md, so nothing is left to report and skipped files alone give
    // status 0.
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
    // The rows above give no standard input, so the third route, a list of names, is run by hand
    // on the same files.
    plant(files);
    ProgramOptions options = checkOptions();
    // Names are separated by NUL, and the last one goes without. The two binaries stand around
    // long.md, so a skip must not end the reading of the list.
    options.stdinFd = pipeHolding("image.png\0long.md\0crlfnul.txt"s);
    const ProgramResult listed = runProgram({"--line-ends=any", "--files0-from=-"}, options);
    // The test still holds the descriptor after the run and closes it before comparing, whatever
    // the comparison finds.
    close(options.stdinFd);
    // big.txt is not in the list, so 1 file is checked here instead of 2.
    expectRun(listed,
              "long.md:1: 2 trailing blanks: " + longLine + "··\n"
                  "1 file checked, 1 with findings, 1 finding, 2 skipped as binary\n",
              "", 1);
}

// Text and names go through the same escaping, but the result depends on the format and the
// locale. Without an environment setting the rows expect UTF-8 output; LANG=C switches to
// single-byte rules.
TEST_F(CheckLinesE2e, ControlBytesAndInvalidUtf8AreShownEscaped)
{
    // The rows below pick files by index, so new entries belong at the end. The literal of c1.txt
    // is split after \x85 because a hex escape takes all hex digits that follow, and the d would
    // become part of it. The bytes C2 85 are one character in UTF-8, the control U+0085.
    const std::vector<TreeFile> controls = {
        {"esc\x1bname.txt", "a\x1b[31m \r\n"},
        {"new\nline.txt", "x \r\n"},
        {"ctl.txt", "b\x7f\x01\tc \r\n"},
        {"c1.txt", "c\xc2\x85" "d \r\n"},
    };
    // \xff never occurs in UTF-8, and \xc3 opens a two-byte sequence that the space does not
    // complete; both must be escaped without harming the blank after them.
    const std::vector<TreeFile> invalid = {
        {"bad\xffname.txt", "b\xff\xc3 \r\n"},
        {"café.txt", "é \r\n"},
        {"q\"b\\s.txt", "say \"hi\"\\\x01 \r\n"},
    };
    // Take c1.txt: in UTF-8 both bytes of the control are escaped, \xc2\x85, while under LANG=C
    // each byte is judged alone, so C2 is kept and only 85 is escaped. Since backslashes are not
    // doubled, a backslash followed by byte 01 shows as \\x01. Columns count the bytes of the
    // file, not the escaped text: ESC is one column, so the blank after "a", ESC and "[31m" is at
    // 7, and endColumn 8 is just past it. Files come in the order of their raw names, C3 before
    // E9.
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
         "::error file=cr%0Dname.txt,line=1,col=2,endColumn=3::1 trailing blank\n"
         "::error file=esc\\x1bname.txt,line=1,col=7,endColumn=8::1 trailing blank\n"
         "::error file=new%0Aline.txt,line=1,col=2,endColumn=3::1 trailing blank\n"
         "3 files checked, 3 with findings, 3 findings\n",
         "",
         1},
        {"github is UTF-8 in any locale: a Latin-1 byte is escaped, UTF-8 kept",
         {{"caf\xe9.txt", "x \r\n"}, {"café.txt", "y \r\n"}},
         {"--format=github"},
         "::error file=café.txt,line=1,col=2,endColumn=3::1 trailing blank\n"
         "::error file=caf\\xe9.txt,line=1,col=2,endColumn=3::1 trailing blank\n"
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
         "bad\xffname.txt:1:4: 1 trailing blank\n"
         "esc\x1bname.txt:1:7: 1 trailing blank\n"
         "new\nline.txt:1:2: 1 trailing blank\n"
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

}  // namespace
