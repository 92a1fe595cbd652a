// Directories listed and judged ahead of the walk: whatever the threads,
// the walk takes the entries in the order of a walk on one thread, never
// more than the limit is listed ahead of it, and a walk that stops leaves
// nothing running. The tree is made up in memory: the listing and the
// judging are the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "linter/walk/directories_ahead.h"

namespace {

// A tree of folders and files by path below the top ("" or "a/b/"); the
// folders whose name begins with "x" are left out by the judging, as git
// would ignore them.
struct MadeUpTree {
    std::map<std::string, std::vector<WalkEntry>> folders;

    // One folder in `leftOut` is left out (none for 0).
    static MadeUpTree random(unsigned seed, std::size_t folderCount, unsigned leftOut = 8)
    {
        MadeUpTree tree;
        std::mt19937 random(seed);
        std::vector<std::string> open = {""};
        tree.folders[""];
        while (tree.folders.size() < folderCount) {
            const std::string parent = open[random() % open.size()];
            const bool left = leftOut != 0 && random() % leftOut == 0;
            const std::string name = (left ? "x" : "d") + std::to_string(random() % 100000);
            auto& entries = tree.folders[parent];
            if (std::any_of(entries.begin(), entries.end(), [&](const WalkEntry& e) { return e.name == name; }))
                continue;
            entries.push_back({name, DT_DIR});
            tree.folders[parent + name + "/"];
            open.push_back(parent + name + "/");
        }
        for (auto& [place, entries] : tree.folders) {
            for (unsigned n = random() % 4; n > 0; --n) entries.push_back({"f" + std::to_string(n), DT_REG});
            std::sort(entries.begin(), entries.end(), [](const WalkEntry& a, const WalkEntry& b) { return a.name < b.name; });
        }
        return tree;
    }

