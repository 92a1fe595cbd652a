// randveeg-check's whitespace rules end to end: blank lines at the end of
// a file in every format, outside git with --blank-at-eof and in a git
// work tree by git's whitespace attribute and core.whitespace, against
// .editorconfig; --changed and --fix on them; Markdown hard breaks; the
// hint for --changed REV given with a space.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"

namespace {

class CheckWhitespaceE2e : public CheckCases {
protected:
    int git(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {"git", "-C", tree, "-c", "user.name=t", "-c", "user.email=t@t", "-c",
                                             "core.autocrlf=false", "-c", "commit.gpgsign=false"});
        return runTool(arguments);
    }
    bool repository() const { return runTool({"git", "init", "-q", tree}) == 0; }
};

const std::string twoBlankLines = "a\n\n \n";

// Show the new finding in every format: at the first of the blank lines,
// after the file's other findings, with its own rule id.
TEST_F(CheckWhitespaceE2e, BlankLinesAtTheEndInEveryFormat)
{
    const std::vector<TreeFile> files = {{"e.txt", twoBlankLines}};
    const std::vector<std::string> rules = {"--blank-at-eof", "--line-ends=lf", "-q"};
    const auto with = [&rules](const char* format) {
        std::vector<std::string> arguments = rules;
        arguments.push_back(format);
        arguments.push_back("e.txt");
        return arguments;
    };
    runCases({
        {"text", files, with("--format=text"),
         "e.txt:3: 1 trailing blank: \xC2\xB7\ne.txt:2: 2 blank lines at the end of the file\n", "", 1},
        {"gnu", files, with("--format=gnu"), "e.txt:3:1: 1 trailing blank\ne.txt:2:1: 2 blank lines at the end of the file\n",
         "", 1},
        {"github", files, with("--format=github"),
         "::error file=e.txt,line=3,col=1,endColumn=2::1 trailing blank\n"
         "::error file=e.txt,line=2,col=1,endColumn=1::2 blank lines at the end of the file\n",
         "", 1},
        {"json", files, with("--format=json"),
         jsonSchemaRecord +
             "{\"file\":\"e.txt\",\"kind\":\"trailing-blanks\",\"line\":3,\"column\":1,\"end_column\":2,\"blanks\":1,"
             "\"text\":\" \",\"message\":\"1 trailing blank\"}\n"
             "{\"file\":\"e.txt\",\"kind\":\"blank-at-eof\",\"line\":2,\"column\":1,\"end_column\":1,"
             "\"message\":\"2 blank lines at the end of the file\"}\n"
             "{\"file\":\"e.txt\",\"kind\":\"file\",\"status\":\"findings\",\"crlf\":0,\"lf\":3,\"cr\":0,\"findings\":2,"
             "\"blanks\":1}\n",
         "", 1},
        {"checkstyle", files, with("--format=checkstyle"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<checkstyle version=\"4.3\">\n<file name=\"e.txt\">\n"
         "<error line=\"3\" column=\"1\" severity=\"error\" message=\"1 trailing blank\" "
         "source=\"randveeg-check.trailing-blanks\"/>\n"
         "<error line=\"2\" column=\"1\" severity=\"error\" message=\"2 blank lines at the end of the file\" "
         "source=\"randveeg-check.blank-at-eof\"/>\n</file>\n</checkstyle>\n",
         "", 1},
        {"junit", files, with("--format=junit"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<testsuites tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
         "<testsuite name=\"randveeg-check\" tests=\"1\" failures=\"1\" errors=\"0\" skipped=\"0\">\n"
         "<testcase classname=\"randveeg-check\" name=\"e.txt\">\n"
         "<failure message=\"1 trailing blank\" type=\"trailing-blanks\">e.txt:3:1: 1 trailing blank</failure>\n"
         "<failure message=\"2 blank lines at the end of the file\" type=\"blank-at-eof\">e.txt:2:1: 2 blank lines "
         "at the end of the file</failure>\n</testcase>\n</testsuite>\n</testsuites>\n",
         "", 1},
        {"in Dutch", files, with("--format=gnu"),
         "e.txt:3:1: 1 blanco teken v\xC3\xB3\xC3\xB3r het regeleinde\n"
         "e.txt:2:1: 2 lege regels aan het eind van het bestand\n",
         "", 1, {"LANGUAGE=nl"}},
    });
}

// Show that outside a work tree blank lines at the end count only with
// --blank-at-eof, and that --fix then removes them, and only them.
TEST_F(CheckWhitespaceE2e, OutsideGitOnlyWithTheOption)
{
    plant({{"e.txt", twoBlankLines}, {"k.txt", "k\n\nk\n"}});
    expectRun(check({"--line-ends=lf", "e.txt", "k.txt"}),
              "e.txt:3: 1 trailing blank: \xC2\xB7\n2 files checked, 1 with findings, 1 finding\n", "", 1);
    expectRun(check({"--line-ends=lf", "--blank-at-eof", "--fix", "e.txt", "k.txt"}),
              "e.txt:3: 1 trailing blank: \xC2\xB7\ne.txt:2: 2 blank lines at the end of the file\n"
              "e.txt: mended: trailing blanks removed, blank lines at the end removed\n"
              "2 files checked, 1 with findings, 2 findings, 1 mended\n",
              "", 1);
    EXPECT_EQ(readFile(path("e.txt")), "a\n");
    EXPECT_EQ(readFile(path("k.txt")), "k\n\nk\n");
    expectRun(check({"--line-ends=lf", "--blank-at-eof", "-q", "e.txt", "k.txt"}), "", "", 0);
}

// Show that blank lines that reach back over more than the last block read
// are counted whole, from the file itself, read backwards: a run of
// 300,000 empty lines after text, and a file of nothing else.
TEST_F(CheckWhitespaceE2e, ALongRunOfBlankLinesIsCountedWhole)
{
    const std::string run(300000, '\n');
    plant({{"long.txt", "a\nb\n" + run}, {"only.txt", run}});
    expectRun(check({"--line-ends=any", "--blank-at-eof", "--format=gnu", "-q", "long.txt", "only.txt"}),
              "long.txt:3:1: 300000 blank lines at the end of the file\n"
              "only.txt:1:1: 300000 blank lines at the end of the file\n",
              "", 1);
}

struct RuleCase {
    const char* what;
    std::string attributes;
    std::string coreWhitespace;  // "": not configured
    std::string editorConfig;
    std::string out;
};

// Show, in a git work tree, which source decides: git's whitespace
// attribute (a list from git's default, set, unset), else core.whitespace,
// then .editorconfig's trim_trailing_whitespace; blank lines at the end
// count by default, as for git diff --check. And that --fix leaves what
// does not count.
TEST_F(CheckWhitespaceE2e, GitsWhitespaceRulesDecideInAWorkTree)
{
    const std::string trailing = "e.txt:3: 1 trailing blank: \xC2\xB7\n";
    const std::string blankLines = "e.txt:2: 2 blank lines at the end of the file\n";
    const std::vector<RuleCase> cases = {
        {"git's default", "", "", "", trailing + blankLines},
        {"-whitespace: nothing", "e.txt -whitespace\n", "", "", ""},
        {"whitespace: all", "e.txt whitespace\n", "-trail", "", trailing + blankLines},
        {"-blank-at-eof", "e.txt whitespace=-blank-at-eof\n", "", "", trailing},
        {"-blank-at-eol", "e.txt whitespace=-blank-at-eol\n", "", "", blankLines},
        {"trail cut short", "e.txt whitespace=-trail\n", "", "", ""},
        {"a value is read from git's default", "e.txt whitespace=-blank-at-eof\n", "-blank-at-eol", "", trailing},
        {"core.whitespace", "", "-blank-at-eof", "", trailing},
        {"core.whitespace: -trailing-space", "", "-trailing-space", "", ""},
        {"core.whitespace beside attributes git's listing carries", "e.txt text\n", "-blank-at-eof", "", trailing},
        {"git's default beside attributes git's listing carries", "e.txt text\n", "", "", trailing + blankLines},
        {".editorconfig turns trailing blanks off", "", "", "[*]\ntrim_trailing_whitespace = false\n", blankLines},
        {"core.whitespace that leaves them on says nothing", "", "tab-in-indent",
         "[*]\ntrim_trailing_whitespace = false\n", blankLines},
        {"the attribute says over .editorconfig", "e.txt whitespace=blank-at-eol\n", "",
         "[*]\ntrim_trailing_whitespace = false\n", trailing + blankLines},
    };
    // Untracked, their attributes asked of git check-attr; tracked, where
    // git's listing carries the others but not `whitespace`.
    for (const bool tracked : {false, true})
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (tracked ? ", tracked" : ", untracked"));
        clear();
        ASSERT_TRUE(repository()) << "git init failed: is git installed?";
        plant({{"e.txt", twoBlankLines}, {"other.c", "x\n"}});
        if (!c.attributes.empty()) plant({{".gitattributes", c.attributes + "*.c text\n"}});
        if (!c.editorConfig.empty()) plant({{".editorconfig", "root = true\n" + c.editorConfig}});
        if (!c.coreWhitespace.empty()) {
            ASSERT_EQ(git({"config", "core.whitespace", c.coreWhitespace}), 0);
        }
        if (tracked) {
            ASSERT_EQ(git({"add", "."}), 0);
        }
        // Walked, as the tree's files, and named.
        expectRun(check({"--line-ends=lf", "-q"}), c.out, "", c.out.empty() ? 0 : 1);
        const ProgramResult found = check({"--line-ends=lf", "-q", "e.txt"});
        expectRun(found, c.out, "", c.out.empty() ? 0 : 1);
        // What does not count stays: after --fix nothing counts, and a
        // trailing blank or a blank line that does not count is still there.
        check({"--line-ends=lf", "--fix", "e.txt"});
        expectRun(check({"--line-ends=lf", "-q", "e.txt"}), "", "", 0);
        const std::string after = readFile(path("e.txt"));
        EXPECT_EQ(after.find("\n \n") != std::string::npos, c.out.find("trailing") == std::string::npos &&
                                                                 c.out.find("blank lines") == std::string::npos);
    }
}

