// randveeg-check's walk under hostile conditions, run on the real binary:
// a tree changed under it while it runs, trees deeper than the stack or
// the path limit, few file descriptors, and a .git that git refuses.
#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

// Built with the sanitizers (the asan preset builds the binary so too):
// their runtime takes a descriptor of its own (a pipe, to test memory for a
// report), and fails where the run has none to spare.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

class CheckWalkE2e : public CheckTree {
protected:
    // Plants `count` folders d000, d001 ... of three files each, the middle
    // one with a trailing blank, and returns the folders' names and the report
    // of checking them all, summary included.
    std::pair<std::vector<std::string>, std::string> plantNamedFolders(int count) const
    {
        std::vector<TreeFile> files;
        std::vector<std::string> folders;
        std::string out;
        for (int folder = 0; folder < count; ++folder) {
            char name[16];
            std::snprintf(name, sizeof name, "d%03d", folder);
            folders.push_back(name);
            for (int n = 0; n < 3; ++n) {
                const std::string file = std::string(name) + "/f" + std::to_string(n) + ".txt";
                files.push_back({file, n == 1 ? "x \r\n" : "x\r\n"});
                if (n == 1) out += file + ":1:2: 1 trailing blank\n";
            }
        }
        plant(files);
        out += std::to_string(3 * count) + " files checked, " + std::to_string(count) + " with findings, " +
               std::to_string(count) + " findings\n";
        return {folders, out};
    }

