// randveeg-check in git work trees made by git itself: the files a walk
// checks and the attributes each path takes are what git says of them,
// under git's own environment and configuration. Each case is a small
// repository made with git commands, and what a run over it prints.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

class CheckGitViewE2e : public CheckTree {
protected:
    // The fixture's directory without links, as git names it.
    std::string realTree() const
    {
        char* resolved = realpath(tree.c_str(), nullptr);
        std::string real = resolved != nullptr ? resolved : "";
        std::free(resolved);
        return real;
    }
};

struct GitViewCase {
    const char* what;
    // sh commands run in REPO (an empty directory), with HOME and the git
    // configurations the run sees too; $T is the fixture's own directory.
    std::string setUp;
    std::vector<std::string> arguments;  // run in REPO
    std::string out;
    std::string err;  // "" or, ending in "...", the beginning of stderr
    int status;
    std::vector<std::string> environment = {};  // the run's, beside the fixed ones ($T expanded)
};

const std::string blank = ":1:2: 1 trailing blank\n";
// A folder out/ with an ignore file of its own, and files that it, a name
// pattern from above or nothing ignores.
const std::string outTree =
    " && mkdir -p out/sub && printf 'drop.txt\\n' > out/.gitignore && printf 'g \\n' > out/sub/gen.c &&"
    " printf 'o \\n' > out/x.o && printf 'd \\n' > out/drop.txt && printf 'k \\n' > out/keep.txt";
// The line end of "a\r\n", and of "a \r\n".
const std::string crlfForLf = ":1:2: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n";
const std::string crlfForLfAfterBlank = ":1:3: CR LF line end, LF expected (1 CR LF, 0 LF, 0 CR in the file)\n";

std::string expanded(std::string text, const std::string& root)
{
    for (std::size_t at = text.find("$T"); at != std::string::npos; at = text.find("$T", at + root.size()))
        text.replace(at, 2, root);
    return text;
}

