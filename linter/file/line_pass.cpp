#include "linter/file/line_pass.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

#include "checker/engine/break_handler.h"
#include "linter/file/line_lister.h"
#include "platform/linecount.h"

namespace {

// Reads of the size the engine found fastest.
constexpr std::size_t blockSize = 128 * 1024;

// Reads the whole file block by block, handing each to `take`; stops at a
// break between blocks.
template <typename Take>
PassOutcome readBlocks(int fd, Take take)
{
    // The census kernels may load a vector past the data: slack for them.
    std::vector<unsigned char> block(blockSize + 64);
    for (;;) {
        if (breakRequested != 0) return {PassOutcome::interrupted};
        const ssize_t got = read(fd, block.data(), blockSize);
        if (got < 0) {
            if (errno == EINTR) continue;
            return {PassOutcome::failed, errno};
        }
        if (got == 0) return {};
        if (!take(block.data(), static_cast<std::size_t>(got))) return {};
    }
}

}  // namespace

FileCensus takeCensus(int fd)
{
    FileCensus census;
    const LineEndCounter count = lineEndCounter();
    LineEndCounts counts = {};
    census.outcome = readBlocks(fd, [&](const unsigned char* bytes, std::size_t length) {
        census.size += length;
        count(bytes, length, &counts);
        census.holdsNul = std::memchr(bytes, '\0', length) != nullptr;
        return !census.holdsNul;
    });
    census.lineEnds = LineEndTally{counts.crlfCount, counts.lfCount - counts.crlfCount,
                                   counts.crCount - counts.crlfCount};
    return census;
}

bool lineEndsTooRare(std::uint64_t size, const LineEndTally& lineEnds)
{
    const std::uint64_t endBytes = 2 * lineEnds.crlf + lineEnds.lf + lineEnds.cr;
    const std::uint64_t netTotal = size > endBytes ? size - endBytes : 0;
    return netTotal > 200 && (netTotal - 1) / 200 >= lineEnds.total();
}

PassOutcome listLines(int fd, const ListSettings& settings, const std::function<void(const Finding&)>& found)
{
    LineLister lister(settings, found);
    const PassOutcome outcome = readBlocks(fd, [&](const unsigned char* bytes, std::size_t length) {
        lister.feed(bytes, length);
        return true;
    });
    if (outcome.result == PassOutcome::done) lister.finish();
    return outcome;
}