// Show that a .gitattributes below the top that names `whitespace` rules
// the tracked files below it, whose other attributes git's listing carries,
// tracked or not itself (git reads the work tree's), and no others: as
// git.git's t/.gitattributes marks its test fixtures -whitespace.
TEST_F(CheckWhitespaceE2e, AttributesBelowTheTopRuleTheTrackedFilesBelowThem)
{
    ASSERT_TRUE(repository()) << "git init failed: is git installed?";
    plant({{".gitattributes", "*.txt text\n"}, {"top.txt", "t \n"}, {"t/a.txt", "a \n\n"}, {"u/b.txt", "b \n"}});
    ASSERT_EQ(git({"add", "."}), 0);
    // Untracked, the only one that names it.
    plant({{"u/.gitattributes", "b.txt whitespace=-trail\n"}});
    expectRun(check({"--line-ends=lf", "-q", "--format=gnu"}),
              "t/a.txt:1:2: 1 trailing blank\nt/a.txt:2:1: 1 blank line at the end of the file\n"
              "top.txt:1:2: 1 trailing blank\n",
              "", 1);
    plant({{"t/.gitattributes", "*.txt -whitespace\n"}});
    ASSERT_EQ(git({"add", "t/.gitattributes"}), 0);
    expectRun(check({"--line-ends=lf", "-q", "--format=gnu"}), "top.txt:1:2: 1 trailing blank\n", "", 1);
    expectRun(check({"--line-ends=lf", "-q", "--format=gnu", "t/a.txt", "u/b.txt"}), "", "", 0);
}

