// The names of a list looked up ahead of the walk: whatever the threads,
// each name comes in the list's order with what a look-up of its own
// finds, and a name that has come is taken without waiting for the rest
// of the list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "linter/walk/names_ahead.h"

namespace {

class NamesAheadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char made[] = "/tmp/names-ahead-XXXXXX";
        ASSERT_NE(mkdtemp(made), nullptr);
        top = made;
        ASSERT_EQ(mkdir((top + "/d").c_str(), 0755), 0);
        const int file = open((top + "/f").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(file, 0);
        close(file);
    }
    void TearDown() override
    {
        unlink((top + "/f").c_str());
        rmdir((top + "/d").c_str());
        rmdir(top.c_str());
    }

    // Every name of `list`, read through a pipe, as NamesAhead gives them.
    std::vector<ListedName> namesOf(const std::string& list, unsigned threads) const
    {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        std::jthread writer([&] {
            EXPECT_EQ(write(ends[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
            close(ends[1]);
        });
        std::vector<ListedName> names;
        {
            NamesAhead ahead(ends[0], threads);
            for (ListedName listed; ahead.next(&listed);) names.push_back(listed);
            EXPECT_EQ(ahead.readFailure(), 0);
        }
        writer.join();
        close(ends[0]);
        return names;
    }

    std::string top;
};

// What a look-up found: "file", "directory", or the errno's name.
std::string found(const ListedName& listed)
{
    if (listed.failure == ENOENT) return "ENOENT";
    if (listed.failure == ENOTDIR) return "ENOTDIR";
    if (listed.failure != 0) return "errno " + std::to_string(listed.failure);
    return S_ISDIR(listed.status.st_mode) ? "directory" : S_ISREG(listed.status.st_mode) ? "file" : "other";
}

TEST_F(NamesAheadTest, EachNameComesInOrderWithItsOwnLookUp)
{
    struct Case {
        const char* what;
        std::string list;                   // "$" stands for the test's directory
        std::vector<std::string> expected;  // name=found
    };
    const std::string nul(1, '\0');
    const std::vector<Case> cases = {
        {"ended by NULs", "$/f" + nul + "$/d" + nul, {"$/f=file", "$/d=directory"}},
        {"the last without its NUL", "$/f" + nul + "$/d", {"$/f=file", "$/d=directory"}},
        {"an empty name between", "$/f" + nul + nul + "$/d" + nul, {"$/f=file", "=ENOENT", "$/d=directory"}},
        {"nothing", "", {}},
        {"one NUL: one empty name", nul, {"=ENOENT"}},
        {"missing, and below a file", "$/gone" + nul + "$/f/x" + nul, {"$/gone=ENOENT", "$/f/x=ENOTDIR"}},
    };
    for (const Case& c : cases) {
        std::string list = c.list;
        for (std::size_t at; (at = list.find('$')) != std::string::npos;) list.replace(at, 1, top);
        for (unsigned threads : {0U, 1U, 4U}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            std::vector<std::string> got;
            for (const ListedName& listed : namesOf(list, threads)) {
                std::string name = listed.name;
                if (name.starts_with(top)) name.replace(0, top.size(), "$");
                // An empty name is not looked up: the walk says what it is.
                got.push_back(name + "=" + (listed.name.empty() ? "ENOENT" : found(listed)));
            }
            EXPECT_EQ(got, c.expected);
        }
    }
}

// Far more names than the window holds, each with a look-up of its own:
// the threads take them in any order, the walk in the list's.
TEST_F(NamesAheadTest, AWholeTreesListKeepsItsOrder)
{
    std::string list;
    std::vector<std::string> expected;
    for (int n = 0; n < 5000; ++n) {
        // Every fifth the file, the others missing, each a name of its own.
        const std::string name = n % 5 == 0 ? top + "/f" : top + "/none" + std::to_string(n);
        list += name + '\0';
        expected.push_back(name + "=" + (n % 5 == 0 ? "file" : "ENOENT"));
    }
    std::vector<std::string> got;
    for (const ListedName& listed : namesOf(list, 4)) got.push_back(listed.name + "=" + found(listed));
    EXPECT_EQ(got, expected);
}

// A list written two names at a time, the next two only once both have
// been taken: a walk that waited for more of the list before handing on a
// name it holds would wait for ever.
TEST_F(NamesAheadTest, ANameThatHasComeIsTakenAtOnce)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::atomic<int> taken = 0;
    std::jthread writer([&] {
        const std::string two = top + "/f" + std::string(1, '\0') + top + "/d" + std::string(1, '\0');
        for (int round = 1; round <= 3; ++round) {
            EXPECT_EQ(write(ends[1], two.data(), two.size()), static_cast<ssize_t>(two.size()));
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (taken.load() < 2 * round && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_EQ(taken.load(), 2 * round) << "a name was held back while the list said no more";
        }
        close(ends[1]);
    });
    {
        NamesAhead ahead(ends[0], 2);
        for (ListedName listed; ahead.next(&listed);) {
            EXPECT_EQ(found(listed), taken.load() % 2 == 0 ? "file" : "directory");
            ++taken;
        }
    }
    writer.join();
    close(ends[0]);
    EXPECT_EQ(taken.load(), 6);
}

}  // namespace
