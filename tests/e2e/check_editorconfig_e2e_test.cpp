// randveeg-check's reading of .editorconfig files in a walk and for files
// named, stdout, stderr and exit status compared byte for byte: the nearer
// file and the later section say over the farther, root = true stops the
// search, and a .editorconfig is read only as a regular file of its own
// directory, never through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

class CheckEditorConfigE2e : public CheckCases {};

struct RunCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string out;
};

// Show the files of a tree said over by nearer ones, with or without the
// listing's threads: the top's [*] and [*.md] at every depth, a nested
// file that adds to them, one below root = true (any case) that replaces
// them, values of any case.
TEST_F(CheckEditorConfigE2e, TheNearerFileAndTheLaterSectionSayOver)
{
    plant({
        {".editorconfig", "root = true\n[*]\nend_of_line = lf\ntrim_trailing_whitespace = false\n"
                          "[*.md]\nend_of_line = CRLF\n"},
        {"deep/er/c.md", "c\r\n"},
        {"deep/er/d.txt", "d \n"},
        {"inner/.editorconfig", "[*.txt]\nend_of_line = crlf\n"},
        {"inner/a.txt", "a \r\n"},
        {"inner/sub/e.txt", "e\n"},
        {"rooted/.editorconfig", "root = TRUE\n[*.txt]\ninsert_final_newline = True\n[.editorconfig]\nend_of_line = lf\n"},
        {"rooted/b.txt", "b\n"},
        {"rooted/f.txt", "f"},
    });
    const std::string walked = "inner/sub/e.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
                               "rooted/b.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
                               "rooted/f.txt:1: no line end at the end of the file\n"
                               "9 files checked, 3 with findings, 3 findings\n";
    const RunCase cases[] = {
        {"one thread", {"-j1"}, walked},
        {"the listing's threads", {"-j4"}, walked},
        {"a directory below the top walked", {"inner"},
         "inner/sub/e.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
         "3 files checked, 1 with findings, 1 finding\n"},
        {"files named, read by path",
         {"deep/er/c.md", "deep/er/d.txt", "inner/a.txt", "rooted/f.txt"},
         "rooted/f.txt:1: no line end at the end of the file\n"
         "4 files checked, 1 with findings, 1 finding\n"},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectRun(checkCrlf(c.arguments), c.out, "", 1);
    }
}

// Show that a .editorconfig that is a link is not followed, whether the
// walk lists its directory or it lies above the walk's top or a file named:
// its rules (LF) would make both files clean.
TEST_F(CheckEditorConfigE2e, ALinkedEditorConfigIsNotFollowed)
{
    plant({
        {".editorconfig", "root = true\r\n"},
        {"elsewhere.ini", "[*]\r\nend_of_line = lf\r\n"},
        {"linked/a.txt", "a\n"},
        {"up/in/c.txt", "c\n"},
    });
    ASSERT_EQ(symlink("../elsewhere.ini", path("linked/.editorconfig").c_str()), 0);
    ASSERT_EQ(symlink("../elsewhere.ini", path("up/.editorconfig").c_str()), 0);
    const std::string a = "linked/a.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n";
    const std::string c = "up/in/c.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n";
    const RunCase cases[] = {
        {"the whole tree", {}, a + c + "4 files checked, 2 with findings, 2 findings\n"},
        {"the linked file's directory walked", {"linked"}, a + "1 file checked, 1 with findings, 1 finding\n"},
        {"the linked file above the top", {"up/in"}, c + "1 file checked, 1 with findings, 1 finding\n"},
        {"files named", {"linked/a.txt", "up/in/c.txt"}, a + c + "2 files checked, 2 with findings, 2 findings\n"},
    };
    for (const RunCase& run : cases) {
        SCOPED_TRACE(run.what);
        expectRun(checkCrlf(run.arguments), run.out, "", 1);
    }
}

// Show that a FIFO named .editorconfig is not opened to wait for a writer,
// in a walk or above a file named: the run goes on by the other rules.
TEST_F(CheckEditorConfigE2e, AnEditorConfigThatIsNoFileIsPassedOver)
{
    plant({{".editorconfig", "root = true\r\n"}, {"fifo/b.txt", "b\n"}});
    ASSERT_EQ(mkfifo(path("fifo/.editorconfig").c_str(), 0644), 0);
    const std::string b = "fifo/b.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n";
    const RunCase cases[] = {
        {"walked", {}, b + "2 files checked, 1 with findings, 1 finding\n"},
        {"named", {"fifo/b.txt"}, b + "1 file checked, 1 with findings, 1 finding\n"},
    };
    for (const RunCase& run : cases) {
        SCOPED_TRACE(run.what);
        expectRun(checkCrlf(run.arguments), run.out, "", 1);
    }
}

// Show that under end_of_line = cr a lone CR ends a line: the blanks before
// it are trailing blanks, found and mended alike, each line numbered; an
// LF or a CR LF is a line end of the wrong kind, made CR; and the mended
// file is clean.
TEST_F(CheckEditorConfigE2e, EndOfLineCrEndsALineAtALoneCr)
{
    plant({{".editorconfig", "root = true\n[*.txt]\nend_of_line = cr\n"},
           {"c.txt", "one  \rtwo\t\r"},
           {"m.txt", "a\rb \r\nc\n"}});
    expectRun(check({"--format=gnu", "c.txt", "m.txt"}),
              "c.txt:1:4: 2 trailing blanks\n"
              "c.txt:2:4: 1 trailing blank\n"
              "m.txt:2:2: 1 trailing blank\n"
              "m.txt:2:3: CR LF line end, CR expected (1 CR LF, 1 LF, 1 CR in the file)\n"
              "2 files checked, 2 with findings, 4 findings\n",
              "", 1);
    expectRun(check({"--fix", "--quiet", "c.txt", "m.txt"}),
              "c.txt:1: 2 trailing blanks: one··\n"
              "c.txt:2: 1 trailing blank: two→\n"
              "c.txt: mended: trailing blanks removed\n"
              "m.txt:2: 1 trailing blank: b·\n"
              "m.txt:2: CR LF line end, CR expected (1 CR LF, 1 LF, 1 CR in the file)\n"
              "m.txt: mended: trailing blanks removed, line ends made CR\n",
              "", 1);
    EXPECT_EQ(readFile(path("c.txt")), "one\rtwo\r");
    EXPECT_EQ(readFile(path("m.txt")), "a\rb\rc\r");
    expectRun(check({"c.txt", "m.txt"}), "2 files checked, 0 with findings, 0 findings\n", "", 0);
}

}  // namespace