// Show that under --changed blank lines at the end are found only where
// the change made them more, as git diff --check finds them, and that
// --fix then removes those it added and keeps those there before.
TEST_F(CheckWhitespaceE2e, UnderChangedOnlyTheBlankLinesAChangeAdds)
{
    ASSERT_TRUE(repository()) << "git init failed: is git installed?";
    plant({{"old.txt", "a\n\n"}, {"grown.txt", "a\n\n"}, {"moved.txt", "a\nb\n"}});
    ASSERT_EQ(git({"add", "."}), 0);
    ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
    // old.txt: a line added above the blank one; grown.txt: two blank lines
    // more; moved.txt: its last line removed and a blank one put there.
    plant({{"old.txt", "z\na\n\n"}, {"grown.txt", "a\n\n\n\n"}, {"moved.txt", "a\n\n"}});
    expectRun(check({"--line-ends=lf", "--changed"}),
              "grown.txt:2: 3 blank lines at the end of the file\n"
              "moved.txt:2: 1 blank line at the end of the file\n"
              "3 files checked, 2 with findings, 2 findings\n",
              "", 1);
    expectRun(check({"--line-ends=lf", "--changed", "--fix", "-q"}),
              "grown.txt:2: 3 blank lines at the end of the file\n"
              "grown.txt: mended: blank lines at the end removed\n"
              "moved.txt:2: 1 blank line at the end of the file\n"
              "moved.txt: mended: blank lines at the end removed\n",
              "", 1);
    EXPECT_EQ(readFile(path("grown.txt")), "a\n\n");
    EXPECT_EQ(readFile(path("moved.txt")), "a\n");
    EXPECT_EQ(readFile(path("old.txt")), "z\na\n\n");
    // --cached judges the staged content alike: the work tree's file may
    // differ.
    plant({{"grown.txt", "a\n\n\n"}});
    ASSERT_EQ(git({"add", "grown.txt"}), 0);
    plant({{"grown.txt", "a\n"}});
    expectRun(check({"--line-ends=lf", "--cached", "-q"}), "grown.txt:2: 2 blank lines at the end of the file\n", "", 1);
}

