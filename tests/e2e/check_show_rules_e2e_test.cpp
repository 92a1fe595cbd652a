// randveeg-check --show-rules run as a user runs it: which files a run
// would check, in its order, each with the rules it would be checked by,
// compared byte for byte; nothing is read of the files themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

class CheckShowRulesE2e : public CheckCases {};

const std::string defaults = ": line-ends=any trailing-blanks=yes final-line-end=no blank-at-eof=no contents=detect\n";
// In a git work tree blank lines at the end count, as for git diff --check.
const std::string gitDefaults =
    ": line-ends=any trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=detect\n";

// A work tree in which every source says something: attributes (eol,
// text, binary, a macro), .editorconfig below them, an ignored file and a
// name that is no UTF-8. Files that would be findings or binary by their
// bytes show only their rules: nothing of them is read.
const std::vector<TreeFile> ruledTree = {
    {".gitignore", "*.log\n"},
    // eol makes a path text, as git converts it whatever it holds.
    {".gitattributes", "[attr]lfscript eol=lf\n*.sh lfscript\n*.png binary\n*.dat text\n*.txt -text\n"},
    {".editorconfig", "root = true\n[*.md]\ntrim_trailing_whitespace = false\ninsert_final_newline = true\n"
                      "[*.sh]\nend_of_line = crlf\n"},
    {"a.sh", "x \n"},
    {"b.png", std::string("\x89PNG\0\0", 6)},
    {"c.dat", std::string("a\0b\r\n", 5)},
    {"d.md", "two spaces  \n"},
    {"e.txt", "x\n"},
    {"f.log", "x \n"},
    {"sub/g\xff h.c", "x\n"},
};

// The whole tree, at one check and at many: the lines come in the walk's
// order however the checks interleave, with the rules each file's own
// check asked of its attributes.
TEST_F(CheckShowRulesE2e, EveryFileOfAWalkWithTheRulesItsPathGets)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant(ruledTree);
    const std::string text = ".editorconfig" + gitDefaults + ".gitattributes" + gitDefaults + ".gitignore" +
                             gitDefaults +
                             "a.sh: line-ends=lf trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=text\n"
                             "b.png: line-ends=any trailing-blanks=yes final-line-end=no blank-at-eof=yes "
                             "contents=binary\n"
                             "c.dat: line-ends=lf trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=text\n"
                             "d.md: line-ends=any trailing-blanks=no final-line-end=yes blank-at-eof=yes contents=detect\n"
                             "e.txt: line-ends=any trailing-blanks=yes final-line-end=no blank-at-eof=yes "
                             "contents=binary\n"
                             "sub/g\\xff h.c" +
                             gitDefaults;
    for (const char* jobs : {"-j1", "-j8"}) {
        SCOPED_TRACE(jobs);
        expectRun(check({jobs, "--show-rules"}), text, "", 0);
        // --quiet changes nothing: there is no summary to leave out.
        expectRun(check({jobs, "--show-rules", "--quiet", "--format=gnu"}), text, "", 0);
    }
    // Each object: the file's members, then its rules.
    const auto json = [](const std::string& file, const char* lineEnds, const char* contents) {
        return "{" + file + R"(,"kind":"rules","line_ends":")" + lineEnds +
               R"(","trailing_blanks":true,"final_line_end":false,"blank_at_eof":true,"contents":")" + contents + "\"}\n";
    };
    expectRun(
        check({"--show-rules", "--format=json", "a.sh", "b.png", "f.log", "sub"}),
        json(R"("file":"a.sh")", "lf", "text") + json(R"("file":"b.png")", "any", "binary") +
            json(R"("file":"f.log")", "any", "detect") +
            json("\"file\":\"sub/g\xEF\xBF\xBD h.c\",\"file_base64\":\"c3ViL2f/IGguYw==\"", "any", "detect"),
        "", 0);
}

// What the command line says is shown over every file's own rules; outside
// a work tree .editorconfig alone says anything; standard input takes the
// rules of --stdin-path; a name that cannot be looked at is an error, and
// the others are shown all the same.
TEST_F(CheckShowRulesE2e, TheCommandLineStandardInputAndErrors)
{
    const std::vector<TreeFile> files = {
        {".editorconfig", "root = true\n[*.py]\nend_of_line = lf\ninsert_final_newline = false\n"},
        {"a.py", "x\n"},
        {"b.c", "x\n"},
    };
    runCases({
        {"outside git, .editorconfig alone",
         files,
         {"--show-rules", "a.py", "b.c"},
         "a.py: line-ends=lf trailing-blanks=yes final-line-end=no blank-at-eof=no contents=detect\nb.c" + defaults,
         "",
         0},
        {"the command line over .editorconfig",
         files,
         {"--show-rules", "--line-ends=any", "--final-newline", "a.py", "b.c"},
         "a.py: line-ends=any trailing-blanks=yes final-line-end=yes blank-at-eof=no contents=detect\n"
         "b.c: line-ends=any trailing-blanks=yes final-line-end=yes blank-at-eof=no contents=detect\n",
         "",
         0},
        {"--default-line-ends: where nothing else says",
         files,
         {"--show-rules", "--default-line-ends=crlf", "a.py", "b.c"},
         "a.py: line-ends=lf trailing-blanks=yes final-line-end=no blank-at-eof=no contents=detect\n"
         "b.c: line-ends=crlf trailing-blanks=yes final-line-end=no blank-at-eof=no contents=detect\n",
         "",
         0},
        {"standard input by the rules of --stdin-path",
         files,
         {"--show-rules", "--stdin-path=src/x.py", "-"},
         "(standard input): line-ends=lf trailing-blanks=yes final-line-end=no blank-at-eof=no contents=detect\n",
         "",
         0},
        {"a name that is missing",
         files,
         {"--show-rules", "missing.c", "b.c"},
         "b.c" + defaults,
         "randveeg-check: missing.c: cannot open: No such file or directory\n",
         2},
    });
}

TEST_F(CheckShowRulesE2e, CannotBeCombinedWithWhatChecksOrMends)
{
    const std::string refusal =
        "randveeg-check: --show-rules checks nothing: it cannot be combined with --fix "
        "or --format=randveeg\nTry 'randveeg-check --help' for more information.\n";
    runCases({
        {"with --fix", {{"a.c", "x \n"}}, {"--show-rules", "--fix", "a.c"}, "", refusal, 2},
        {"with --format=randveeg",
         {{"a.c", "x \n"}},
         {"--format=randveeg", "--show-rules", "a.c"},
         "",
         refusal,
         2},
        {"in Dutch",
         {{"a.c", "x \n"}},
         {"--show-rules", "--fix", "a.c"},
         "",
         "randveeg-check: --show-rules controleert niets: het gaat niet samen met --fix of "
         "--format=randveeg\n"
         "Typ 'randveeg-check --help' voor meer informatie.\n",
         2,
         {"LANG=C.UTF-8", "LANGUAGE=nl"}},
    });
}

}  // namespace
