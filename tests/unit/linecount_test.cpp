#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "linecount.h"

namespace {

struct Kernel {
    const char* name;
    LineEndCounter count;
};

// Every kernel this machine can run, the reference first.
std::vector<Kernel> kernels()
{
    std::vector<Kernel> all{{"scalar", countLineEndsScalar}, {"selected", lineEndCounter()}};
#if defined(RANDVEEG_X86_KERNELS)
    all.push_back({"sse2", countLineEndsSse2});
    if (cpuHasAvx2()) all.push_back({"avx2", countLineEndsAvx2});
#endif
    return all;
}

// The vector kernels alone, each checked against the reference.
std::vector<Kernel> fastKernels()
{
    std::vector<Kernel> all = kernels();
    all.erase(all.begin());
    return all;
}

struct Counted {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t crlf;
    unsigned char previous;
    bool operator==(const Counted&) const = default;
};

void PrintTo(const Counted& c, std::ostream* out)
{
    *out << "{cr " << c.cr << ", lf " << c.lf << ", crlf " << c.crlf << ", previous " << int(c.previous)
         << "}";
}

// Counts the bytes in calls of at most `blockSize` bytes, as the census does.
Counted countInBlocks(LineEndCounter count, const unsigned char* bytes, std::size_t length,
                      std::size_t blockSize, unsigned char previous = 0)
{
    LineEndCounts counts{0, 0, 0, previous};
    for (std::size_t at = 0; at < length; at += blockSize) {
        const std::size_t n = length - at < blockSize ? length - at : blockSize;
        count(bytes + at, n, &counts);
    }
    return {counts.crCount, counts.lfCount, counts.crlfCount, counts.previousByte};
}

Counted countAll(LineEndCounter count, const std::string& bytes, unsigned char previous = 0)
{
    return countInBlocks(count, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         bytes.size() + 1, previous);
}

std::string allByteValues()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

struct CountCase {
    const char* what;
    std::string bytes;
    unsigned char previous;  // carried in from the block before
    Counted expected;
};

const CountCase countCases[] = {
    {"nothing", "", 0, {0, 0, 0, 0}},
    {"nothing keeps the carried byte", "", 0x0D, {0, 0, 0, 0x0D}},
    {"one CR LF", "ab\r\n", 0, {1, 1, 1, '\n'}},
    {"LF CR is no pair", "\n\r", 0, {1, 1, 0, '\r'}},
    {"CR CR LF is one pair", "\r\r\n", 0, {2, 1, 1, '\n'}},
    {"an LF after a carried CR pairs", "\nx", 0x0D, {0, 1, 1, 'x'}},
    {"an LF after a carried other byte does not", "\nx", 'a', {0, 1, 0, 'x'}},
    {"bytes with the high bit are no line ends", "\x8d\x8a\x8d\x8a", 0, {0, 0, 0, 0x8a}},
    {"every byte value once", allByteValues(), 0, {1, 1, 0, 0xFF}},
    {"every byte value, then a pair at the vector's end",
     allByteValues() + std::string(30, 'x') + "\r\n", 0, {2, 2, 1, '\n'}},
};

// Show each kernel's counts and carried byte on hand-counted texts, short
// ones (the scalar tail alone) and ones of several vectors.
TEST(LineCountTest, CountsHandCountedTexts)
{
    for (const Kernel& k : kernels()) {
        for (const CountCase& c : countCases) {
            SCOPED_TRACE(std::string(k.name) + ": " + c.what);
            EXPECT_EQ(countAll(k.count, c.bytes, c.previous), c.expected);
            // The same text well past the vector width: 64 copies.
            std::string many;
            for (int i = 0; i < 64; ++i) many += c.bytes;
            const Counted one = countAll(countLineEndsScalar, many, c.previous);
            EXPECT_EQ(countAll(k.count, many, c.previous), one);
        }
    }
}

// Random bytes, a third CR, a third LF and a third any value at all.
std::vector<unsigned char> randomLineEndBytes(std::mt19937& random, std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    for (unsigned char& b : bytes) {
        const unsigned kind = random() % 3;
        b = kind == 0 ? 0x0D : kind == 1 ? 0x0A : static_cast<unsigned char>(random());
    }
    return bytes;
}

// Show that the vector kernels agree with the reference at every start
// alignment and every length up to a few hundred bytes, whole and split in
// two calls at a random place, whatever byte is carried in.
TEST(LineCountTest, VectorKernelsAgreeWithScalarAtEveryAlignmentAndLength)
{
    std::mt19937 random(20240917);
    const std::size_t maxLength = 300;
    const std::size_t maxAlignment = 64;
    for (const Kernel& k : fastKernels()) {
        SCOPED_TRACE(k.name);
        for (int round = 0; round < 3; ++round) {
            const std::vector<unsigned char> bytes = randomLineEndBytes(random, maxLength + maxAlignment);
            for (std::size_t alignment = 0; alignment < maxAlignment; ++alignment) {
                for (std::size_t length = 0; length <= maxLength; ++length) {
                    const unsigned char* start = bytes.data() + alignment;
                    const unsigned char previous = (length & 1) != 0 ? 0x0D : 0;
                    const Counted expected =
                        countInBlocks(countLineEndsScalar, start, length, maxLength, previous);
                    ASSERT_EQ(countInBlocks(k.count, start, length, maxLength, previous), expected)
                        << "alignment " << alignment << ", length " << length;
                    const std::size_t split = length == 0 ? 1 : 1 + random() % length;
                    ASSERT_EQ(countInBlocks(k.count, start, length, split, previous), expected)
                        << "alignment " << alignment << ", length " << length << ", split " << split;
                }
            }
        }
    }
}

// Show that a CR LF pair is counted once wherever it stands relative to the
// vectors, and when the call (the census's block) ends between its two bytes.
TEST(LineCountTest, CrLfOnEveryVectorAndBlockBoundary)
{
    const std::size_t length = 256;
    for (const Kernel& k : kernels()) {
        SCOPED_TRACE(k.name);
        for (std::size_t lfAt = 1; lfAt < length; ++lfAt) {
            std::vector<unsigned char> bytes(length, 'x');
            bytes[lfAt - 1] = 0x0D;
            bytes[lfAt] = 0x0A;
            const unsigned char last = lfAt == length - 1 ? 0x0A : 'x';
            const Counted expected{1, 1, 1, last};
            EXPECT_EQ(countInBlocks(k.count, bytes.data(), length, length), expected) << "LF at " << lfAt;
            // The block ends right after the CR, or at the LF.
            LineEndCounts counts{};
            k.count(bytes.data(), lfAt, &counts);
            k.count(bytes.data() + lfAt, length - lfAt, &counts);
            const Counted split{counts.crCount, counts.lfCount, counts.crlfCount, counts.previousByte};
            EXPECT_EQ(split, expected)
                << "block ends after the CR at " << lfAt - 1;
        }
        // Census blocks of 16,384 bytes with the pair across each boundary.
        std::vector<unsigned char> blocks(3 * 16384, 'y');
        for (const std::size_t boundary : {16384u, 2 * 16384u}) {
            blocks[boundary - 1] = 0x0D;
            blocks[boundary] = 0x0A;
        }
        EXPECT_EQ(countInBlocks(k.count, blocks.data(), blocks.size(), 16384), (Counted{2, 2, 2, 'y'}));
    }
}

// Show that long runs of line ends count in full: per-lane tallies that
// wrapped at 256 would lose whole multiples of 256.
TEST(LineCountTest, LongRunsDoNotWrapTheTallies)
{
    const std::size_t pairs = 5 * 1000 * 1000;  // 10 MB of CR LF
    std::string crlf;
    crlf.reserve(2 * pairs);
    for (std::size_t i = 0; i < pairs; ++i) crlf += "\r\n";
    const std::string crs(10 * 1000 * 1000 + 7, '\r');
    const std::string lfs(10 * 1000 * 1000 + 7, '\n');
    for (const Kernel& k : kernels()) {
        SCOPED_TRACE(k.name);
        const auto* bytes = reinterpret_cast<const unsigned char*>(crlf.data());
        EXPECT_EQ(countAll(k.count, crlf), (Counted{pairs, pairs, pairs, '\n'}));
        EXPECT_EQ(countInBlocks(k.count, bytes, crlf.size(), 16384), (Counted{pairs, pairs, pairs, '\n'}));
        EXPECT_EQ(countAll(k.count, crs), (Counted{crs.size(), 0, 0, '\r'}));
        EXPECT_EQ(countAll(k.count, lfs, 0x0D), (Counted{0, lfs.size(), 1, '\n'}));
    }
}

}  // namespace