const GitViewCase cases[] = {
    // What one ignore file ignores, a "!" in another takes back.
    {"a negation in a folder's .gitignore takes back the top's pattern",
     "git init -q . && printf '*.log\\n' > .gitignore && mkdir a && printf '!keep.log\\n' > a/.gitignore &&"
     " printf 'k \\n' > a/keep.log && printf 'd \\n' > a/drop.log",
     {"--format=gnu", "--line-ends=lf"},
     "a/keep.log" + blank + "3 files checked, 1 with findings, 1 finding\n", "", 1},
    {"a negation in a folder's .gitignore takes back info/exclude",
     "git init -q . && printf '*.log\\n' > .git/info/exclude && mkdir a && printf '!keep.log\\n' > a/.gitignore &&"
     " printf 'k \\n' > a/keep.log && printf 'd \\n' > a/drop.log",
     {"--format=gnu", "--line-ends=lf"},
     "a/keep.log" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    {"a negation in a folder's .gitignore takes back core.excludesFile",
     "git init -q . && printf '*.log\\n' > ../excluded && git config core.excludesFile \"$T/excluded\" &&"
     " mkdir a && printf '!keep.log\\n' > a/.gitignore && printf 'k \\n' > a/keep.log &&"
     " printf 'd \\n' > a/drop.log",
     {"--format=gnu", "--line-ends=lf"},
     "a/keep.log" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    // Inside a directory that git ignores, no negation takes a file back.
    {"a negation does not reach into an ignored directory",
     "git init -q . && printf 'build/\\n!*.txt\\n' > .gitignore && mkdir build &&"
     " printf 'n \\n' > build/new.txt && printf 't \\n' > top.txt",
     {"--format=gnu", "--line-ends=lf"},
     "top.txt" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    // git ignores a negative attributes pattern (with a warning).
    {"a negative attributes pattern says nothing of other paths",
     "git init -q . && printf '!notes.txt -text\\n.git* eol=lf\\n' > .gitattributes && printf 'a \\r\\n' > a.txt",
     {"--format=gnu"},
     "a.txt" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    {"a quoted attributes pattern names a file with a space",
     "git init -q . && printf '\"my file.txt\" eol=lf\\n.git* eol=lf\\n' > .gitattributes && printf 'a\\r\\n' > 'my file.txt'",
     {"--format=gnu"},
     "my file.txt" + crlfForLf + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    {"the work tree's .gitattributes, not the staged one",
     "git init -q . && printf '*.txt eol=lf\\n' > .gitattributes && git add .gitattributes &&"
     " printf '# no rules now\\r\\n' > .gitattributes && printf 'a\\r\\n' > a.txt",
     {"--format=gnu"},
     "2 files checked, 0 with findings, 0 findings\n", "", 0},
    {"core.ignorecase applies to attributes",
     "git init -q . && git config core.ignorecase true && printf '*.TXT eol=lf\\n.GIT* eol=lf\\n' > .gitattributes &&"
     " printf 'a\\r\\n' > a.txt",
     {"--format=gnu"},
     "a.txt" + crlfForLf + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    // git reads no rule file through a link.
    {"a .gitignore that is a link is not read",
     "git init -q . && printf 'a.txt\\n' > ../rules && ln -s ../rules .gitignore && printf 'a \\n' > a.txt",
     {"--format=gnu", "--line-ends=lf"},
     "a.txt" + blank + "1 file checked, 1 with findings, 1 finding\n", "", 1},
    {"a .gitattributes that is a link is not read",
     "git init -q . && printf '* eol=lf\\n' > ../rules && ln -s ../rules .gitattributes && printf 'a\\r\\n' > a.txt",
     {"--format=gnu"},
     "1 file checked, 0 with findings, 0 findings\n", "", 0},
    // The index in its other forms, and the other hash.
    {"a split index still tells the tracked files that the rules ignore",
     "git init -q . && printf '*.log\\n' > .gitignore && printf 't \\n' > t.log && git add -f t.log &&"
     " git update-index --split-index && printf 'u \\n' > u.log",
     {"--format=gnu", "--line-ends=lf"},
     "t.log" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    {"a sparse index still tells the tracked files that the rules ignore",
     "git init -q . && mkdir in out && printf '*.log\\n' > .gitignore && printf 't \\n' > in/t.log &&"
     " printf 'o \\n' > out/o.txt && git add .gitignore out/o.txt && git add -f in/t.log &&"
     " git -c user.name=t -c user.email=t@t commit -qm t && git sparse-checkout set --cone --sparse-index in",
     {"--format=gnu", "--line-ends=lf"},
     "in/t.log" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    {"a SHA-256 repository",
     "git init -q --object-format=sha256 . && printf 'i.txt\\n' > .gitignore && printf 'i \\n' > i.txt &&"
     " printf 'a \\n' > a.txt",
     {"--format=gnu", "--line-ends=lf"},
     "a.txt" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    // Ownership: as git takes it.
    {"safe.directory = * takes a repository of another owner",
     "git init -q . && printf 'i.txt\\n' > .gitignore && printf 'i \\n' > i.txt && printf 'a \\n' > a.txt &&"
     " git config --global safe.directory '*' && chown -R 65534 .",
     {"--format=gnu", "--line-ends=lf"},
     "a.txt" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    {"a repository of another owner is refused as git refuses it",
     "git init -q . && printf 'i.txt\\n' > .gitignore && printf 'i \\n' > i.txt && chown -R 65534 .",
     {"--format=gnu", "--line-ends=lf"},
     "0 files checked, 0 with findings, 0 findings, 1 not checked\n",
     "randveeg-check: $T/repo/.git: not a git repository: detected dubious ownership in repository at '$T/repo'\n",
     2},
    // git's environment and configuration.
    {"GIT_DIR and GIT_WORK_TREE place a repository kept elsewhere",
     "git init -q --bare ../store && printf 'i.txt\\n' > .gitignore && printf 'i \\n' > i.txt &&"
     " printf 'a \\n' > a.txt",
     {"--format=gnu", "--line-ends=lf"},
     "a.txt" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1,
     {"GIT_DIR=$T/store", "GIT_WORK_TREE=."}},
    {"GIT_INDEX_FILE names the index that tells what is tracked",
     "git init -q . && printf '*.log\\n' > .gitignore && printf 't \\n' > t.log &&"
     " GIT_INDEX_FILE=.git/other git add -f t.log .gitignore",
     {"--format=gnu", "--line-ends=lf"},
     "t.log" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1, {"GIT_INDEX_FILE=.git/other"}},
    {"GIT_CONFIG_GLOBAL names the configuration whose excludesFile holds",
     "git init -q . && printf '*.log\\n' > ../excluded && printf '[core]\\n\\texcludesFile = %s\\n' \"$T/excluded\""
     " > ../other-config && printf 'a \\n' > a.log && printf 'b \\n' > b.txt",
     {"--format=gnu", "--line-ends=lf"},
     "b.txt" + blank + "1 file checked, 1 with findings, 1 finding\n", "", 1, {"GIT_CONFIG_GLOBAL=$T/other-config"}},
    {"GIT_CONFIG_COUNT, _KEY and _VALUE set configuration",
     "git init -q . && printf '*.log\\n' > ../excluded && printf 'a \\n' > a.log && printf 'b \\n' > b.txt",
     {"--format=gnu", "--line-ends=lf"},
     "b.txt" + blank + "1 file checked, 1 with findings, 1 finding\n", "", 1,
     {"GIT_CONFIG_COUNT=1", "GIT_CONFIG_KEY_0=core.excludesFile", "GIT_CONFIG_VALUE_0=$T/excluded"}},
    {"includeIf hasconfig: takes in a configuration",
     "git init -q . && git remote add origin https://example.org/x && printf '*.log\\n' > ../excluded &&"
     " printf '[core]\\n\\texcludesFile = %s\\n' \"$T/excluded\" > ../included &&"
     " printf '[includeIf \"hasconfig:remote.*.url:https://example.org/**\"]\\n\\tpath = %s\\n' \"$T/included\""
     " >> \"$HOME/.gitconfig\" && printf 'a \\n' > a.log && printf 'b \\n' > b.txt",
     {"--format=gnu", "--line-ends=lf"},
     "b.txt" + blank + "1 file checked, 1 with findings, 1 finding\n", "", 1},
    {"config.worktree holds a work tree's own configuration",
     "git init -q . && git config extensions.worktreeConfig true && printf '*.log\\n' > ../excluded &&"
     " git config --worktree core.excludesFile \"$T/excluded\" && printf 'a \\n' > a.log &&"
     " printf 'b \\n' > b.txt",
     {"--format=gnu", "--line-ends=lf"},
     "b.txt" + blank + "1 file checked, 1 with findings, 1 finding\n", "", 1},
    {"a skip-worktree .gitignore is read from the index",
     "git init -q . && printf '*.log\\n' > .gitignore && git add .gitignore &&"
     " git update-index --skip-worktree .gitignore && rm .gitignore && printf 'a \\n' > a.log &&"
     " printf 'b \\n' > b.txt",
     {"--format=gnu", "--line-ends=lf"},
     "b.txt" + blank + "1 file checked, 1 with findings, 1 finding\n", "", 1},
    // A submodule is walked wherever it lies.
    {"a submodule inside an ignored folder",
     "git init -q . && printf 'vendor/\\n' > .gitignore && mkdir -p vendor/lib && git -C vendor/lib init -q &&"
     " printf 'v \\n' > vendor/lib/v.txt && git -C vendor/lib add v.txt &&"
     " git -C vendor/lib -c user.name=t -c user.email=t@t commit -qm v && git add -f vendor/lib",
     {"--format=gnu", "--line-ends=lf"},
     "vendor/lib/v.txt" + blank + "2 files checked, 1 with findings, 1 finding\n", "", 1},
    // A directory named is checked though git ignores it, but for what git
    // ignores in it on its own: by the ignore files inside it, and names.
    {"a named directory that out/ ignores",
     "git init -q . && printf 'out/\\n*.o\\n/gen.c\\n' > .gitignore" + outTree,
     {"--format=gnu", "--line-ends=lf", "out"},
     "out/keep.txt" + blank + "out/sub/gen.c" + blank + "3 files checked, 2 with findings, 2 findings\n", "", 1},
    {"a named directory whose names out/* ignores: the same",
     "git init -q . && printf 'out/*\\n*.o\\n/gen.c\\n' > .gitignore" + outTree,
     {"--format=gnu", "--line-ends=lf", "out"},
     "out/keep.txt" + blank + "out/sub/gen.c" + blank + "3 files checked, 2 with findings, 2 findings\n", "", 1},
    // git's order, bytewise by the whole path, tracked and untracked files
    // merged, however the listing is shared out among gits.
    {"tracked and untracked files in git's order",
     "git init -q . && mkdir -p a-b a/c-d a/c && for f in a-b/x a.txt a/b a/c-d/e a/c.txt a/c/e b; do"
     " printf 'x \\n' > $f; done && git add a.txt a/c/e",
     {"--format=gnu", "--line-ends=lf"},
     "a-b/x" + blank + "a.txt" + blank + "a/b" + blank + "a/c-d/e" + blank + "a/c.txt" + blank + "a/c/e" + blank +
         "b" + blank + "7 files checked, 7 with findings, 7 findings\n",
     "", 1},
    // More names git does not track than it is asked of one by one: each
    // directory at the top that holds them is named whole, its ignore
    // files still judging what is in it.
    {"many untracked files, in git's order and by its ignore files",
     "git init -q . && mkdir -p a/d a-b c e && for d in a/d c e; do : > $d/t; git add $d/t;"
     " for i in $(seq 1 700); do : > $d/n$i; done; done && printf 'n7*\\n' > c/.gitignore &&"
     " for f in a-b/x a.txt a/d/n5 c/n6 c/n70 e/n9 z; do printf 'x \\n' > $f; done",
     {"--format=gnu", "--line-ends=lf"},
     "a-b/x" + blank + "a.txt" + blank + "a/d/n5" + blank + "c/n6" + blank + "e/n9" + blank + "z" + blank +
         "2095 files checked, 6 with findings, 6 findings\n",
     "", 1},
    // .editorconfig holds in a work tree as outside one, at every depth.
    {".editorconfig files at several depths of a work tree",
     "git init -q . && mkdir -p a/b c && printf 'root = true\\n[*]\\nend_of_line = lf\\n[a/**]\\n"
     "trim_trailing_whitespace = false\\n' > .editorconfig && printf '[*.txt]\\nend_of_line = crlf\\n' >"
     " a/b/.editorconfig && for f in x.txt a/y.txt a/b/z.txt c/w.md a/b/q.md; do printf 'l \\r\\n' > $f; done",
     {"--format=gnu"},
     "a/b/q.md" + crlfForLfAfterBlank + "a/y.txt" + crlfForLfAfterBlank + "c/w.md" + blank + "c/w.md" +
         crlfForLfAfterBlank + "x.txt" + blank + "x.txt" + crlfForLfAfterBlank +
         "7 files checked, 4 with findings, 6 findings\n",
     "", 1},
};

TEST_F(CheckGitViewE2e, FilesAndAttributesAreWhatGitSays)
{
    if (runTool({"git", "--version"}) != 0) GTEST_SKIP() << "git is not installed";
    const std::string root = realTree();
    ASSERT_FALSE(root.empty());
    const std::vector<std::string> fixed = {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/home/.config",
                                            "GIT_CONFIG_NOSYSTEM=1", "GIT_ATTR_NOSYSTEM=1"};
    for (const GitViewCase& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        makeDirectory("repo");
        makeDirectory("home");
        std::string script;
        for (const std::string& variable : fixed) script += "export " + variable + "; ";
        script += "export T=" + root + "; " + c.setUp;
        ASSERT_EQ(runTool({"sh", "-c", script}, path("repo")), 0) << script;
        std::vector<std::string> environment = fixed;
        for (const std::string& variable : c.environment) environment.push_back(expanded(variable, root));
        ProgramOptions options = checkOptions(environment);
        options.directory = path("repo");
        const ProgramResult r = runProgram(c.arguments, options);
        EXPECT_EQ(r.signal, 0);
        expectSameOutput(r.out, expanded(c.out, root));
        EXPECT_EQ(r.err, expanded(c.err, root));
        EXPECT_EQ(r.status, c.status);
    }
}

// More untracked names than one git judges by name: gits judge them in
// parts, by the directories two levels down, the first part the smallest;
// the files still come in git's order, each once, with names that sort
// beside a directory's own ("d0/s1-x", "d0/s1.txt" and "d0/s10/" around
// "d0/s1/"), ignored ones left out, and tracked files between them.
TEST_F(CheckGitViewE2e, ManyUntrackedNamesComeInGitsOrder)
{
    if (runTool({"git", "--version"}) != 0) GTEST_SKIP() << "git is not installed";
    ASSERT_EQ(runTool({"git", "init", "-q", tree}), 0);
    std::vector<TreeFile> files = {{".gitignore", "*.o\n/d1/s2/\n"}, {"top.c", "x\n"}, {"top.new", "x\n"}};
    std::vector<std::string> tracked = {".gitignore", "top.c"};
    std::vector<std::string> expected = {".gitignore", "top.c", "top.new"};
    for (int d = 0; d < 4; ++d)
        for (int s = 0; s < 5; ++s) {
            const std::string base = "d" + std::to_string(d) + "/s" + std::to_string(s);
            const bool ignored = base == "d1/s2";
            std::vector<std::string> names = {base + "/kept.c", base + "/deep/y.c", base + "/deep/x.o", base + "-x",
                                              base + ".txt", base + "0/z.c"};
            for (int n = 0; n < 14; ++n) names.push_back(base + "/n" + std::to_string(n) + ".txt");
            for (const std::string& name : names) {
                files.push_back({name, "x\n"});
                const bool inIgnored = ignored && name.starts_with(base + "/") && name != base + "/kept.c";
                if (!name.ends_with(".o") && !inIgnored) expected.push_back(name);
            }
            tracked.push_back(base + "/kept.c");
        }
    plant(files);
    std::vector<std::string> add = {"git", "-C", tree, "add", "-f", "--"};
    add.insert(add.end(), tracked.begin(), tracked.end());
    ASSERT_EQ(runTool(add), 0);
    std::sort(expected.begin(), expected.end());
    std::string out;
    for (const std::string& name : expected)
        out += name + ": line-ends=any trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=detect\n";
    for (const char* jobs : {"-j1", "-j8"}) {
        SCOPED_TRACE(jobs);
        const ProgramResult r = runProgram({jobs, "--show-rules"}, checkOptions());
        EXPECT_EQ(r.out, out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

// The real git, for a stand-in that hands it what it does not take over.
std::string realGit()
{
    for (const char* directory : {"/usr/bin", "/usr/local/bin", "/bin"})
        if (access((std::string(directory) + "/git").c_str(), X_OK) == 0) return std::string(directory) + "/git";
    return "git";
}

// A git older than 2.38 has no --format for its listing, which carries the
// attributes of the files it tracks: the run lists them again without,
// asks check-attr instead, and every file gets the same rules.
TEST_F(CheckGitViewE2e, AGitWithoutTheListingsFormatGivesTheSameRules)
{
    if (runTool({"git", "--version"}) != 0) GTEST_SKIP() << "git is not installed";
    const std::string root = realTree();
    ASSERT_FALSE(root.empty());
    makeDirectory("repo");
    makeDirectory("repo/sub");
    makeDirectory("bin");
    ASSERT_EQ(runTool({"git", "init", "-q", path("repo")}), 0);
    write("repo/.gitattributes", "*.sh eol=lf\n*.bin binary\nsub/* text eol=crlf\n");
    write("repo/a.sh", "a\n");
    write("repo/b.bin", "b\n");
    write("repo/sub/c.txt", "c\r\n");
    write("repo/sub/new.sh", "d\n");
    ASSERT_EQ(runTool({"git", "-C", path("repo"), "add", ".gitattributes", "a.sh", "b.bin", "sub/c.txt"}), 0);
    write("bin/git", "#!/bin/sh\nfor a; do case \"$a\" in --format=*) echo \"error: unknown option \\`${a#--}'\" >&2;"
                     " exit 129;; esac; done\nexec " + realGit() + " \"$@\"\n");
    ASSERT_EQ(chmod(path("bin/git").c_str(), 0755), 0);
    ProgramOptions options = checkOptions({});
    options.directory = path("repo");
    const ProgramResult current = runProgram({"--show-rules"}, options);
    ProgramOptions older = checkOptions({"PATH=" + root + "/bin:/usr/bin:/bin"});
    older.directory = path("repo");
    const ProgramResult r = runProgram({"--show-rules"}, older);
    EXPECT_EQ(current.out,
              ".gitattributes: line-ends=any trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=detect\n"
              "a.sh: line-ends=lf trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=text\n"
              "b.bin: line-ends=any trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=binary\n"
              "sub/c.txt: line-ends=crlf trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=text\n"
              "sub/new.sh: line-ends=crlf trailing-blanks=yes final-line-end=no blank-at-eof=yes contents=text\n");
    EXPECT_EQ(r.out, current.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Show that a break ends the run within its wind-down however slow git is
// to list the files, and leaves no git behind: here a git that lists
// nothing for half a minute.
TEST_F(CheckGitViewE2e, ABreakEndsEveryGitAtOnce)
{
    if (runTool({"git", "--version"}) != 0) GTEST_SKIP() << "git is not installed";
    const std::string root = realTree();
    ASSERT_FALSE(root.empty());
    makeDirectory("repo");
    makeDirectory("bin");
    ASSERT_EQ(runTool({"git", "init", "-q", path("repo")}), 0);
    write("repo/a.txt", "a \r\n");
    // A git that takes its time over a listing, and tells its process.
    write("bin/git", "#!/bin/sh\ncase \"$1\" in ls-files) echo $$ >> " + root +
                         "/pids; exec sleep 30;; esac\nexec " + realGit() + " \"$@\"\n");
    ASSERT_EQ(chmod(path("bin/git").c_str(), 0755), 0);
    ProgramOptions options = checkOptions({"PATH=" + root + "/bin:/usr/bin:/bin"});
    options.directory = path("repo");
    RunningProgram running = startProgram({"--format=gnu"}, options);
    // Until a listing git has started: the run waits for it.
    ASSERT_TRUE(pollUntil(10, 0.01, [&] {
        std::istringstream pids(readFile(path("pids")));
        return std::distance(std::istream_iterator<std::string>(pids), std::istream_iterator<std::string>()) >= 1;
    }));
    const double broken = secondsNow();
    kill(running.pid, SIGINT);
    const ProgramResult r = finishProgram(&running, 20);
    EXPECT_LT(secondsNow() - broken, 1.5) << "git held the run past its wind-down";
    EXPECT_EQ(r.signal, SIGINT);
    std::istringstream pids(readFile(path("pids")));
    for (pid_t pid; pids >> pid;) EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "git " << pid << " is left";
}

}  // namespace
