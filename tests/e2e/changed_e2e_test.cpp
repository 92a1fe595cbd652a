// randveeg-check --changed and --cached end to end, in real repositories:
// only the lines a change added or changed are judged, against HEAD, a
// named revision and the index; renamed and new files; --fix mends those
// lines only.
#include <cstdlib>
#include <functional>

#include "tests/e2e/check_tree.h"

namespace {

class ChangedE2e : public CheckTree {
protected:
    // git in the tree, its identity and line-end settings fixed whatever
    // the machine's configuration says.
    int git(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), {"git", "-C", tree, "-c", "user.name=t", "-c", "user.email=t@t",
                                             "-c", "core.autocrlf=false", "-c", "commit.gpgsign=false"});
        return runTool(arguments);
    }

    // A repository whose first commit has trailing blanks everywhere (an
    // old repository adopting the tool), and a second commit on top.
    bool oldRepository() const
    {
        if (runTool({"git", "init", "-q", tree}) != 0) return false;
        plant({{"a.txt", "one \ntwo \nthree \n"},
               {"old.txt", "o1 \no2 \no3 \no4 \no5 \no6 \n"},
               {"gone.txt", "g \n"},
               {"same.txt", "s \n"}});
        if (git({"add", "."}) != 0 || git({"commit", "-qm", "first"}) != 0) return false;
        plant({{"a.txt", "one \ntwo \nthree \nfour \n"}});
        return git({"commit", "-qam", "second"}) == 0;
    }
};

struct ChangedCase {
    const char* what;
    std::vector<std::string> arguments;
    std::string out;
};

// Show that only the lines added or changed since the revision are
// reported: an edited line, an added one, a renamed and edited file (its
// edit only), a file that is new to the index and one that is untracked
// (all new); unchanged, deleted and ignored files are not looked at.
TEST_F(ChangedE2e, OnlyAddedAndChangedLinesAreReported)
{
    if (!oldRepository()) GTEST_SKIP() << "git could not set up the repository: is git installed?";
    plant({{"a.txt", "one \nTWO \nthree \nfour \nfive \n"}, {".gitignore", "*.log\n"}, {"x.log", "ignored \n"}});
    ASSERT_EQ(git({"mv", "old.txt", "moved.txt"}), 0);
    plant({{"moved.txt", "o1 \no2 \no3 \no4 \no5 \no6 \no7 \n"}, {"staged.txt", "st \n"}, {"sub/new.txt", "n \n"}});
    ASSERT_EQ(git({"add", "staged.txt", ".gitignore"}), 0);
    ASSERT_EQ(git({"rm", "-q", "gone.txt"}), 0);

    const ChangedCase cases[] = {
        {"against HEAD",
         {"--line-ends=lf", "--changed"},
         "a.txt:2: 1 trailing blank: TWO·\n"
         "a.txt:5: 1 trailing blank: five·\n"
         "moved.txt:7: 1 trailing blank: o7·\n"
         "staged.txt:1: 1 trailing blank: st·\n"
         "sub/new.txt:1: 1 trailing blank: n·\n"
         "5 files checked, 4 with findings, 5 findings\n"},
        {"against a named revision: the second commit's line too",
         {"--line-ends=lf", "--changed=HEAD~1"},
         "a.txt:2: 1 trailing blank: TWO·\n"
         "a.txt:4: 1 trailing blank: four·\n"
         "a.txt:5: 1 trailing blank: five·\n"
         "moved.txt:7: 1 trailing blank: o7·\n"
         "staged.txt:1: 1 trailing blank: st·\n"
         "sub/new.txt:1: 1 trailing blank: n·\n"
         "5 files checked, 4 with findings, 6 findings\n"},
        {"the index against HEAD: what is staged, the rename without its edit",
         {"--line-ends=lf", "--cached"},
         "staged.txt:1: 1 trailing blank: st·\n"
         "3 files checked, 1 with findings, 1 finding\n"},
        {"in the PATHs given, named below them",
         {"--line-ends=lf", "--changed", "sub", "./moved.txt"},
         "./moved.txt:7: 1 trailing blank: o7·\n"
         "sub/new.txt:1: 1 trailing blank: n·\n"
         "2 files checked, 2 with findings, 2 findings\n"},
        {"thinned out by --exclude",
         {"--line-ends=lf", "--changed", "--exclude=sub", "--exclude=*.txt"},
         "1 file checked, 0 with findings, 0 findings\n"},
    };
    for (const ChangedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = check(c.arguments);
        expectRun(r, c.out, "", r.out.find(" 0 findings") != std::string::npos ? 0 : 1);
    }

    // From a directory below the top: the changes in it, named from there.
    ProgramOptions below = checkOptions();
    below.directory = path("sub");
    expectRun(runProgram({"--line-ends=lf", "--changed"}, below),
              "new.txt:1: 1 trailing blank: n·\n"
              "1 file checked, 1 with findings, 1 finding\n",
              "", 1);
}