// Show pre-commit's trailing-whitespace cases for Markdown: in the files
// named by their extension (in any case) a line with text keeps a hard
// break of exactly two spaces, every other trailing blank counts, and
// --fix makes the same.
TEST_F(CheckWhitespaceE2e, MarkdownHardBreaksAsPreCommitHasThem)
{
    plant({{"foo.md", "foo  \nbar \n  "},
           {"bar.Markdown", "bar   \nbaz    \n\t\n\n"},
           {".md", "baz   \nquux  \t\n\t\n\n"},
           {"txt", "foo   \nbar \n  \n\n"}});
    const std::vector<std::string> names = {"foo.md", "bar.Markdown", ".md", "txt"};
    std::vector<std::string> arguments = {"--line-ends=lf", "--markdown-linebreak-ext=md,markdown", "--fix", "-q"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    const ProgramResult fixed = check(arguments);
    EXPECT_EQ(fixed.status, 1);
    EXPECT_EQ(fixed.out.find("foo.md:1:"), std::string::npos) << fixed.out;
    EXPECT_NE(fixed.out.find("bar.Markdown:1: 1 trailing blank"), std::string::npos) << fixed.out;
    EXPECT_EQ(readFile(path("foo.md")), "foo  \nbar\n");
    EXPECT_EQ(readFile(path("bar.Markdown")), "bar  \nbaz  \n\n\n");
    EXPECT_EQ(readFile(path(".md")), "baz\nquux\n\n\n");
    EXPECT_EQ(readFile(path("txt")), "foo\nbar\n\n\n");
    arguments.erase(arguments.begin() + 2);
    expectRun(check(arguments), "", "", 0);
}

// Show the hint for --changed REV with a space: only where the name is no
// path and git knows it as a revision; in Dutch too.
TEST_F(CheckWhitespaceE2e, ChangedWithASpaceBeforeTheRevisionGetsAHint)
{
    ASSERT_TRUE(repository()) << "git init failed: is git installed?";
    plant({{"a.txt", "a\n"}});
    ASSERT_EQ(git({"add", "."}), 0);
    ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
    ASSERT_EQ(git({"commit", "-qm", "second", "--allow-empty"}), 0);
    const std::string summary = "0 files checked, 0 with findings, 0 findings, 1 not checked\n";
    expectRun(check({"--changed", "HEAD~1"}), summary,
              "randveeg-check: HEAD~1: cannot open: No such file or directory\n"
              "randveeg-check: hint: 'HEAD~1' is a revision, not a path: --changed takes its revision after '=', "
              "as in --changed=HEAD~1\n",
              2);
    expectRun(check({"--changed", "nothing"}), summary,
              "randveeg-check: nothing: cannot open: No such file or directory\n", 2);
    const ProgramResult dutch = check({"--changed", "HEAD~1"}, {"LANGUAGE=nl"});
    EXPECT_NE(dutch.err.find("tip: 'HEAD~1' is een revisie, geen pad: --changed neemt zijn revisie na '='"),
              std::string::npos)
        << dutch.err;
}

}  // namespace
