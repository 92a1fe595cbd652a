// Opening below a directory without following links, on real directories,
// both ways: with openat2 and one part of the name after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/posix/open_below.h"
#include "tests/unit/posix/scratch_directory.h"

namespace {

class OpenBelowTest : public ScratchDirectoryTest {
protected:
    void SetUp() override
    {
        ScratchDirectoryTest::SetUp();
        // top/a/b/f.txt, a link to a file, a link to a directory inside and
        // one outside, and a file outside.
        std::filesystem::create_directories(base / "top/a/b");
        std::ofstream(base / "top/a/b/f.txt") << "inside";
        std::ofstream(base / "outside.txt") << "outside";
        std::filesystem::create_symlink("b/f.txt", base / "top/a/filelink");
        std::filesystem::create_symlink("a", base / "top/innerlink");
        std::filesystem::create_symlink(base, base / "top/outerlink");
        top = open((base / "top").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(top, 0);
    }
    void TearDown() override
    {
        close(top);
        ScratchDirectoryTest::TearDown();
    }

    int top = -1;
};

std::string readAll(int fd)
{
    std::string text;
    char buffer[64];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Show that only a name without a link on its way opens, whichever way is
// taken, and that no name reaches outside the directory.
TEST_F(OpenBelowTest, OnlyANameWithoutLinksOpensAndNothingOutside)
{
    struct Case {
        const char* relative;
        int flags;
        std::vector<int> errors;  // empty: it opens
    };
    const Case cases[] = {
        {"a/b/f.txt", O_RDONLY, {}},
        {"a//b/./f.txt", O_RDONLY, {}},
        {"a/b", O_RDONLY | O_DIRECTORY, {}},
        {"a/filelink", O_RDONLY, {ELOOP}},
        {"innerlink/b/f.txt", O_RDONLY, {ELOOP, ENOTDIR}},
        {"innerlink", O_RDONLY | O_DIRECTORY, {ELOOP, ENOTDIR}},
        {"outerlink/outside.txt", O_RDONLY, {ELOOP, ENOTDIR}},
        {"../outside.txt", O_RDONLY, {EXDEV}},
        {"a/../../outside.txt", O_RDONLY, {EXDEV}},
        {"/etc/passwd", O_RDONLY, {EXDEV}},
        {"a/b/f.txt/", O_RDONLY | O_DIRECTORY, {ENOTDIR}},
    };
    using Open = int (*)(int, const char*, int);
    const std::pair<const char*, Open> ways[] = {{"openBelow", openBelow}, {"part by part", openBelowPartByPart}};
    for (const auto& [way, openIt] : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way) + ": " + c.relative);
            errno = 0;
            const int fd = openIt(top, c.relative, c.flags | O_CLOEXEC);
            const int error = errno;
            if (c.errors.empty()) {
                ASSERT_GE(fd, 0) << std::strerror(error);
                if ((c.flags & O_DIRECTORY) == 0) {
                    EXPECT_EQ(readAll(fd), "inside");
                }
                close(fd);
                continue;
            }
            EXPECT_LT(fd, 0);
            if (fd >= 0) close(fd);
            EXPECT_NE(std::find(c.errors.begin(), c.errors.end(), error), c.errors.end()) << std::strerror(error);
        }
    }
}

}  // namespace