    // The files a walk on one thread takes, in its order.
    std::vector<std::string> walkedAlone() const
    {
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::size_t>> levels = {{"", 0}};
        while (!levels.empty()) {
            auto& [place, next] = levels.back();
            const std::vector<WalkEntry>& entries = folders.at(place);
            if (next == entries.size()) {
                levels.pop_back();
                continue;
            }
            const WalkEntry& entry = entries[next++];
            if (entry.type == DT_REG) files.push_back(place + entry.name);
            else if (entry.name[0] != 'x') levels.push_back({place + entry.name + "/", 0});
        }
        return files;
    }
};

// What the listing ahead holds, as the limit counts it: each directory
// listed and not yet taken by the walk, by its entries and one.
struct Counts {
    std::mutex mutex;
    std::map<std::string, long> weights;  // by place
    long ahead = 0;
    long mostAhead = 0;
    void listed(const std::string& place, long weight)
    {
        const std::lock_guard<std::mutex> held(mutex);
        weights[place] = weight;
        ahead += weight;
        mostAhead = std::max(mostAhead, ahead);
    }
    void taken(const std::string& place)
    {
        const std::lock_guard<std::mutex> held(mutex);
        ahead -= weights[place];
    }
    std::atomic<bool> walkOver{false};
    std::atomic<bool> workAfterTheEnd{false};
};

DirectoriesAhead::Work listing(const MadeUpTree& tree, Counts& counts)
{
    return [&tree, &counts](WalkDirectory& directory, bool) {
        if (counts.walkOver) counts.workAfterTheEnd = true;
        directory.entries = tree.folders.at(directory.belowTop);
        for (WalkEntry& entry : directory.entries)
            if (entry.type == DT_DIR)
                entry.directory = std::make_shared<WalkDirectory>(directory.top, directory.belowTop + entry.name + "/");
        counts.listed(directory.belowTop, static_cast<long>(directory.entries.size()) + 1);
        return true;
    };
}

DirectoriesAhead::Work judging(Counts& counts)
{
    return [&counts](WalkDirectory& directory, bool) {
        if (counts.walkOver) counts.workAfterTheEnd = true;
        for (WalkEntry& entry : directory.entries) {
            if (entry.type == DT_REG) {
                directory.items.push_back({FileJob{directory.belowTop + entry.name, false}, nullptr});
                continue;
            }
            if (entry.name[0] == 'x') continue;
            entry.kept = true;
            directory.items.push_back({FileJob{}, entry.directory});
        }
        return true;
    };
}

// The walk as NameWalk walks: each directory made ready as it comes to it,
// its items in order. Stops after `most` files. `slowly`: the walk waits
// after each file, and before the first until the listing ahead holds
// `slowly` entries (5 s at most: on a loaded machine the threads may be
// late to start).
std::vector<std::string> walk(DirectoriesAhead& ahead, Counts& counts, std::size_t most = SIZE_MAX,
                              long slowly = 0)
{
    auto top = std::make_shared<WalkDirectory>(nullptr, "");
    ahead.offer(top);
    ahead.place(top);
    std::vector<std::string> files;
    std::vector<std::pair<std::shared_ptr<WalkDirectory>, std::size_t>> levels;
    ahead.ready(top);
    counts.taken(top->belowTop);
    levels.push_back({top, 0});
    for (int waited = 0; slowly != 0 && waited < 5000; ++waited) {
        {
            const std::lock_guard<std::mutex> held(counts.mutex);
            if (counts.mostAhead >= slowly) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!levels.empty() && files.size() < most) {
        auto& [directory, next] = levels.back();
        if (next == directory->items.size()) {
            levels.pop_back();
            continue;
        }
        WalkDirectory::Item& item = directory->items[next++];
        if (item.directory == nullptr) {
            files.push_back(item.job.name);
            if (slowly != 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        const std::shared_ptr<WalkDirectory> inner = item.directory;
        ahead.ready(inner);
        counts.taken(inner->belowTop);
        levels.push_back({inner, 0});
    }
    ahead.drop(top);
    counts.walkOver = true;
    return files;
}

}  // namespace

TEST(DirectoriesAhead, TheWalkTakesEveryFileInTheOrderOfOneThread)
{
    for (const unsigned seed : {1U, 2U, 3U}) {
        const MadeUpTree tree = MadeUpTree::random(seed, 2000);
        const std::vector<std::string> expected = tree.walkedAlone();
        for (const unsigned threads : {0U, 1U, 4U, 16U}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << threads << " threads");
            Counts counts;
            std::vector<std::string> walked;
            {
                DirectoriesAhead ahead(threads, listing(tree, counts), judging(counts));
                walked = walk(ahead, counts);
            }
            EXPECT_EQ(walked, expected);
            EXPECT_FALSE(counts.workAfterTheEnd);
        }
    }
}

TEST(DirectoriesAhead, NoMoreThanTheLimitIsListedAheadOfASlowWalk)
{
    // No folder left out: every one listed is taken in the end.
    const MadeUpTree tree = MadeUpTree::random(4, 3000, 0);
    std::size_t largest = 0;
    for (const auto& [place, entries] : tree.folders) largest = std::max(largest, entries.size() + 1);
    constexpr unsigned threads = 8;
    constexpr std::size_t limit = 600;
    Counts counts;
    DirectoriesAhead ahead(threads, listing(tree, counts), judging(counts), limit);
    walk(ahead, counts, SIZE_MAX, static_cast<long>(limit / 2));
    // A listing under way when the limit is reached ends; no more begin.
    EXPECT_LE(counts.mostAhead, static_cast<long>(limit + threads * largest));
    EXPECT_GE(counts.mostAhead, static_cast<long>(limit / 2));
}

TEST(DirectoriesAhead, AWalkThatStopsLeavesNothingRunning)
{
    const MadeUpTree tree = MadeUpTree::random(5, 3000);
    const std::vector<std::string> expected = tree.walkedAlone();
    for (const std::size_t stopAfter : {std::size_t{0}, std::size_t{1}, expected.size() / 3}) {
        SCOPED_TRACE(stopAfter);
        Counts counts;
        DirectoriesAhead ahead(8, listing(tree, counts), judging(counts));
        const std::vector<std::string> walked = walk(ahead, counts, stopAfter);
        EXPECT_TRUE(std::equal(walked.begin(), walked.end(), expected.begin()));
        // Nothing is listed or judged once the walk has dropped its top.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(counts.workAfterTheEnd);
    }
}