    // Makes `depth` directories named `name`, each inside the one before,
    // below `directory`, and returns a descriptor of the deepest (through
    // descriptors: the chain may be longer than a path can be).
    static int makeChain(const std::string& directory, const std::string& name, int depth)
    {
        int at = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; level < depth && at >= 0; ++level) {
            if (mkdirat(at, name.c_str(), 0755) != 0) return -1;
            const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(at);
            at = next;
        }
        return at;
    }

    // Removes such a chain and what its deepest directory holds, from the
    // bottom up, where a path could not reach.
    static void removeChain(const std::string& directory, const std::string& name, int depth,
                            const std::vector<std::string>& filesAtTheBottom)
    {
        std::vector<int> levels = {open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        for (int level = 0; level < depth && levels.back() >= 0; ++level)
            levels.push_back(openat(levels.back(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        for (const std::string& file : filesAtTheBottom) unlinkat(levels.back(), file.c_str(), 0);
        for (std::size_t level = levels.size() - 1; level > 0; --level) {
            close(levels[level]);
            unlinkat(levels[level - 1], name.c_str(), AT_REMOVEDIR);
        }
        close(levels[0]);
    }

    static std::string repeatedPath(const std::string& name, int depth)
    {
        std::string path;
        for (int level = 0; level < depth; ++level) path += (level == 0 ? "" : "/") + name;
        return path;
    }
};

// A folder of the walked tree and a symbolic link to a folder outside it
// trade places (renameat2 RENAME_EXCHANGE) over and over while walks run.
// Whatever the walk meets, it never reads a file of the outside folder: at
// worst a file of the tree is passed over or refused. The pauses between
// the exchanges come from a fixed seed, so that a failing campaign can be
// run again the same way.
TEST_F(CheckWalkE2e, AFolderSwappedForALinkNeverLeadsOutsideTheTree)
{
    std::vector<TreeFile> files;
    for (int n = 0; n < 20; ++n) {
        const std::string name = "f" + std::to_string(n) + ".txt";
        files.push_back({"walked/inner/" + name, "inside \r\n"});
        files.push_back({"walked/inner/deeper/" + name, "inside \r\n"});
        files.push_back({"outside/secret" + std::to_string(n) + ".txt", "outside \r\n"});
        files.push_back({"outside/deeper/secret" + std::to_string(n) + ".txt", "outside \r\n"});
    }
    plant(files);
    ASSERT_EQ(symlink(path("outside").c_str(), path("walked/link").c_str()), 0);

    std::atomic<bool> going{true};
    std::atomic<unsigned long> exchanges{0};
    std::thread swapper([&] {
        std::mt19937 pauses(19);
        std::uniform_int_distribution<int> micros(0, 300);
        const std::string inner = path("walked/inner");
        const std::string link = path("walked/link");
        while (going) {
            if (syscall(SYS_renameat2, AT_FDCWD, inner.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE) == 0)
                ++exchanges;
            usleep(static_cast<useconds_t>(micros(pauses)));
        }
    });
    int leaks = 0;
    int failures = 0;
    constexpr int runs = 600;
    for (int run = 0; run < runs && failures < 5; ++run) {
        const ProgramResult r = check({"walked"});
        const bool outside = r.out.find("outside") != std::string::npos ||
                             r.out.find("secret") != std::string::npos ||
                             r.err.find("secret") != std::string::npos;
        if (outside) ++leaks;
        // Files passed over or refused, never a crash or another status.
        if (r.signal != 0 || r.timedOut || r.status < 0 || r.status > 2 || outside) {
            ++failures;
            ADD_FAILURE() << "run " << run << ": status " << r.status << ", signal " << r.signal << "\n"
                          << r.out.substr(0, 2000) << r.err.substr(0, 2000);
        }
    }
    going = false;
    swapper.join();
    EXPECT_EQ(leaks, 0) << "runs that read a file outside the tree";
    EXPECT_GT(exchanges.load(), 100u) << "the folder and the link hardly traded places";
}

// The walk keeps its place in each directory on the heap: 1,500 nested
// folders pass under a stack of 512 KiB (ulimit -s 512), and a chain
// deeper than a path can name gives the listing error for the first
// folder whose path is too long, once, and the walk goes on beside it.
TEST_F(CheckWalkE2e, DepthCostsNoStackAndThePathLimitIsAnError)
{
    constexpr int deep = 1500;
    const int bottom = makeChain(tree, "d", deep);
    ASSERT_GE(bottom, 0);
    int file = openat(bottom, "x.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "x \r\n", 4), 4);
    close(file);
    close(bottom);
    ProgramOptions options = checkOptions();
    options.stackLimit = 512 * 1024;
    expectRun(runProgram({"--format=gnu"}, options),
              repeatedPath("d", deep) + "/x.txt:1:2: 1 trailing blank\n1 file checked, 1 with findings, 1 finding\n", "",
              1);
    removeChain(tree, "d", deep, {"x.txt"});

    // "e/" a level: the first folder whose path from the top is PATH_MAX
    // bytes or more, with its final "/", cannot be opened.
    constexpr int tooDeep = PATH_MAX / 2 + 10;
    constexpr int firstTooLong = PATH_MAX / 2;
    plant({{"ok.txt", "ok \r\n"}});
    const int chainBottom = makeChain(tree, "e", tooDeep);
    ASSERT_GE(chainBottom, 0);
    close(chainBottom);
    expectRun(runProgram({"--format=gnu"}, options),
              "ok.txt:1:3: 1 trailing blank\n1 file checked, 1 with findings, 1 finding, 1 not checked\n",
              "randveeg-check: " + repeatedPath("e", firstTooLong) + ": cannot list directory: File name too long\n",
              2);
    removeChain(tree, "e", tooDeep, {});
}

// Few descriptors (ulimit -n 16): at the default number of checks, and at
// more checks than descriptors, every one of 1,000 files is checked, the
// same output as one check at a time.
TEST_F(CheckWalkE2e, FewDescriptorsStillCheckEveryFile)
{
    std::vector<TreeFile> files;
    for (int n = 0; n < 1000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.txt", n);
        files.push_back({name, "x \r\n"});
    }
    plant(files);
    struct LimitCase {
        std::vector<std::string> arguments;
        std::string shownPrefix;
        bool outOfDescriptors;  // more checks than descriptors: they wait for each other
    };
    const LimitCase cases[] = {
        {{"--format=gnu"}, "", false},
        {{"--format=gnu", "-j", "32"}, "", true},
        {{"--format=gnu", "-j", "32", "."}, "./", true},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        if (c.outOfDescriptors && sanitized) continue;
        std::string out;
        for (const TreeFile& f : files) out += c.shownPrefix + f.name + ":1:2: 1 trailing blank\n";
        ProgramOptions options = checkOptions();
        options.openFilesLimit = 16;
        expectRun(runProgram(c.arguments, options), out + "1000 files checked, 1000 with findings, 1000 findings\n",
                  "", 1);
    }
}

// The same with the files in 300 folders, more than are listed ahead of
// the walk: every folder is listed, however few descriptors the threads
// that list them ahead find.
TEST_F(CheckWalkE2e, FewDescriptorsStillListEveryFolder)
{
    std::vector<TreeFile> files;
    std::string out;
    for (int folder = 0; folder < 300; ++folder) {
        for (int n = 0; n < 3; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "d%03d/f%d.txt", folder, n);
            files.push_back({name, "x \r\n"});
            out += std::string(name) + ":1:2: 1 trailing blank\n";
        }
    }
    plant(files);
    // Whether a listing thread finds the descriptors gone depends on the
    // moment: a few runs each.
    for (const char* jobs : {"-j8", "-j32", "-j8", "-j32", "-j8", "-j32"}) {
        SCOPED_TRACE(jobs);
        if (sanitized) continue;
        ProgramOptions options = checkOptions();
        options.openFilesLimit = 16;
        expectRun(runProgram({"--format=gnu", jobs}, options),
                  out + "900 files checked, 900 with findings, 900 findings\n", "", 1);
    }
}

std::vector<std::string> gnuRunOf(const char* jobs, const std::vector<std::string>& folders)
{
    std::vector<std::string> arguments{"--format=gnu", jobs};
    arguments.insert(arguments.end(), folders.begin(), folders.end());
    return arguments;
}

// Each folder named is a walk of its own, open while its files wait, and
// let go with its last file: on the table of descriptors it was opened in,
// whichever thread checked that file. Closed on another table, every top
// named so far would stay open, and a limit that holds the tops of the
// files waiting (about 256 at -j8) but not all of them would run out.
TEST_F(CheckWalkE2e, EveryFolderNamedIsLetGoAfterItsFiles)
{
    const auto [folders, out] = plantNamedFolders(1000);
    ProgramOptions options = checkOptions();
    options.openFilesLimit = 512;
    expectRun(runProgram(gnuRunOf("-j8", folders), options), out, "", 1);
}

// Folders named by the hundred at a limit of a dozen descriptors or two:
// each holds a descriptor while its files wait, so the walk holds few open
// at once, and out of descriptors it waits for one to be let go. Every
// file is checked.
TEST_F(CheckWalkE2e, ManyFoldersNamedWithFewDescriptors)
{
    const auto [folders, out] = plantNamedFolders(200);
    for (const unsigned long long limit : {12ULL, 24ULL}) {
        for (const char* jobs : {"-j1", "-j8", "-j32"}) {
            SCOPED_TRACE(std::to_string(limit) + " " + jobs);
            if (sanitized) continue;
            ProgramOptions options = checkOptions();
            options.openFilesLimit = limit;
            expectRun(runProgram(gnuRunOf(jobs, folders), options), out, "", 1);
        }
    }
}

// A .git that git refuses is an error that names it, status 2, and the
// tree it is the top of is not walked: without its rules the walk would
// check what git ignores. git itself refuses both. Files named in such a
// tree are checked, and the error is said once for them all.
TEST_F(CheckWalkE2e, ARepositoryGitRefusesIsAnError)
{
    struct RefusedCase {
        const char* what;
        std::vector<TreeFile> files;  // beside .gitignore and the ignored file
        std::vector<std::string> arguments;
        std::string gitShownAs;       // the name the error gives the .git
        std::string gitDirectory;     // in the tree: where git refuses it too
        std::string out;
    };
    const RefusedCase cases[] = {
        {"a .git file that points nowhere, at the top",
         {{".git", "gitdir: /nonexistent/repository\n"}},
         {"--format=gnu"},
         "TREE/.git",
         "",
         "0 files checked, 0 with findings, 0 findings, 1 not checked\n"},
        {"a .git file that is no link to a repository, at the top",
         {{".git", "x \r\n"}},
         {"--format=gnu"},
         "TREE/.git",
         "",
         "0 files checked, 0 with findings, 0 findings, 1 not checked\n"},
        {"a garbage .git/config, at the top (of a repository git init made)",
         {{".git/config", "[core\nthis is no configuration\n"}},
         {"--format=gnu"},
         "TREE/.git",
         "",
         "0 files checked, 0 with findings, 0 findings, 1 not checked\n"},
        {"a .git file that points nowhere, above files named: checked without its attributes, said once",
         {{".git", "gitdir: /nonexistent/repository\n"}, {"other.txt", "o \r\n"}},
         {"--format=gnu", "ignored.txt", "other.txt"},
         "TREE/.git",
         "",
         "ignored.txt:1:2: 1 trailing blank\n"
         "other.txt:1:2: 1 trailing blank\n"
         "2 files checked, 2 with findings, 2 findings, 1 not checked\n"},
        {"a .git file that points nowhere, in a folder of the walk",
         {{"sub/.git", "gitdir: /nonexistent/repository\n"}, {"sub/.gitignore", "ignored.txt\n"},
          {"sub/ignored.txt", "i \r\n"}, {"kept.txt", "k \r\n"}},
         {"--format=gnu", "."},
         "./sub/.git",
         "sub",
         "./kept.txt:1:2: 1 trailing blank\n"
         "1 file checked, 1 with findings, 1 finding, 1 not checked\n"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        clear();
        if (c.files[0].name == ".git/config" && runTool({"git", "init", "-q", tree}) != 0)
            GTEST_SKIP() << "git init failed: is git installed?";
        plant(c.files);
        if (c.gitShownAs == "TREE/.git") plant({{".gitignore", "ignored.txt\n"}, {"ignored.txt", "i \r\n"}});
        const ProgramResult r = check(c.arguments);
        std::string gitShownAs = c.gitShownAs;
        if (gitShownAs.starts_with("TREE/")) {
            char* resolved = realpath(tree.c_str(), nullptr);
            ASSERT_NE(resolved, nullptr);
            gitShownAs = std::string(resolved) + gitShownAs.substr(4);
            std::free(resolved);
        }
        const std::string begins = "randveeg-check: " + gitShownAs + ": not a git repository: ";
        expectSameOutput(r.out, c.out);
        EXPECT_TRUE(r.err.starts_with(begins)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.signal, 0);
        EXPECT_NE(runTool({"git", "-C", path(c.gitDirectory), "status"}), 0) << "git took the repository";
    }
}

}  // namespace
