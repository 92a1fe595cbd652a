// The index's paths read from its file: the same as `git ls-files -z
// --cached` lists, from the top and from a directory below it, in every
// layout git writes (versions 2, 3 and 4, SHA-1 and SHA-256, entries in
// conflict, names of every length); and nothing where git must be asked
// (a split or sparse index, a damaged file).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "linter/rules/index_file.h"
#include "tests/unit/linter/scratch_repository.h"

namespace {

namespace fs = std::filesystem;

class IndexFileTest : public ScratchRepository {
protected:
    // Entries added without files: any name, any stage.
    void stage(const std::vector<std::string>& paths, int stageNumber = 0) const
    {
        std::string blob;
        ASSERT_TRUE(git({"hash-object", "-w", "--stdin"}, &blob, "x\n"));
        blob.pop_back();
        std::string lines;
        for (const std::string& path : paths)
            lines += "100644 " + blob + " " + std::to_string(stageNumber) + "\t" + path + '\0';
        ASSERT_TRUE(git({"update-index", "-z", "--index-info"}, nullptr, lines));
    }

    IndexFile indexFile() const
    {
        std::string out;
        EXPECT_TRUE(git({"rev-parse", "--git-path", "index", "--show-object-format"}, &out));
        const std::size_t newline = out.find('\n');
        const std::string path = out.substr(0, newline);
        const std::string format = out.substr(newline + 1, out.find('\n', newline + 1) - newline - 1);
        return IndexFile{path.starts_with("/") ? path : top_ + path, format == "sha256" ? 32U : 20U};
    }

    // git's list, as IndexPaths keeps it, from `place` ("" or "a/").
    std::vector<std::string> gits(const std::string& place) const
    {
        std::string out;
        int failure = 0;
        auto listing = GitProcess::start({"ls-files", "-z", "--cached"}, top_ + place, false, &failure);
        if (!listing) {
            ADD_FAILURE() << "git not started";
            return {};
        }
        std::optional<IndexPaths> index;
        std::string said;
        EXPECT_TRUE(readIndexPaths(*listing, &index, &said)) << said;
        return index ? paths(*index) : std::vector<std::string>{};
    }

    static std::vector<std::string> paths(const IndexPaths& index)
    {
        return std::vector<std::string>(index.all().begin(), index.all().end());
    }

    void expectAsGit() const
    {
        // git runs in the directory below, which the entries alone do not make.
        fs::create_directories(top_ + "a");
        for (const std::string place : {"", "a/"}) {
            SCOPED_TRACE("from '" + place + "'");
            const std::optional<IndexPaths> read = readIndexFile(indexFile(), place);
            ASSERT_TRUE(read);
            EXPECT_EQ(paths(*read), gits(place));
        }
    }
};

const std::vector<std::string> names = {
    "top.txt", "a/b.c", "a/sub/deep/file", "a b/with space", "a.x", "a/\xff\x01 odd", "z/" + std::string(300, 'n'),
};

// A name of 4,095 bytes or more has its length written as 0xfff: the NUL ends it.
std::string longName()
{
    std::string name = "a/";
    while (name.size() < 4200) name += std::string(200, 'l') + "/";
    return name + "end";
}

TEST_F(IndexFileTest, EveryVersionGitWritesListsWhatGitLists)
{
    stage(names);
    stage({longName()});
    for (const char* version : {"2", "3", "4"}) {
        SCOPED_TRACE(std::string("index version ") + version);
        ASSERT_TRUE(git({"update-index", "--index-version", version}));
        expectAsGit();
    }
}

TEST_F(IndexFileTest, ExtendedEntriesAndConflictsAreListedAsGitListsThem)
{
    stage(names);
    // Version 3's extended flags: an intent to add, a skipped file.
    fs::create_directories(top_ + "a");
    std::ofstream(top_ + "a/new") << "n\n";
    ASSERT_TRUE(git({"add", "-N", "a/new"}));
    ASSERT_TRUE(git({"update-index", "--skip-worktree", "a/b.c"}));
    // A path in conflict: one entry for each of its stages.
    ASSERT_TRUE(git({"update-index", "--force-remove", "a/sub/deep/file"}));
    for (int stageNumber : {1, 2, 3}) stage({"a/sub/deep/file"}, stageNumber);
    expectAsGit();
    ASSERT_TRUE(git({"update-index", "--index-version", "4"}));
    expectAsGit();
}

TEST_F(IndexFileTest, ASha256RepositoryListsWhatGitLists)
{
    fs::remove_all(top_ + ".git");
    ASSERT_TRUE(git({"init", "-q", "--object-format=sha256"}));
    stage(names);
    expectAsGit();
}

TEST_F(IndexFileTest, WhatItCannotReadIsLeftToGit)
{
    stage(names);
    // No index at all: nothing tracked, as git lists it.
    IndexFile missing = indexFile();
    missing.path += ".none";
    const std::optional<IndexPaths> none = readIndexFile(missing, "");
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->all().empty());
    // A wrong length of hash, a file cut short, one that is no index.
    IndexFile wrongHash = indexFile();
    wrongHash.hashSize = 32;
    EXPECT_FALSE(readIndexFile(wrongHash, ""));
    const std::string cut = top_ + "cut-index";
    fs::copy_file(indexFile().path, cut);
    fs::resize_file(cut, fs::file_size(cut) / 2);
    EXPECT_FALSE(readIndexFile(IndexFile{cut, 20}, ""));
    std::ofstream(top_ + "not-an-index") << "DIRX and more than twelve bytes of something else entirely";
    EXPECT_FALSE(readIndexFile(IndexFile{top_ + "not-an-index", 20}, ""));
    // A split index keeps its entries partly in a shared file.
    ASSERT_TRUE(git({"update-index", "--split-index"}));
    EXPECT_FALSE(readIndexFile(indexFile(), ""));
}

TEST_F(IndexFileTest, ASparseIndexIsLeftToGit)
{
    fs::create_directories(top_ + "in");
    fs::create_directories(top_ + "out");
    std::ofstream(top_ + "in/a") << "a\n";
    std::ofstream(top_ + "out/b") << "b\n";
    ASSERT_TRUE(git({"add", "."}));
    ASSERT_TRUE(git({"-c", "user.name=t", "-c", "user.email=t@t", "commit", "-qm", "both"}));
    std::string said;
    ASSERT_TRUE(git({"sparse-checkout", "init", "--cone", "--sparse-index"}, nullptr, "", &said)) << said;
    ASSERT_TRUE(git({"sparse-checkout", "set", "in"}, nullptr, "", &said)) << said;
    // git lists out/b, expanded from its objects; the file holds "out/".
    EXPECT_FALSE(readIndexFile(indexFile(), ""));
}

}  // namespace
