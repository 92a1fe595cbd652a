// The untracked files that git does not ignore, found by reading the tree
// on threads and asking git about the names the index lacks: the same
// list as git ls-files --others --exclude-standard gives, in trees that
// hold what git treats apart.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linter/rules/git_process.h"
#include "linter/rules/untracked_files.h"
#include "tests/unit/linter/scratch_repository.h"

namespace {

namespace fs = std::filesystem;

class UntrackedFilesTest : public ScratchRepository {
protected:
    void plant(const std::vector<std::string>& names) const
    {
        for (const std::string& name : names) {
            fs::create_directories(fs::path(top_ + name).parent_path());
            std::ofstream(top_ + name) << "x\n";
        }
    }

    // git's own answer: the regular files it lists.
    std::vector<std::string> gitsList() const
    {
        std::string out;
        EXPECT_TRUE(git({"ls-files", "-z", "--others", "--exclude-standard"}, &out));
        std::vector<std::string> names;
        for (std::size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1) {
            const std::string name = out.substr(at, end - at);
            if (!name.ends_with('/') && fs::is_regular_file(fs::symlink_status(top_ + name)))
                names.push_back(name);
        }
        return names;
    }

    std::vector<std::string> ours(unsigned threads) const
    {
        UntrackedScan scan(top_, threads);
        int failure = 0;
        auto listing = GitProcess::start(indexListing(), top_, false, &failure);
        EXPECT_TRUE(listing);
        std::optional<IndexPaths> index;
        std::string said;
        EXPECT_TRUE(readIndexPaths(*listing, &index, &said)) << said;
        std::vector<std::string> untracked;
        EXPECT_TRUE(untrackedFiles(top_, top_, scan.candidates(*index), &untracked, &said)) << said;
        std::sort(untracked.begin(), untracked.end());
        return untracked;
    }

};

// Show that every kind of name git lists or leaves out comes out as git
// has it: untracked files in tracked and untracked directories, what the
// ignore files ignore and take back (a negation inside an ignored
// directory is not taken back), a directory whose name is a tracked
// name's prefix, a tracked file that became a directory, a link, a
// repository of its own, a submodule's work tree, and odd names; on one
// thread and on several.
TEST_F(UntrackedFilesTest, TheSameFilesAsGitLists)
{
    plant({"a.txt", "was-file", "a/tracked.txt", "a-b/tracked.txt", "a/deep/er/tracked.txt",
           "space name/t.txt", ".gitignore", "a/.gitignore"});
    std::ofstream(top_ + ".gitignore") << "*.log\nbuild/\n!build/keep.txt\n";
    std::ofstream(top_ + "a/.gitignore") << "!keep.log\n";
    ASSERT_TRUE(git({"add", "."}));
    ASSERT_TRUE(git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "first"}));
    std::string head;
    ASSERT_TRUE(git({"rev-parse", "HEAD"}, &head));
    head.pop_back();
    ASSERT_TRUE(git({"update-index", "--add", "--cacheinfo", "160000," + head + ",module"}));
    std::ofstream(top_ + ".git/info/exclude") << "excluded.txt\n";
    fs::remove(top_ + "was-file");
    plant({"new.txt",
           "a/new.txt",
           "a/deep/new.txt",
           "a/keep.log",
           "a/other.log",
           "top.log",
           "build/keep.txt",
           "build/x.o",
           "fresh/one.txt",
           "fresh/two/three.txt",
           "fresh/skip.log",
           "a-b/new.txt",
           "a/excluded.txt",
           "excluded.txt",
           "module/inside.txt",
           "nested/file.txt",
           "not-a-repository/.git/HEAD",
           "space name/new file.txt",
           "line\nbreak.txt",
           "a/deep/er/new.txt",
           "was-file/inside.txt"});
    ASSERT_TRUE(git({"init", "-q", "nested"}));
    fs::create_symlink("a.txt", top_ + "link.txt");
    fs::create_directories(top_ + "empty/dir");

    const std::vector<std::string> expected = gitsList();
    for (const char* listed : {"a/keep.log", "was-file/inside.txt", "fresh/two/three.txt"})
        EXPECT_NE(std::find(expected.begin(), expected.end(), listed), expected.end()) << listed;
    for (unsigned threads : {1U, 4U}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(ours(threads), expected);
    }
}

// Show that many untracked names, shared among several gits, and more
// than they take, left to git's listing of the whole tree, give the same
// answer.
TEST_F(UntrackedFilesTest, ManyCandidatesGiveTheSameAnswer)
{
    std::ofstream(top_ + ".gitignore") << "*.log\n";
    plant({"tracked.txt"});
    ASSERT_TRUE(git({"add", "tracked.txt", ".gitignore"}));
    for (int count : {600, 2500}) {
        SCOPED_TRACE(count);
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) names.push_back("n" + std::to_string(i) + (i % 10 == 0 ? ".log" : ".txt"));
        plant(names);
        const std::vector<std::string> expected = gitsList();
        EXPECT_EQ(expected.size(), static_cast<std::size_t>(count - count / 10));
        EXPECT_EQ(ours(4), expected);
    }
}

}  // namespace