// Show that a wrong line end is reported on the first changed line that
// has one, not on an older line before it, and not at all when only
// unchanged lines have one; and that the last line's missing line end
// counts only when the last line changed.
TEST_F(ChangedE2e, LineEndsAreJudgedOnChangedLinesOnly)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"mixed.txt", "a\r\nb\nc\nd\n"}, {"clean.txt", "a\r\nb\nc\n"}, {"end.txt", "a\nb"}, {"last.txt", "x\ny"}});
    ASSERT_EQ(git({"add", "."}), 0);
    ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
    plant({{"mixed.txt", "a\r\nb\nc\nD\r\n"}, {"clean.txt", "a\r\nb\nC\n"}, {"end.txt", "A\nb"}, {"last.txt", "x\nY"}});

    expectRun(check({"--line-ends=lf", "--final-newline", "--changed"}),
              "last.txt:2: no line end at the end of the file\n"
              "mixed.txt:4: CR LF line end, LF expected (2 CR LF, 2 LF, 0 CR in the file)\n"
              "4 files checked, 2 with findings, 2 findings\n",
              "", 1);
}

// Show that --cached judges the staged blob, not the work tree's file: a
// blank staged and mended since in the work tree is still reported, and
// one added to the work tree only is not.
TEST_F(ChangedE2e, CachedChecksTheStagedContent)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a.txt", "a\n"}, {"b.txt", "b\n"}});
    ASSERT_EQ(git({"add", "."}), 0);
    ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
    plant({{"a.txt", "a\nstaged \n"}, {"b.txt", "b\nkept\n"}});
    ASSERT_EQ(git({"add", "."}), 0);
    plant({{"a.txt", "a\nstaged\n"}, {"b.txt", "b\nkept \n"}});

    expectRun(check({"--line-ends=lf", "--cached"}),
              "a.txt:2: 1 trailing blank: staged·\n"
              "2 files checked, 1 with findings, 1 finding\n",
              "", 1);
    expectRun(check({"--line-ends=lf", "--changed"}),
              "b.txt:2: 1 trailing blank: kept·\n"
              "2 files checked, 1 with findings, 1 finding\n",
              "", 1);
}

