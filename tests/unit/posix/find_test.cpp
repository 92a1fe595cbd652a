// The POSIX layer's search, on real directories: what the fake, which holds
// no directories of its own, cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/doscalls.h"
#include "tests/unit/posix/scratch_directory.h"

namespace {

class PosixFindTest : public ScratchDirectoryTest {
protected:

    // A directory "base/<name>" with an empty file of each name in `files`.
    std::string plant(const std::string& name, const std::vector<std::string>& files)
    {
        const std::filesystem::path directory = base / name;
        std::filesystem::create_directory(directory);
        for (const std::string& file : files) std::ofstream(directory / file).put('x');
        return directory.string();
    }

};

// One search's matches, each in its turn, and the code it ended with.
struct Found {
    std::vector<std::string> names;
    APIRET end = NO_ERROR;
};

std::vector<std::string> sorted(std::vector<std::string> names)
{
    std::sort(names.begin(), names.end());
    return names;
}

// Show that two searches open at once each go through their own directory
// and pattern, taking turns, and that closing one leaves the other going.
TEST_F(PosixFindTest, TwoSearchesOpenAtOnceKeepTheirOwnPlace)
{
    const std::string a = plant("a", {"a1.txt", "a2.txt", "skip.dat"});
    const std::string b = plant("b", {"b1.dat", "b2.dat", "b3.dat", "skip.txt"});
    HDIR inA = 0;
    HDIR inB = 0;
    FILEFINDBUF3 match = {};
    std::vector<std::string> fromA;
    std::vector<std::string> fromB;
    ASSERT_EQ(DosFindFirst((a + "/*.txt").c_str(), &inA, &match), NO_ERROR);
    fromA.push_back(match.achName);
    ASSERT_EQ(DosFindFirst((b + "/b?.dat").c_str(), &inB, &match), NO_ERROR);
    fromB.push_back(match.achName);
    EXPECT_NE(inA, inB);
    ASSERT_EQ(DosFindNext(inA, &match), NO_ERROR);
    fromA.push_back(match.achName);
    ASSERT_EQ(DosFindNext(inB, &match), NO_ERROR);
    fromB.push_back(match.achName);
    EXPECT_EQ(DosFindNext(inA, &match), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(inA), NO_ERROR);
    ASSERT_EQ(DosFindNext(inB, &match), NO_ERROR);
    fromB.push_back(match.achName);
    EXPECT_EQ(DosFindNext(inB, &match), ERROR_NO_MORE_FILES);
    EXPECT_EQ(DosFindClose(inB), NO_ERROR);
    EXPECT_EQ(sorted(fromA), (std::vector<std::string>{"a1.txt", "a2.txt"}));
    EXPECT_EQ(sorted(fromB), (std::vector<std::string>{"b1.dat", "b2.dat", "b3.dat"}));
}

// Show that searches on several threads, all open at the same moment, each
// find exactly the files of their own directory, as randveeg-check's
// workers resolve one pattern each.
TEST_F(PosixFindTest, SearchesOnSeveralThreadsAtOnceEachFindTheirOwnFiles)
{
    constexpr int threads = 8;
    std::vector<std::string> directories;
    std::vector<std::vector<std::string>> expected;
    for (int t = 0; t < threads; ++t) {
        std::vector<std::string> files;
        for (int f = 0; f <= t; ++f) files.push_back("t" + std::to_string(t) + "-" + std::to_string(f) + ".txt");
        directories.push_back(plant("d" + std::to_string(t), files));
        expected.push_back(sorted(files));
    }
    std::barrier allOpen(threads);
    std::vector<Found> found(threads);
    std::vector<APIRET> opened(threads, NO_ERROR);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            HDIR search = 0;
            FILEFINDBUF3 match = {};
            opened[t] = DosFindFirst((directories[t] + "/t*.txt").c_str(), &search, &match);
            allOpen.arrive_and_wait();
            if (opened[t] != NO_ERROR) return;
            do {
                found[t].names.push_back(match.achName);
            } while ((found[t].end = DosFindNext(search, &match)) == NO_ERROR);
            DosFindClose(search);
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        ASSERT_EQ(opened[t], NO_ERROR);
        EXPECT_EQ(found[t].end, ERROR_NO_MORE_FILES);
        EXPECT_EQ(sorted(found[t].names), expected[t]);
    }
}

}  // namespace
