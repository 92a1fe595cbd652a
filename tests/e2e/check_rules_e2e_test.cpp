// randveeg-check run as a user runs it, stdout, stderr and exit status
// compared byte for byte: each path's rules and which files a walk takes: git's ignores and
// attributes, .editorconfig, the command line and --exclude.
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

class CheckRulesE2e : public CheckCases {};

TEST_F(CheckRulesE2e, AGitWorkTreeKeepsWhatGitIgnoresOutOfAWalk)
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
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant(files);
    for (const GitCase& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOptions options = checkOptions();
        if (!c.directory.empty()) options.directory = path(c.directory);
        expectRun(runProgram(c.arguments, options), c.out, "", 1);
    }

    // What git tracks it does not ignore, whatever the rules say: even in
    // a directory that they ignore.
    ASSERT_EQ(runTool({"git", "-C", tree, "add", "-f", "build/out.txt", "src/a.log"}), 0);
    expectRun(check({"--line-ends=lf"}),
              "build/out.txt:1: 1 trailing blank: y·\n"
              "kept.txt:1: 1 trailing blank: k·\n"
              "src/a.log:1: 1 trailing blank: l·\n"
              "src/b.txt:1: 1 trailing blank: b·\n"
              "5 files checked, 4 with findings, 4 findings\n",
              "", 1);

    // A repository inside the work tree keeps its own rules, not the outer ones.
    ASSERT_EQ(runTool({"git", "init", "-q", path("vendor/lib")}), 0);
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
TEST_F(CheckRulesE2e, AWalkFindsAttributesWhereverGitKeepsThem)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a/b/c.sh", "x\n"}, {"a/d.sh", "x\n"}, {"e.sh", "x\n"}, {"shell.attributes", "*.sh eol=lf\n"}});
    const std::string lf = ":1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n";
    struct PlaceCase {
        const char* what;
        std::vector<std::string> setUp;     // git's arguments, in the tree
        std::vector<TreeFile> files;        // planted after it
        std::vector<std::string> removed;   // then removed
        std::string out;
    };
    const PlaceCase cases[] = {
        {"none: every file by the default (CR LF here)", {}, {}, {}, "a/b/c.sh" + lf + "a/d.sh" + lf + "e.sh" + lf},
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
        ASSERT_EQ(runTool({"git", "-C", tree, "rm", "-q", "--cached", "--ignore-unmatch", "a/.gitattributes"}), 0);
        runTool({"git", "-C", tree, "config", "--unset-all", "core.attributesfile"});
        for (const char* left : {".gitattributes", "a/.gitattributes", "a/b/.gitattributes", ".git/info/attributes"})
            unlink(path(left).c_str());
        if (!c.setUp.empty()) {
            std::vector<std::string> git = {"git", "-C", tree};
            git.insert(git.end(), c.setUp.begin(), c.setUp.end());
            ASSERT_EQ(runTool(git), 0);
        }
        plant(c.files);
        for (const TreeFile& f : c.files) {
            if (f.name == "a/.gitattributes") {
                ASSERT_EQ(runTool({"git", "-C", tree, "add", f.name}), 0);
            }
        }
        for (const std::string& gone : c.removed) ASSERT_EQ(unlink(path(gone).c_str()), 0);
        const int findings = static_cast<int>(std::count(c.out.begin(), c.out.end(), '\n'));
        const std::string summary = "3 files checked, " + std::to_string(findings) + " with findings, " +
                                    std::to_string(findings) + (findings == 1 ? " finding\n" : " findings\n");
        for (const char* jobs : {"-j1", "-j4"}) {
            SCOPED_TRACE(jobs);
            expectRun(checkCrlf({jobs, "--exclude=*attributes"}), c.out + summary, "",
                      findings != 0 ? 1 : 0);
        }
    }
}