// Show that --cached judges each staged file as git will check it out: a
// CR LF edit of an eol=crlf path, which git stores with LF, passes (as
// git diff --cached --check passes it), a blank staged into one is found;
// and under core.autocrlf=true an LF line staged into a file whose index
// copy has CR LF, which git then keeps as it is, is found.
TEST_F(ChangedE2e, CachedJudgesEachFileAsGitChecksItOut)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{".gitattributes", "*.bat eol=crlf\n"}, {"setup.bat", "@echo off\r\n"}, {"old.txt", "a\r\nb\r\n"}});
    ASSERT_EQ(git({"add", "."}), 0);
    ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
    ASSERT_EQ(git({"config", "core.autocrlf", "true"}), 0);
    plant({{"setup.bat", "@echo off\r\necho hi\r\n"}, {"new.bat", "x \r\n"}, {"old.txt", "a\r\nb\r\nc\n"}});
    ASSERT_EQ(runTool({"git", "-C", tree, "add", "."}), 0);
    ASSERT_EQ(runTool({"git", "-C", tree, "diff", "--cached", "--check", "--", "setup.bat"}), 0);

    expectRun(check({"--cached"}),
              "new.bat:1: 1 trailing blank: x·\n"
              "old.txt:3: LF line end, CR LF expected (2 CR LF, 1 LF, 0 CR in the file)\n"
              "3 files checked, 2 with findings, 2 findings\n",
              "", 1);
}

