// randveeg-check --fix against a hostile tree: whatever is swapped in
// between the check and the fix, and whatever the links of a cloned tree
// lead to, nothing but the file the check read is ever written, and
// nothing outside the tree at all.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <thread>

#include "tests/e2e/fix_tree.h"

namespace {

// Runs whose exchange came between the check and the fix that show a
// campaign reached the window it is about.
constexpr int enoughBetween = 10;

// Two names of the tree that trade places (renameat2 RENAME_EXCHANGE)
// once the check has closed `watched` for the `closes`-th time, a few
// microseconds later: between the check and the fix.
struct Exchange {
    std::string watched;
    std::string one;
    std::string other;
};

class FixLinksE2e : public FixTree {
protected:
    // One run with the exchange timed by inotify.
    void runWithExchange(const std::vector<std::string>& arguments, const Exchange& exchange, unsigned closes,
                         unsigned micros, const std::string& directory, ProgramResult* result) const
    {
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        EXPECT_GE(watch, 0);
        EXPECT_GE(inotify_add_watch(watch, path(exchange.watched).c_str(), IN_CLOSE_NOWRITE), 0);
        std::atomic<bool> going{true};
        bool exchanged = false;
        std::thread swapper([&] {
            unsigned seen = 0;
            alignas(inotify_event) char events[4096];
            // Spinning: a wait in poll wakes too late for the moment between.
            while (going && seen < closes) {
                const ssize_t got = read(watch, events, sizeof events);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    if ((event->mask & IN_CLOSE_NOWRITE) != 0) ++seen;
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (seen < closes) return;
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
            while (std::chrono::steady_clock::now() < until) {
            }
            exchanged = syscall(SYS_renameat2, AT_FDCWD, path(exchange.one).c_str(), AT_FDCWD,
                                path(exchange.other).c_str(), RENAME_EXCHANGE) == 0;
        });
        ProgramOptions options = checkOptions();
        if (!directory.empty()) options.directory = path(directory);
        RunningProgram running = start(arguments, options);
        *result = finishProgram(&running);
        going = false;
        swapper.join();
        close(watch);
        // Back as they were, for the next run.
        if (exchanged)
            syscall(SYS_renameat2, AT_FDCWD, path(exchange.one).c_str(), AT_FDCWD, path(exchange.other).c_str(),
                    RENAME_EXCHANGE);
    }

    // Many runs, each with the exchange at a time drawn from a fixed seed
    // (so that a failing campaign can be run again the same way). `planted`
    // sets the tree up again before each run; `untouched` says whether the
    // files the fix must not write still hold what they held. Returns the
    // runs whose exchange came between the check and the fix (the report
    // says the file changed, or is a link). On a slow machine (two loaded
    // CPUs) fewer exchanges land in that window: the campaign then goes on
    // until enough have, up to four times as many runs.
    int campaign(const std::vector<std::string>& arguments, const Exchange& exchange, unsigned seed,
                 const std::function<void()>& planted,
                 const std::function<bool(const ProgramResult&)>& untouched,
                 unsigned lastClose = 2, const std::string& directory = "") const
    {
        std::mt19937 draw(seed);
        std::uniform_int_distribution<unsigned> micros(0, 20);
        std::uniform_int_distribution<unsigned> closes(1, lastClose);
        int between = 0;
        int writtenWrongly = 0;
        constexpr int runs = 150;
        constexpr int mostRuns = 600;
        for (int run = 0; (run < runs || (between <= enoughBetween && run < mostRuns)) && writtenWrongly < 3; ++run) {
            planted();
            ProgramResult r;
            const unsigned atClose = closes(draw);
            const unsigned after = micros(draw);
            runWithExchange(arguments, exchange, atClose, after, directory, &r);
            if (r.out.find("not mended: the file changed") != std::string::npos ||
                r.out.find("not mended: a symbolic link") != std::string::npos)
                ++between;
            if (!untouched(r)) {
                ++writtenWrongly;
                ADD_FAILURE() << "run " << run << " (close " << atClose << ", " << after
                              << " us): a file the check did not read was written\n"
                              << r.out << r.err;
            }
            EXPECT_TRUE(r.status == 1 || r.status == 2) << "run " << run << ": " << r.out << r.err;
            EXPECT_EQ(r.signal, 0);
        }
        return between;
    }
};

struct LinkExchange {
    const char* what;
    std::vector<TreeFile> files;
    std::string linkTarget;  // below the tree, made absolute
    std::string link;
    std::vector<std::string> arguments;
    Exchange exchange;
    unsigned seed;
};

// A folder of a walked tree, or a named file, and a link to a folder or
// file outside the tree trade places after the check read the file: the
// fix, which then meets the link on its way, leaves the file alone, and
// the file outside is never written.
TEST_F(FixLinksE2e, AFolderOrFileSwappedForALinkAfterTheCheckLeadsTheFixNowhere)
{
    const LinkExchange rows[] = {
        {"a walked folder for a link to a folder",
         {{"walked/inner/f.txt", "inside \r\n"}, {"outside/f.txt", "outside \r\n"}},
         "outside",
         "walked/link",
         {"--fix", "-q", "--format=gnu", "--default-line-ends=crlf", "walked"},
         {"walked/inner/f.txt", "walked/inner", "walked/link"},
         23},
        {"a named file for a link to a file",
         {{"tree/f.txt", "inside \r\n"}, {"outside/f.txt", "outside \r\n"}},
         "outside/f.txt",
         "tree/decoy",
         {"--fix", "-q", "--format=gnu", "--default-line-ends=crlf", "tree/f.txt"},
         {"tree/f.txt", "tree/f.txt", "tree/decoy"},
         29},
    };
    for (const LinkExchange& row : rows) {
        SCOPED_TRACE(row.what);
        const auto planted = [&] {
            clear();
            plant(row.files);
            ASSERT_EQ(symlink(path(row.linkTarget).c_str(), path(row.link).c_str()), 0);
        };
        const auto untouched = [this](const ProgramResult&) {
            return readFile(path("outside/f.txt")) == "outside \r\n";
        };
        const int between = campaign(row.arguments, row.exchange, row.seed, planted, untouched);
        EXPECT_GT(between, enoughBetween) << "the exchange hardly ever came between the check and the fix";
    }
}

// A file exchanged for another regular file after the check: the other
// one was never checked, and is never mended, under either name.
TEST_F(FixLinksE2e, AFileSwappedForAnotherFileAfterTheCheckIsNotMended)
{
    const auto planted = [this] {
        clear();
        plant({{"f.txt", "checked \r\n"}, {"other/g.txt", "never checked \r\n"}});
    };
    // Unless the exchange came before the check read it: then the check
    // quotes the other file's line, and mends what it read.
    const auto untouched = [this](const ProgramResult& r) {
        return r.out.find("never") != std::string::npos || readFile(path("f.txt")) == "never checked \r\n" ||
               readFile(path("other/g.txt")) == "never checked \r\n";
    };
    const int between = campaign({"--fix", "-q", "f.txt"}, {"f.txt", "f.txt", "other/g.txt"}, 31, planted, untouched);
    EXPECT_GT(between, enoughBetween) << "the exchange hardly ever came between the check and the fix";
}

// Under --changed, git names the files: a folder of the work tree and a
// link to a folder outside trade places once git or the check has read a
// file in it. The fix follows no link on git's part of the name and never
// writes the file outside, whatever the check read.
TEST_F(FixLinksE2e, UnderChangedAFolderSwappedForALinkLeadsTheFixNowhere)
{
    const auto git = [this](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"git", "-C", path("repo"), "-c", "user.name=t", "-c", "user.email=t@t",
                                             "-c", "core.autocrlf=false", "-c", "commit.gpgsign=false"});
        return runTool(arguments);
    };
    const auto planted = [&] {
        clear();
        plant({{"repo/inner/f.txt", "one\n"}, {"outside/f.txt", "one\ntwo \n"}});
        ASSERT_EQ(runTool({"git", "init", "-q", path("repo")}), 0);
        ASSERT_EQ(git({"add", "."}), 0);
        ASSERT_EQ(git({"commit", "-qm", "first"}), 0);
        plant({{"repo/inner/f.txt", "one\ntwo \n"}});
        ASSERT_EQ(symlink(path("outside").c_str(), path("link").c_str()), 0);
    };
    if (runTool({"git", "--version"}) != 0) GTEST_SKIP() << "no git to make a work tree with";
    const auto untouched = [this](const ProgramResult&) { return readFile(path("outside/f.txt")) == "one\ntwo \n"; };
    const int between = campaign({"--line-ends=lf", "--fix", "-q", "--format=gnu", "--changed"},
                                 {"repo/inner/f.txt", "repo/inner", "link"}, 37, planted, untouched, 3, "repo");
    EXPECT_GT(between, enoughBetween) << "the exchange hardly ever came between the check and the fix";
}

