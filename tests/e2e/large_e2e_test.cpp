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

#include "program.h"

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

class LargeE2e : public ::testing::Test {
protected:
    void SetUp() override { tree = makeTempDirectory(); }
    void TearDown() override { removeTree(tree); }
    std::string tree;
};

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

    const std::string name = tree + "/lf.txt";
    ASSERT_TRUE(writeRepeatedByte(name, '\n', size)) << "could not write " << name;

    ProgramOptions options;
    options.directory = tree;
    options.timeoutSeconds = 600;
    const ProgramResult r = runProgram({"lf.txt"}, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "\nMogelijke gegevensfout in: `lf.txt'.\n\n"
              "Dit bestand is mogelijk geen geldig ASCII-tekstbestand, of er komen meerdere\n"
              "types regeleindes in voor.\n\n"
              "Aantal keer '0D'x  : 0\n"
              "Aantal keer '0A'x  : 4294967306\n"
              "Aantal keer '0D0A'x: 0\n");
}

}  // namespace
