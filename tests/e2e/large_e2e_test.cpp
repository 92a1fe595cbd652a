// Counters past 32 bits, on a real file of more than 4 GiB. Needs about
// 4 GiB of disk for a few minutes, so it only runs when asked for
// (ctest -L large) and skips itself when the temporary directory has less
// than 10 GiB free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

constexpr unsigned long long gib = 1ull << 30;
constexpr unsigned long long freeSpaceNeeded = 10 * gib;

unsigned long long freeBytes(const std::string& directory)
{
    struct statvfs fs;
    if (statvfs(directory.c_str(), &fs) != 0) return 0;
    return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
}

// Writes size copies of one byte in large chunks: the write speed of the
// disk, not of the test, bounds the time.
bool writeRepeatedByte(const std::string& path, char byte, unsigned long long size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const std::vector<char> chunk(16 << 20, byte);
    unsigned long long left = size;
    while (left > 0) {
        const std::size_t wanted = left < chunk.size() ? static_cast<std::size_t>(left) : chunk.size();
        const ssize_t written = write(fd, chunk.data(), wanted);
        if (written <= 0) {
            close(fd);
            return false;
        }
        left -= static_cast<unsigned long long>(written);
    }
    return close(fd) == 0;
}

using LargeE2e = E2eTree;

// Show that the LF count does not wrap at 32 bits: 4,294,967,306 LF bytes
// (2^32 + 10) give the consistency report with that count in full, where a
// 32-bit counter would show 10.
TEST_F(LargeE2e, LineFeedCountPastThirtyTwoBits)
{
    const unsigned long long size = 4294967306ull;
    const unsigned long long available = freeBytes(tree);
    if (available < freeSpaceNeeded)
        GTEST_SKIP() << "needs 10 GiB free in " << tree << " for a file of " << size << " bytes; "
                     << available / gib << " GiB free";

    ASSERT_TRUE(writeRepeatedByte(path("lf.txt"), '\n', size)) << "could not write " << path("lf.txt");

    expectOutcome(run({"lf.txt"}, inTree(600)),
                  printed(expected::mixedReport("lf.txt", "0", "4294967306", "0")));
}

}  // namespace