// Show that the changed lines are the ones git diff itself names, in the
// setups where an answer of one's own goes wrong: a merge conflict (git
// diff compares the work tree's file with HEAD, markers and all, also once
// it is mended by hand), a rename at git's threshold of similarity, a
// clean filter (git compares what it would store), a file taken out of
// the index and edited (untracked now: wholly new), a hook's own index
// (GIT_INDEX_FILE), and a place in no work tree.
TEST_F(ChangedE2e, TheChangedLinesAreThoseGitDiffNames)
{
    if (runTool({"git", "--version"}) != 0) GTEST_SKIP() << "git is not installed";
    const auto committed = [this](const std::vector<TreeFile>& files) {
        ASSERT_EQ(runTool({"git", "init", "-q", tree}), 0);
        plant(files);
        ASSERT_EQ(git({"add", "."}), 0);
        ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
    };
    // b.txt's second line differs on two branches, and both are merged.
    const auto conflict = [&] {
        committed({{"b.txt", "a \nb \nc \n"}});
        ASSERT_EQ(git({"checkout", "-qb", "side"}), 0);
        plant({{"b.txt", "a \nside \nc \n"}});
        ASSERT_EQ(git({"commit", "-qam", "side"}), 0);
        ASSERT_EQ(git({"checkout", "-q", "-"}), 0);
        plant({{"b.txt", "a \nmain \nc \n"}});
        ASSERT_EQ(git({"commit", "-qam", "main"}), 0);
        ASSERT_NE(git({"merge", "-q", "side"}), 0);
    };
    // Ten lines, half of them kept under a new name: git's score for it
    // is just short of half, so git sees a new file and a deleted one.
    const auto halfRenamed = [&] {
        std::string old;
        std::string kept;
        for (int i = 1; i <= 10; ++i) {
            old += "line number " + std::to_string(i) + " \n";
            kept += i <= 5 ? "line number " + std::to_string(i) + " \n" : "other text " + std::to_string(i) + " \n";
        }
        committed({{"old.txt", old}});
        ASSERT_EQ(git({"mv", "old.txt", "new.txt"}), 0);
        plant({{"new.txt", kept}});
        ASSERT_EQ(git({"add", "new.txt"}), 0);
    };
    std::string allTen;
    for (int i = 1; i <= 10; ++i)
        allTen += "new.txt:" + std::to_string(i) + ": 1 trailing blank: " +
                  (i <= 5 ? "line number " : "other text ") + std::to_string(i) + "·\n";
    // What git stores of a .txt file is its upper case: the work tree's
    // lower-case lines are the same as the stored ones, but for the one
    // edited.
    const auto cleaned = [&] {
        ASSERT_EQ(runTool({"git", "init", "-q", tree}), 0);
        ASSERT_EQ(git({"config", "filter.upper.clean", "tr a-z A-Z"}), 0);
        committed({{".gitattributes", "*.txt filter=upper\n"}, {"c.txt", "one \ntwo \nthree \n"}});
        plant({{"c.txt", "one \nzwei \nthree \n"}});
    };
    const auto noLongerTracked = [&] {
        committed({{"d.txt", "d1 \n"}});
        ASSERT_EQ(git({"rm", "-q", "--cached", "d.txt"}), 0);
        plant({{"d.txt", "d1 \nd2 \n"}});
    };
    // The index a `git commit PATH` makes for its hook: the edit staged
    // there only.
    const auto ownIndex = [&] {
        committed({{"e.txt", "e \n"}});
        plant({{"e.txt", "e \nnext \n"}});
        ASSERT_EQ(runTool({"sh", "-c", "cp .git/index .git/other && GIT_INDEX_FILE=.git/other git add e.txt"}, tree),
                  0);
    };
    // git diff's form as a user may configure it: other prefixes, colour,
    // an external diff, context lines (also by GIT_DIFF_OPTS, which -U
    // does not override), empty context lines left empty, and names that
    // git quotes.
    const auto otherForm = [&] {
        committed({{"sp ace.txt", "a \n\nb \nc \n"}, {"\xc3\xbc.txt", "x \n"}});
        for (const char* setting : {"diff.noprefix=true", "diff.mnemonicPrefix=true", "color.ui=always",
                                    "color.diff=always", "diff.external=false", "diff.context=5",
                                    "diff.suppressBlankEmpty=true", "diff.relative=true", "core.quotePath=true"}) {
            const std::string text = setting;
            ASSERT_EQ(git({"config", text.substr(0, text.find('=')), text.substr(text.find('=') + 1)}), 0);
        }
        plant({{"sp ace.txt", "a \n\nB \nc \n"}, {"\xc3\xbc.txt", "x \ny \n"}});
    };
    const auto unborn = [&] {
        ASSERT_EQ(runTool({"git", "init", "-q", tree}), 0);
        plant({{"staged.txt", "s \n"}, {"untracked.txt", "u \n"}});
        ASSERT_EQ(git({"add", "staged.txt"}), 0);
    };
    const std::string noWorkTree = "randveeg-check: cannot tell what changed since 'HEAD': fatal: not a git repository "
                                   "(or any of the parent directories): .git\n";
    const struct {
        const char* what;
        std::function<void()> setUp;
        std::vector<std::string> arguments;
        std::string out;
        std::string err = "";
        int status = 1;
        std::vector<std::string> environment = {};
    } cases[] = {
        {"a merge conflict: the markers and the other side's line",
         conflict,
         {"--changed"},
         "b.txt:5: 1 trailing blank: side·\n"
         "1 file checked, 1 with findings, 1 finding\n"},
        {"a merge conflict mended by hand, not yet added",
         [&] {
             conflict();
             plant({{"b.txt", "a \nboth \nc \n"}});
         },
         {"--changed"},
         "b.txt:2: 1 trailing blank: both·\n"
         "1 file checked, 1 with findings, 1 finding\n"},
        {"half of a file kept under a new name: no rename to git",
         halfRenamed,
         {"--changed", "-q"},
         allTen},
        {"the same, staged", halfRenamed, {"--cached"}, allTen + "1 file checked, 1 with findings, 10 findings\n"},
        {"a clean filter: the line it changes, in the work tree's file",
         cleaned,
         {"--changed"},
         "c.txt:2: 1 trailing blank: zwei·\n"
         "1 file checked, 1 with findings, 1 finding\n"},
        {"a clean filter: the staged content is what it made",
         [&] {
             cleaned();
             ASSERT_EQ(git({"add", "c.txt"}), 0);
         },
         {"--cached"},
         "c.txt:2: 1 trailing blank: ZWEI·\n"
         "1 file checked, 1 with findings, 1 finding\n"},
        {"taken out of the index and edited: untracked, wholly new",
         noLongerTracked,
         {"--changed"},
         "d.txt:1: 1 trailing blank: d1·\n"
         "d.txt:2: 1 trailing blank: d2·\n"
         "1 file checked, 1 with findings, 2 findings\n"},
        {"the index GIT_INDEX_FILE names, relative as a hook has it",
         ownIndex,
         {"--cached"},
         "e.txt:2: 1 trailing blank: next·\n"
         "1 file checked, 1 with findings, 1 finding\n",
         "",
         1,
         {"GIT_INDEX_FILE=.git/other"}},
        {"the usual index meanwhile", ownIndex, {"--cached"}, "0 files checked, 0 with findings, 0 findings\n", "", 0},
        {"another form of git diff configured: the same lines",
         otherForm,
         {"--changed"},
         "sp ace.txt:3: 1 trailing blank: B·\n"
         "\xc3\xbc.txt:2: 1 trailing blank: y·\n"
         "2 files checked, 2 with findings, 2 findings\n",
         "",
         1,
         {"GIT_DIFF_OPTS=--unified=2"}},
        {"before the first commit: every file new",
         unborn,
         {"--changed"},
         "staged.txt:1: 1 trailing blank: s·\n"
         "untracked.txt:1: 1 trailing blank: u·\n"
         "2 files checked, 2 with findings, 2 findings\n"},
        {"before the first commit, staged",
         unborn,
         {"--cached"},
         "staged.txt:1: 1 trailing blank: s·\n"
         "1 file checked, 1 with findings, 1 finding\n"},
        {"in no work tree: git's words",
         [&] {},
         {"--changed"},
         "",
         noWorkTree,
         2,
         {"GIT_CEILING_DIRECTORIES=" + tree.substr(0, tree.rfind('/'))}},
        {"no git to run", [&] { committed({{"f.txt", "f \n"}}); }, {"--changed"}, "",
         "randveeg-check: cannot tell what changed since 'HEAD': cannot run git: No such file or directory\n", 2,
         {"PATH=/nonexistent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        c.setUp();
        std::vector<std::string> arguments = {"--line-ends=lf"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        expectRun(check(arguments, c.environment), c.out, c.err, c.status);
    }
}

// Show that a repository git refuses, one of another owner, is an error
// in git's words: why it refuses, not the advice that follows.
TEST_F(ChangedE2e, ARefusedRepositoryIsToldInGitsWords)
{
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a repository to another owner";
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a.txt", "a \n"}});
    ASSERT_EQ(runTool({"chown", "-R", "65534", tree}), 0);
    char* resolved = realpath(tree.c_str(), nullptr);
    ASSERT_NE(resolved, nullptr);
    const std::string top = resolved;
    std::free(resolved);
    for (const char* option : {"--changed", "--cached"}) {
        SCOPED_TRACE(option);
        expectRun(check({option}), "",
                  "randveeg-check: cannot tell what changed since 'HEAD': fatal: detected dubious ownership in "
                  "repository at '" + top + "'\n",
                  2);
    }
}

// Show that --fix with --changed mends the changed lines only, byte for
// byte, and leaves the old blanks as they were; that it never leaves a
// file with two kinds of line ends: where the unchanged lines end in
// another kind than the one asked, the file is left alone and says why;
// and that under any the kind expected is the one most lines have, in the
// finding and the fix alike, so that a second run is clean.
TEST_F(ChangedE2e, FixMendsOnlyChangedLines)
{
    const struct {
        const char* what;
        std::string before;
        std::string after;  // the work tree's edit
        std::vector<std::string> arguments;
        std::string out;
        std::string mended;
    } cases[] = {
        {"blanks and a line end on the changed line, the old ones kept",
         "old \nkeep\t\nlast \n",
         "old \nkeep\t\nnew \r\nlast \n",
         {"--line-ends=lf"},
         "a.txt:3: 1 trailing blank: new·\n"
         "a.txt:3: CR LF line end, LF expected (1 CR LF, 3 LF, 0 CR in the file)\n"
         "a.txt: mended: trailing blanks removed, line ends made LF\n"
         "1 file checked, 1 with findings, 2 findings, 1 mended\n",
         "old \nkeep\t\nnew\nlast \n"},
        {"a CR LF rule on an LF file: one line made CR LF would leave it mixed",
         "a\nb\n",
         "a\nB \n",
         {"--line-ends=crlf"},
         "a.txt:2: 1 trailing blank: B·\n"
         "a.txt:2: LF line end, CR LF expected (0 CR LF, 2 LF, 0 CR in the file)\n"
         "a.txt: not mended: its unchanged lines end in another kind, and it would hold two (without --changed all "
         "its line ends are made one kind)\n"
         "1 file checked, 1 with findings, 2 findings, 1 not mended\n",
         "a\nB \n"},
        {"any: the kind most lines have, not the first",
         "a\r\nb\nc\n",
         "a\r\nb\nc\nd\r\ne\n",
         {"--line-ends=any"},
         "a.txt:4: CR LF line end, LF expected (2 CR LF, 3 LF, 0 CR in the file)\n"
         "a.txt: not mended: its unchanged lines end in another kind, and it would hold two (without --changed all "
         "its line ends are made one kind)\n"
         "1 file checked, 1 with findings, 1 finding, 1 not mended\n",
         "a\r\nb\nc\nd\r\ne\n"},
        {"any: a changed line of the other kind in a file of one kind",
         "a\nb\nc\n",
         "a\nb\nc\nd\r\n",
         {},
         "a.txt:4: CR LF line end, LF expected (1 CR LF, 3 LF, 0 CR in the file)\n"
         "a.txt: mended: line ends made LF\n"
         "1 file checked, 1 with findings, 1 finding, 1 mended\n",
         "a\nb\nc\nd\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
        plant({{"a.txt", c.before}});
        ASSERT_EQ(git({"add", "."}), 0);
        ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
        plant({{"a.txt", c.after}});
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--fix", "--changed"});
        expectRun(check(arguments), c.out, "", 1);
        EXPECT_EQ(readFile(path("a.txt")), c.mended);
    }
}

// Show the command lines that --changed and --cached refuse, a revision
// that names nothing, a range, which git diff would take for two commits
// without the work tree, and a revision that looks like an option: each
// an error in git's words, nothing checked.
TEST_F(ChangedE2e, RefusedCommandLines)
{
    if (runTool({"git", "init", "-q", tree}) != 0) GTEST_SKIP() << "git init failed: is git installed?";
    plant({{"a.txt", "a \n"}});
    ASSERT_EQ(git({"add", "."}), 0);
    ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
    const std::string tryHelp = "Try 'randveeg-check --help' for more information.\n";
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"--fix", "--cached"},
         "randveeg-check: --fix cannot be combined with --cached: the index is not written\n" + tryHelp},
        {{"--changed", "--cached"}, "randveeg-check: --changed and --cached cannot be combined\n" + tryHelp},
        {{"--changed", "--files0-from=list"},
         "randveeg-check: --changed and --cached cannot be combined with --files0-from\n" + tryHelp},
        {{"--cached", "--format=randveeg"},
         "randveeg-check: --format=randveeg cannot judge changed lines only\n" + tryHelp},
        {{"--changed", "-"}, "randveeg-check: --changed and --cached check no standard input\n" + tryHelp},
        {{"--changed=no-such-revision"},
         "randveeg-check: cannot tell what changed since 'no-such-revision': fatal: bad revision 'no-such-revision'\n"},
        {{"--changed=HEAD..HEAD"},
         "randveeg-check: cannot tell what changed since 'HEAD..HEAD': fatal: Needed a single revision\n"},
        {{"--changed=HEAD^!"}, "randveeg-check: cannot tell what changed since 'HEAD^!': fatal: Needed a single revision\n"},
        {{"--changed=--output=x"},
         "randveeg-check: cannot tell what changed since '--output=x': fatal: bad revision '--output=x'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1 % c.arguments.size()]);
        expectRun(check(c.arguments), "", c.err, 2);
    }
    EXPECT_EQ(readFile(path("a.txt")), "a \n");
}

}  // namespace