// Show each source of a path's rules alone and overridden, in its order:
// the command line, then .gitattributes, then .editorconfig, then the
// default (CR LF, blanks count, no final line end asked).
TEST_F(CheckRulesE2e, PerPathRulesFromTheCommandLineAttributesAndEditorConfig)
{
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
    const RuleCase cases[] = {
        {"each file by its own rules",
         {},
         "a.sh:1: 1 trailing blank: echo·\n"
         "b.bat:2: no line end at the end of the file\n"
         "c.bat:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
         "docs/d.txt:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
         "r.md:2: no line end at the end of the file\n"
         "t.nul:1: 1 trailing blank: a\\x00b·\n"
         "t.nul:2: 1 trailing blank: c·\n"
         "9 files checked, 6 with findings, 7 findings, 2 skipped as binary\n"},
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
    expectRun(check({"a.sh", "b.bat", "c.bat"}),
              "a.sh:1: 1 trailing blank: echo·\n"
              "b.bat:1: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n"
              "b.bat:2: no line end at the end of the file\n"
              "3 files checked, 2 with findings, 3 findings\n",
              "", 1);
    ASSERT_EQ(runTool({"rm", "-rf", path(".git")}), 0);
    expectRun(check({"r.md", "c.bat"}), "r.md:2: no line end at the end of the file\n"
              "2 files checked, 1 with findings, 1 finding\n", "", 1);
    ASSERT_EQ(unlink(path(".editorconfig").c_str()), 0);
    expectRun(check({"r.md", "c.bat"}), "r.md:1: 2 trailing blanks: line··\n2 files checked, 1 with findings, 1 finding\n",
              "", 1);
    expectRun(check({"--default-line-ends=crlf", "r.md", "c.bat"}),
              "r.md:1: 2 trailing blanks: line··\n"
              "r.md:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
              "c.bat:1: LF line end, CR LF expected (0 CR LF, 1 LF, 0 CR in the file)\n"
              "2 files checked, 2 with findings, 3 findings\n",
              "", 1);
}

// Show that a path's line end is the one git writes when it checks the
// path out here: each row's attributes and configuration, with an LF text
// committed, the file checked out again by git and its bytes read: CR LF
// exactly where git's rule is crlf; and the file git wrote is clean.
// Where git converts nothing, .editorconfig and then the default (any)
// say; -text and binary skip the file.
TEST_F(CheckRulesE2e, LineEndsAreWhatGitChecksOut)
{
    struct Row {
        const char* attributes;
        const char* autocrlf;
        const char* eol;
        const char* editorconfig;  // end_of_line of [*], or "" for none
    };
    const std::string detect = " trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=detect\n";
    const std::string text = " trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=text\n";
    const std::string binary = " trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=binary\n";
    const struct {
        Row row;
        std::string shown;  // as --show-rules shows the rules, after "f.txt: "
    } rows[] = {
        {{"", "false", "native", ""}, "line-ends=any" + detect},
        {{"", "true", "native", ""}, "line-ends=crlf" + detect},
        {{"", "yes", "native", ""}, "line-ends=crlf" + detect},
        {{"", "input", "crlf", ""}, "line-ends=lf" + detect},
        {{"", "false", "crlf", ""}, "line-ends=any" + detect},
        {{"* text", "false", "crlf", ""}, "line-ends=crlf" + text},
        {{"* text", "false", "native", ""}, "line-ends=lf" + text},
        {{"* text", "input", "crlf", ""}, "line-ends=lf" + text},
        {{"* text=auto", "false", "CRLF", ""}, "line-ends=crlf" + detect},
        {{"* text=auto", "false", "lf", ""}, "line-ends=lf" + detect},
        {{"* text=auto", "true", "lf", ""}, "line-ends=crlf" + detect},
        {{"* eol=crlf", "false", "native", ""}, "line-ends=crlf" + text},
        {{"* text eol=lf", "true", "crlf", ""}, "line-ends=lf" + text},
        {{"* text=auto eol=crlf", "input", "lf", ""}, "line-ends=crlf" + detect},
        {{"* crlf=input", "true", "native", ""}, "line-ends=lf" + text},
        {{"* crlf", "false", "crlf", ""}, "line-ends=crlf" + text},
        {{"* -text", "true", "crlf", ""}, "line-ends=any" + binary},
        {{"* binary", "true", "native", ""}, "line-ends=any" + binary},
        {{"* text=auto", "false", "native", "crlf"}, "line-ends=lf" + detect},
        {{"", "input", "native", "crlf"}, "line-ends=lf" + detect},
        {{"", "false", "native", "crlf"}, "line-ends=crlf" + detect},
        {{"* diff", "false", "native", "lf"}, "line-ends=lf" + detect},
    };
    for (const auto& [row, shown] : rows) {
        SCOPED_TRACE(std::string(row.attributes) + ", core.autocrlf=" + row.autocrlf + ", core.eol=" + row.eol +
                     ", end_of_line=" + row.editorconfig);
        clear();
        if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
        const auto git = [this](std::vector<std::string> arguments) {
            arguments.insert(arguments.begin(), {"git", "-C", tree, "-c", "user.name=t", "-c", "user.email=t@t",
                                                 "-c", "commit.gpgsign=false"});
            return runTool(arguments);
        };
        // The text committed with LF, before the row's configuration.
        ASSERT_EQ(git({"config", "core.autocrlf", "false"}), 0);
        ASSERT_EQ(git({"config", "core.eol", "native"}), 0);
        plant({{".gitattributes", std::string(row.attributes) + "\n"}, {"f.txt", "a\nb\n"}});
        if (*row.editorconfig != '\0')
            plant({{".editorconfig", std::string("root = true\n[*]\nend_of_line = ") + row.editorconfig + "\n"}});
        ASSERT_EQ(git({"add", "f.txt"}), 0);
        ASSERT_EQ(git({"commit", "-qm", "f"}), 0);
        ASSERT_EQ(git({"config", "core.autocrlf", row.autocrlf}), 0);
        ASSERT_EQ(git({"config", "core.eol", row.eol}), 0);
        ASSERT_EQ(unlink(path("f.txt").c_str()), 0);
        ASSERT_EQ(git({"checkout", "--", "f.txt"}), 0);
        // git's CR LF, not .editorconfig's: git writes no line end of its own.
        const bool crlf = shown.starts_with("line-ends=crlf") && *row.editorconfig == '\0';
        const bool binaryRow = shown.ends_with(binary);
        if (!binaryRow) {
            EXPECT_EQ(readFile(path("f.txt")), crlf ? "a\r\nb\r\n" : "a\nb\n") << "git's checkout";
        }
        expectRun(check({"--show-rules", "f.txt"}), "f.txt: " + shown, "", 0);
        if (binaryRow || row.editorconfig == std::string("crlf")) continue;
        expectRun(check({"f.txt"}), "1 file checked, 0 with findings, 0 findings\n", "", 0);
    }
}

// Show that a directory named on the command line is walked even when git
// ignores it, but for what git ignores on its own there; that one that
// leads to nothing says so; and that --exclude leaves out what it matches
// in walks and lists, not what is named.
TEST_F(CheckRulesE2e, NamedIgnoredDirectoriesAndExcludes)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{".gitignore", "build/\n*.o\n"},
           {"build/out.txt", "b \r\n"},
           {"build/x.o", "o \r\n"},
           {"build/sub/y.txt", "y \r\n"},
           {"src/a.txt", "a \r\n"},
           {"src/gen/g.txt", "g \r\n"},
           {"src/a.min.js", "m \r\n"},
           {"only/z.o", "z \r\n"}});
    mkdir(path("empty").c_str(), 0755);
    expectRun(check({"--format=gnu", "build"}),
              "build/out.txt:1:2: 1 trailing blank\n"
              "build/sub/y.txt:1:2: 1 trailing blank\n"
              "2 files checked, 2 with findings, 2 findings\n",
              "", 1);
    expectRun(check({"--format=gnu", "only", "empty"}), "0 files checked, 0 with findings, 0 findings, 2 not checked\n",
              "randveeg-check: only: no file to check in it\nrandveeg-check: empty: no file to check in it\n", 2);
    expectRun(check({"--format=gnu", "--exclude=*.js", "--exclude=gen/", "--exclude=.gitignore"}),
              "src/a.txt:1:2: 1 trailing blank\n"
              "1 file checked, 1 with findings, 1 finding\n",
              "", 1);
    expectRun(check({"--format=gnu", "--exclude=/src/*.js", "--exclude=!src/a.min.js", "src"}),
              "src/a.min.js:1:2: 1 trailing blank\n"
              "src/a.txt:1:2: 1 trailing blank\n"
              "src/gen/g.txt:1:2: 1 trailing blank\n"
              "3 files checked, 3 with findings, 3 findings\n",
              "", 1);
    write("names", "src/a.min.js\0src/gen/g.txt\0src/a.txt"s);
    expectRun(check({"--format=gnu", "--exclude=*.js", "--exclude=gen", "--files0-from=names"}),
              "src/a.txt:1:2: 1 trailing blank\n"
              "1 file checked, 1 with findings, 1 finding\n",
              "", 1);
    expectRun(check({"--format=gnu", "--exclude=*.js", "src/a.min.js"}),
              "src/a.min.js:1:2: 1 trailing blank\n"
              "1 file checked, 1 with findings, 1 finding\n",
              "", 1);
}

