// The census's counting kernels against a plain count of the same bytes and
// a plain search for the first loud line.
//
// Input: one control byte, then up to 15 block lengths of two bytes each
// (little-endian), then the data. The data are fed to the kernel in blocks of
// those lengths, taken in turn, the last block holding what is left; each
// block sits in a heap block of exactly its size, so that a kernel reading a
// byte too far is caught. Control byte: bits 0-3 the number of lengths,
// bit 4 starts with a CR as the byte before the data, bit 5 starts from
// counts that are not 0 (a kernel must add to the counts, not set them),
// bit 6 puts blanks before the data for the pass over quiet lines, whose
// line limit is the first block length (none: the scan's own limit).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linecount.h"

namespace {

struct Plain {
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    std::uint64_t crlf = 0;
};

// The first loud line: from the line rules alone, independent of the kernels'
// code. Lines are cut at each LF; the last one, when the data do not end in
// an LF, is loud by itself.
struct Loud {
    bool found = false;
    std::size_t lineStart = 0;
    std::uint64_t linesBefore = 0;
};

Loud firstLoudPlainly(const unsigned char* data, std::size_t size)
{
    auto blank = [](unsigned char b) { return b == ' ' || b == '\t'; };
    std::size_t start = 0;
    std::uint64_t line = 0;
    for (std::size_t end = 0; end < size; ++end) {
        const bool nul = data[end] == 0;
        const bool tooLong = data[end] != '\n' && end - start >= quietLineLimit;
        bool blankEnd = false;
        if (data[end] == '\n' && end > start) {
            blankEnd = blank(data[end - 1]) || (data[end - 1] == '\r' && end - 1 > start && blank(data[end - 2]));
        }
        if (nul || tooLong || blankEnd) return Loud{true, start, line};
        if (data[end] == '\n') {
            start = end + 1;
            ++line;
        }
    }
    if (size != 0 && data[size - 1] != '\n') return Loud{true, start, line};
    return Loud{};
}

// Written from the counting rule alone, independent of the kernels' code.
Plain countPlainly(const unsigned char* data, std::size_t size, unsigned char before)
{
    Plain result;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') ++result.cr;
        if (data[i] != '\n') continue;
        ++result.lf;
        const unsigned char previous = i == 0 ? before : data[i - 1];
        if (previous == '\r') ++result.crlf;
    }
    return result;
}

void check(bool condition)
{
    if (!condition) std::abort();
}

// Runs one kernel over the data in the chosen blocks, the counts and the
// carried byte passed from block to block as the census passes them.
LineEndCounts countInBlocks(LineEndCounter kernel, const unsigned char* data, std::size_t size,
                            const std::vector<std::size_t>& lengths, LineEndCounts start)
{
    // A length of 0 gives an empty block; lengths that are all 0 give one block.
    bool advances = false;
    for (const std::size_t length : lengths) advances = advances || length != 0;

    LineEndCounts counts = start;
    std::size_t offset = 0;
    std::size_t turn = 0;
    while (offset < size || turn == 0) {
        std::size_t length = size - offset;
        if (advances && lengths[turn % lengths.size()] < length) length = lengths[turn % lengths.size()];
        ++turn;
        // An exact copy: nothing readable before or behind the block.
        auto* block = static_cast<unsigned char*>(std::malloc(length == 0 ? 1 : length));
        if (length != 0) std::memcpy(block, data + offset, length);
        kernel(block, length, &counts);
        std::free(block);
        offset += length;
        if (size == 0) break;
    }
    return counts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize)
{
    if (inputSize < 1) return 0;
    const unsigned control = input[0];
    const std::size_t lengthCount = control & 0x0F;
    if (inputSize < 1 + 2 * lengthCount) return 0;
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < lengthCount; ++i)
        lengths.push_back(input[1 + 2 * i] | static_cast<std::size_t>(input[2 + 2 * i]) << 8);
    const unsigned char* data = input + 1 + 2 * lengthCount;
    const std::size_t size = inputSize - 1 - 2 * lengthCount;

    LineEndCounts start = {};
    if (control & 0x10) start.previousByte = '\r';
    if (control & 0x20) {
        start.crCount = 1000;
        start.lfCount = 2000;
        start.crlfCount = 3000;
    }

    const Plain expected = countPlainly(data, size, start.previousByte);
    const Loud loud = firstLoudPlainly(data, size);
    const unsigned char lastByte = size == 0 ? start.previousByte : data[size - 1];

    // The chosen kernels, and every kernel this CPU can run besides them:
    // the census's count and the scan's pass over quiet lines.
    struct Kernel {
        LineEndCounter count;
        QuietLinePass pass;
    };
    std::vector<Kernel> kernels = {{lineEndCounter(), quietLinePass()},
                                   {countLineEndsScalar, passQuietLinesScalar}};
#if defined(RANDVEEG_X86_KERNELS)
    kernels.push_back({countLineEndsSse2, passQuietLinesSse2});
    if (cpuHasAvx2()) kernels.push_back({countLineEndsAvx2, passQuietLinesAvx2});
    if (cpuHasAvx512()) kernels.push_back({countLineEndsAvx512, passQuietLinesAvx512});
    if (cpuHasAvx512()) kernels.push_back({countLineEndsAvx512, passQuietLinesAvx512});
#endif
#if defined(RANDVEEG_NEON_KERNELS)
    kernels.push_back({countLineEndsNeon, passQuietLinesNeon});
#endif
    // The pass over quiet lines against the scalar one, on the data as the
    // line reader holds them: two bytes before (a line's predecessors:
    // blanks when bit 6 is set) and exactly the 63 bytes of slack the vector
    // loads may reach after them, zeros as the reader leaves them. The line
    // limit is the first block length, when not 0.
    std::vector<unsigned char> held(2 + size + 63, 0);
    held[0] = (control & 0x40) ? ' ' : '\r';
    held[1] = (control & 0x40) ? '\t' : '\n';
    if (size != 0) std::memcpy(held.data() + 2, data, size);
    const std::size_t maxChars = lengths.empty() || lengths[0] == 0 ? quietLineLimit : lengths[0];
    QuietStop quietStop{};
    const std::size_t quietPassed = passQuietLinesScalar(held.data(), 2, 2 + size, maxChars, &quietStop);

    for (const Kernel& kernel : kernels) {
        QuietStop stop{};
        check(kernel.pass(held.data(), 2, 2 + size, maxChars, &stop) == quietPassed);
        check(stop.next == quietStop.next && stop.at == quietStop.at);
        const LineEndCounts got = countInBlocks(kernel.count, data, size, lengths, start);
        check(got.crCount == start.crCount + expected.cr);
        check(got.lfCount == start.lfCount + expected.lf);
        check(got.crlfCount == start.crlfCount + expected.crlf);
        check(got.previousByte == lastByte);
        // The watch, when the data are a whole file: nothing carried in.
        if ((control & 0x30) != 0) continue;
        LineEndCounts ended = got;
        watchFileEnd(&ended);
        check(ended.loudFound == loud.found);
        if (loud.found) check(ended.loudLineStart == loud.lineStart && ended.linesBeforeLoud == loud.linesBefore);
    }
    return 0;
}
