// The index's paths as read from its file must be exactly those libgit2's
// index holds, in every form git writes; a form left to libgit2 must be
// told, never misread. Each index here is made by git itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "linter/walk/git_library.h"
#include "linter/walk/tracked_paths.h"

namespace {

class TrackedPathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/tracked-paths-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        top = name;
        if (!git("init -q")) GTEST_SKIP() << "git init failed: is git installed?";
        git("config user.email t@example.org");
        git("config user.name t");
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0); }

    bool shell(const std::string& command) const
    {
        return std::system(("cd '" + top + "' && (" + command + ") >/dev/null 2>&1").c_str()) == 0;
    }
    bool git(const std::string& arguments) const { return shell("git " + arguments); }
    void plant(const std::string& path) const
    {
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            mkdir((top + "/" + path.substr(0, slash)).c_str(), 0755);
        std::ofstream(top + "/" + path) << "x\n";
    }

    // Every question the walk asks, of both: each path planted and each
    // directory above it, their neighbours in sort order, and names that
    // are no path at all.
    void expectSameAsLibgit2(const TrackedPaths& paths, const std::vector<std::string>& asked) const
    {
        const GitLibrary library;
        ASSERT_NE(library.calls(), nullptr) << library.failure();
        const GitCalls& calls = *library.calls();
        git_repository* repository = nullptr;
        ASSERT_EQ(calls.openRepository(&repository, top.c_str()), 0);
        git_index* index = nullptr;
        ASSERT_EQ(calls.index(&index, repository), 0);
        for (const std::string& path : asked) {
            std::size_t at = 0;
            if (path.empty() || path.back() == '/') {
                EXPECT_EQ(paths.holdsBelow(path), calls.findPrefix(&at, index, path.c_str()) == 0) << path;
            } else {
                EXPECT_EQ(paths.holdsFile(path), calls.findPath(&at, index, path.c_str()) == 0) << path;
            }
        }
        calls.freeIndex(index);
        calls.freeRepository(repository);
    }

    std::string top;
};

const std::vector<std::string> planted = {
    "a",      "a-b",       "a.c",    "a/b",   "a/b.c/d",         "a0",
    "ab/c",   "z",         "\xc3\xa9t\xc3\xa9.txt", "deep/" + std::string(200, 'p') + "/" + std::string(200, 'q') + "/f",
    "b/one",  "b/two",
};

std::vector<std::string> questions()
{
    std::vector<std::string> asked = {"", "a/", "a/b/", "a/b.c/", "ab/", "b/", "deep/", "x/", "a/b.c", "a/bb",
                                      "A", "aa", "b", "b/on", "b/one/", "zz", "c/", "a-"};
    for (const std::string& path : planted) {
        asked.push_back(path);
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            asked.push_back(path.substr(0, slash + 1));
    }
    return asked;
}

}  // namespace

TEST_F(TrackedPathsTest, ReadsEveryVersionGitWritesAsLibgit2Does)
{
    for (const std::string& path : planted) plant(path);
    ASSERT_TRUE(git("add -A"));
    ASSERT_TRUE(git("commit -qm one"));
    // Version 3: an entry added with the intent only has extended flags.
    plant("intent/i");
    ASSERT_TRUE(git("add -N intent/i"));
    // A conflict: the path at stages 1, 2 and 3, none at 0.
    ASSERT_TRUE(git("update-index --force-remove z"));
    ASSERT_TRUE(shell("b=$(git rev-parse HEAD:a) && printf '100644 %s 1\\tz\\n100644 %s 2\\tz\\n100644 %s 3\\tz\\n' "
                      "$b $b $b | git update-index --index-info"));
    std::vector<std::string> asked = questions();
    asked.insert(asked.end(), {"intent/", "intent/i"});
    for (const char* version : {"2", "3", "4"}) {
        SCOPED_TRACE(std::string("version ") + version);
        // Version 2 cannot hold the extended flags: the entry added with
        // the intent only goes for it.
        if (std::string(version) == "2") ASSERT_TRUE(git("rm -q --cached intent/i"));
        else ASSERT_TRUE(git("add -N intent/i"));
        ASSERT_TRUE(git(std::string("update-index --index-version ") + version));
        TrackedPaths paths;
        ASSERT_EQ(paths.read(top + "/.git/index"), TrackedPaths::Read::done);
        expectSameAsLibgit2(paths, asked);
        EXPECT_TRUE(paths.holdsFile("z"));
        EXPECT_TRUE(paths.holdsBelow("deep/"));
        EXPECT_FALSE(paths.holdsFile("a/"));
    }
}

TEST_F(TrackedPathsTest, LeavesToLibgit2WhatItDoesNotRead)
{
    for (const std::string& path : planted) plant(path);
    ASSERT_TRUE(git("add -A"));
    ASSERT_TRUE(git("commit -qm one"));
    TrackedPaths paths;
    const std::string index = top + "/.git/index";

    // A repository with no index yet tracks nothing.
    ASSERT_EQ(unlink(index.c_str()), 0);
    ASSERT_EQ(paths.read(index), TrackedPaths::Read::done);
    EXPECT_FALSE(paths.holdsFile("a"));
    EXPECT_FALSE(paths.holdsBelow("b/"));
    ASSERT_TRUE(git("reset -q"));

    // A split index keeps its entries in another file.
    ASSERT_TRUE(git("update-index --split-index"));
    EXPECT_EQ(paths.read(index), TrackedPaths::Read::notRead);
    ASSERT_TRUE(git("update-index --no-split-index"));
    ASSERT_EQ(paths.read(index), TrackedPaths::Read::done);

    // A sparse index holds directories as entries.
    if (git("sparse-checkout set --cone --sparse-index b")) {
        EXPECT_EQ(paths.read(index), TrackedPaths::Read::notRead);
        ASSERT_TRUE(git("sparse-checkout disable"));
    }

    // A damaged file: cut anywhere, or not an index at all.
    std::string whole;
    {
        std::ifstream in(index, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 100U);
    for (const std::size_t cut : {std::size_t{0}, std::size_t{11}, std::size_t{40}, whole.size() / 2, whole.size() - 21}) {
        SCOPED_TRACE(cut);
        std::ofstream(index, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        EXPECT_EQ(paths.read(index), TrackedPaths::Read::notRead);
    }
    std::string wrong = whole;
    wrong[0] = 'X';
    std::ofstream(index, std::ios::binary | std::ios::trunc) << wrong;
    EXPECT_EQ(paths.read(index), TrackedPaths::Read::notRead);
}