// Show that --exclude matches as a line of a .gitignore file does, from the
// top of each PATH walked however that is named: "**" at any depth and
// none, a "*" that stays within one directory, a "/" in front that anchors
// at the walk's top, "dir/" and "dir/*" alike, trailing blanks dropped, and
// a "!" that takes back a file but nothing inside an excluded directory.
TEST_F(CheckRulesE2e, ExcludesMatchAsGitignoreLinesFromTheTopOfTheWalk)
{
    const std::vector<TreeFile> outTree = {
        {"keep.txt", "k \r\n"}, {"out/a.txt", "a \r\n"}, {"out/sub/b.txt", "b \r\n"}};
    const std::string keptAlone = "keep.txt:1:2: 1 trailing blank\n";
    runCases({
        {"a/**/b: also a/b, no directory between",
         {{"a/b/f.txt", "f \r\n"}, {"a/x/b/g.txt", "g \r\n"}, {"a/keep.txt", "k \r\n"}},
         {"--format=gnu", "-q", "--exclude=a/**/b"},
         "a/keep.txt:1:2: 1 trailing blank\n",
         "",
         1},
        {"**/a/b.txt: at any depth, not only at the top",
         {{"a/b.txt", "1 \r\n"}, {"x/a/b.txt", "2 \r\n"}, {"x/y/a/b.txt", "3 \r\n"}, {"c.txt", "c \r\n"}},
         {"--format=gnu", "-q", "--exclude=**/a/b.txt"},
         "c.txt:1:2: 1 trailing blank\n",
         "",
         1},
        {"x/**/a*b: the * stays within one directory",
         {{"x/y/a/z/b", "1 \r\n"}, {"x/y/a-b", "2 \r\n"}, {"x/ab", "3 \r\n"}},
         {"--format=gnu", "-q", "--exclude=x/**/a*b"},
         "x/y/a/z/b:1:2: 1 trailing blank\n",
         "",
         1},
        {"/gen.c with the tree named by its absolute path",
         {{"gen.c", "g \r\n"}, {"sub/gen.c", "s \r\n"}},
         {"--format=gnu", "-q", "--exclude=/gen.c", tree},
         tree + "/sub/gen.c:1:2: 1 trailing blank\n",
         "",
         1},
        {"/gen.c from the top of a PATH below the current directory",
         {{"src/gen.c", "g \r\n"}, {"src/sub/gen.c", "s \r\n"}, {"gen.c", "t \r\n"}},
         {"--format=gnu", "-q", "--exclude=/gen.c", "src"},
         "src/sub/gen.c:1:2: 1 trailing blank\n",
         "",
         1},
        {"out/ leaves out the directory", outTree, {"--format=gnu", "-q", "--exclude=out/"}, keptAlone, "", 1},
        {"out/* leaves out all it holds, directories too",
         outTree,
         {"--format=gnu", "-q", "--exclude=out/*"},
         keptAlone,
         "",
         1},
        {"out/* on the PATH out: matched below it, as out/ is",
         outTree,
         {"--format=gnu", "-q", "--exclude=out/*", "--exclude=out/", "out"},
         "out/a.txt:1:2: 1 trailing blank\n"
         "out/sub/b.txt:1:2: 1 trailing blank\n",
         "",
         1},
        {"a trailing blank is dropped, as git drops it",
         outTree,
         {"--format=gnu", "-q", "--exclude=out/ "},
         keptAlone,
         "",
         1},
        {"! takes back a file that out/* left out",
         outTree,
         {"--format=gnu", "-q", "--exclude=out/*", "--exclude=!out/a.txt"},
         keptAlone + "out/a.txt:1:2: 1 trailing blank\n",
         "",
         1},
        {"! takes back nothing inside an excluded directory",
         outTree,
         {"--format=gnu", "-q", "--exclude=out/", "--exclude=!out/a.txt", "--exclude=!a.txt"},
         keptAlone,
         "",
         1},
    });
}

}  // namespace
