// git run beside the checks: its output read as records, its failure told
// in its own words, and the path variables of a hook found from anywhere.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "linter/rules/git_process.h"
#include "tests/unit/linter/scratch_repository.h"

namespace {

namespace fs = std::filesystem;

// The runner's own output, or "failed: " and git's words.
class GitProcessTest : public ScratchRepository {
protected:
    std::string output(const std::vector<std::string>& arguments, const std::string& in = "") const
    {
        std::string out;
        std::string said;
        return git(arguments, &out, in, &said) ? out : "failed: " + said;
    }
};

// Show that NUL-ended records come whole where they cross the end of the
// reader's buffer (64 KiB: 2,000 names of up to 250 bytes), and that the
// end of the output ends them.
TEST_F(GitProcessTest, RecordsComeWholeAcrossTheBuffersEnd)
{
    std::vector<std::string> names = {"c d", "e\nf"};
    for (int i = 0; i < 2000; ++i) names.push_back(std::to_string(i) + std::string(i % 250, 'b'));
    for (const std::string& name : names) {
        std::FILE* file = std::fopen((top_ + name).c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fclose(file);
    }
    int failure = 0;
    auto process = GitProcess::start({"ls-files", "-z", "--others"}, top_, false, &failure);
    ASSERT_TRUE(process);
    GitRecords records(*process);
    std::vector<std::string> got;
    for (std::string_view record; records.next(&record);) got.emplace_back(record);
    EXPECT_TRUE(process->finish());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
}

// Show that a git that fails says why in its own words, and one that
// cannot be found is told by errno.
TEST_F(GitProcessTest, AFailureIsToldInGitsWords)
{
    EXPECT_EQ(output({"rev-parse", "--verify", "-q", "no-such-revision^{commit}"}), "failed: git exited with status 1");
    EXPECT_EQ(output({"cat-file", "-t", "0000000000000000000000000000000000000001"}),
              "failed: fatal: git cat-file: could not get object info");
    int failure = 0;
    EXPECT_FALSE(GitProcess::start({"status"}, top_ + "no-such-directory", false, &failure));
    EXPECT_EQ(failure, ENOENT);
}

// Show that input is written to it and an unread output does not keep a
// git alive: one dropped unfinished is ended and reaped.
TEST_F(GitProcessTest, InputIsWrittenAndAnUnfinishedGitIsEnded)
{
    EXPECT_EQ(output({"check-attr", "--stdin", "-z", "text"}, std::string("x\0", 2)),
              std::string("x\0text\0unspecified\0", 19));
    int failure = 0;
    auto process = GitProcess::start({"check-attr", "--stdin", "-z", "text"}, top_, true, &failure);
    ASSERT_TRUE(process);
    process.reset();  // would wait for input forever
}

// Show that GIT_DIR and GIT_INDEX_FILE given relative, as git gives them
// to a hook, name the same repository for a git started elsewhere.
TEST_F(GitProcessTest, RelativePathVariablesAreTakenFromTheCurrentDirectory)
{
    fs::create_directory(top_ + "sub");
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(top_.c_str()), 0);
    setenv("GIT_DIR", ".git", 1);
    setenv("GIT_INDEX_FILE", ".git/other-index", 1);
    const std::string gitDir = output({"rev-parse", "--absolute-git-dir"});
    const std::string index = output({"rev-parse", "--git-path", "index"});
    unsetenv("GIT_DIR");
    unsetenv("GIT_INDEX_FILE");
    ASSERT_EQ(chdir(here), 0);
    EXPECT_EQ(gitDir, top_ + ".git\n");
    EXPECT_EQ(index, top_ + ".git/other-index\n");
}

}  // namespace