// A tree as a clone leaves it, with links to files and a folder outside
// (absolute, relative, to a folder): named one by one as a shell's `*`
// names them, or from git ls-files -z as the README shows, the links are
// reported, left alone, and nothing outside is written.
TEST_F(FixLinksE2e, TheLinksOfAClonedTreeAreNeverWrittenThrough)
{
    const std::vector<std::string> decoys = {"outside/absolute.txt", "outside/relative.txt", "outside/folder/a.txt",
                                             "outside/folder/sub/b.txt"};
    const auto planted = [&] {
        clear();
        std::vector<TreeFile> files = {{"clone/own.txt", "own \r\n"}, {"clone/sub/deep.txt", "deep \r\n"}};
        for (const std::string& decoy : decoys) files.push_back({decoy, "decoy \r\n"});
        plant(files);
        ASSERT_EQ(symlink(path("outside/absolute.txt").c_str(), path("clone/absolute").c_str()), 0);
        ASSERT_EQ(symlink("../../outside/relative.txt", path("clone/sub/relative").c_str()), 0);
        ASSERT_EQ(symlink("../outside/folder", path("clone/folder").c_str()), 0);
        for (const std::string& decoy : decoys) ageFile(path(decoy));
    };
    const auto decoysUntouched = [&] {
        for (const std::string& decoy : decoys) EXPECT_EQ(readFile(path(decoy)), "decoy \r\n") << decoy;
    };
    ProgramOptions inClone = checkOptions();
    inClone.directory = path("clone");

    planted();
    const ProgramResult named = runProgram({"--fix", "--format=gnu", "-q", "absolute", "folder", "own.txt", "sub"}, inClone);
    expectRun(named,
              "absolute:1:6: 1 trailing blank\nabsolute: not mended: a symbolic link\n"
              "folder/a.txt:1:6: 1 trailing blank\nfolder/a.txt: not mended: a symbolic link\n"
              "folder/sub/b.txt:1:6: 1 trailing blank\nfolder/sub/b.txt: not mended: a symbolic link\n"
              "own.txt:1:4: 1 trailing blank\nown.txt: mended: trailing blanks removed\n"
              "sub/deep.txt:1:5: 1 trailing blank\nsub/deep.txt: mended: trailing blanks removed\n",
              "", 1);
    decoysUntouched();
    EXPECT_EQ(readFile(path("clone/own.txt")), "own\r\n");

    planted();
    const std::string listed("absolute\0folder\0own.txt\0sub/deep.txt\0sub/relative\0", 49);
    inClone.stdinFd = pipeHolding(listed);
    const ProgramResult fromList = runProgram({"--fix", "--format=gnu", "-q", "--files0-from=-"}, inClone);
    expectRun(fromList,
              "absolute:1:6: 1 trailing blank\nabsolute: not mended: a symbolic link\n"
              "folder/a.txt:1:6: 1 trailing blank\nfolder/a.txt: not mended: a symbolic link\n"
              "folder/sub/b.txt:1:6: 1 trailing blank\nfolder/sub/b.txt: not mended: a symbolic link\n"
              "own.txt:1:4: 1 trailing blank\nown.txt: mended: trailing blanks removed\n"
              "sub/deep.txt:1:5: 1 trailing blank\nsub/deep.txt: mended: trailing blanks removed\n"
              "sub/relative:1:6: 1 trailing blank\nsub/relative: not mended: a symbolic link\n",
              "", 1);
    decoysUntouched();
    struct stat status = {};
    for (const char* link : {"clone/absolute", "clone/sub/relative", "clone/folder"}) {
        ASSERT_EQ(lstat(path(link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << link << " is a link no more";
    }
}

}  // namespace
