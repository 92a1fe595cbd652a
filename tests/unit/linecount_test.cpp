#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/linecount.h"
#include "tests/reference_lines.h"
#include "tests/unit/loud_files.h"

namespace {

// One instruction set's kernels: the census's count and the scan's pass
// over quiet lines.
struct Kernel {
    const char* name;
    LineEndCounter count;
    QuietLinePass pass;
};

// Every kernel this machine can run, the reference first.
std::vector<Kernel> kernels()
{
    std::vector<Kernel> all{{"scalar", countLineEndsScalar, passQuietLinesScalar},
                            {"selected", lineEndCounter(), quietLinePass()}};
#if defined(RANDVEEG_X86_KERNELS)
    all.push_back({"sse2", countLineEndsSse2, passQuietLinesSse2});
    if (cpuHasAvx2()) all.push_back({"avx2", countLineEndsAvx2, passQuietLinesAvx2});
    if (cpuHasAvx512()) all.push_back({"avx512", countLineEndsAvx512, passQuietLinesAvx512});
#endif
#if defined(RANDVEEG_NEON_KERNELS)
    all.push_back({"neon", countLineEndsNeon, passQuietLinesNeon});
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
    bool nul = false;  // some byte counted is a NUL
    bool operator==(const Counted&) const = default;
};

void PrintTo(const Counted& c, std::ostream* out)
{
    *out << "{cr " << c.cr << ", lf " << c.lf << ", crlf " << c.crlf << ", previous " << int(c.previous)
         << (c.nul ? ", a NUL" : "") << "}";
}

// Counts the bytes in calls of at most `blockSize` bytes, as the census does.
Counted countInBlocks(LineEndCounter count, const unsigned char* bytes, std::size_t length,
                      std::size_t blockSize, unsigned char previous = 0)
{
    LineEndCounts counts{};
    counts.previousByte = previous;
    counts.nulWanted = true;
    for (std::size_t at = 0; at < length; at += blockSize) {
        const std::size_t n = length - at < blockSize ? length - at : blockSize;
        count(bytes + at, n, &counts);
    }
    return {counts.crCount, counts.lfCount, counts.crlfCount, counts.previousByte, counts.nulFound};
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
    {"every byte value once", allByteValues(), 0, {1, 1, 0, 0xFF, true}},
    {"every byte value, then a pair at the vector's end",
     allByteValues() + std::string(30, 'x') + "\r\n", 0, {2, 2, 1, '\n', true}},
    // Past the first loud line the vector loop no longer watches the lines:
    // a NUL there is found all the same.
    {"a NUL far past the first loud line", "a \r\n" + std::string(700, 'x') + '\0' + std::string(700, 'y'), 0,
     {1, 1, 1, 'y', true}},
    // ... and past the group of vectors that holds it, which the scalar
    // reference counts again: the later groups alone see this NUL.
    {"a NUL groups past the first loud line", "a \r\n" + std::string(40000, 'x') + '\0' + std::string(100, 'y'), 0,
     {1, 1, 1, 'y', true}},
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
        // Census blocks of 128 KiB with the pair across each boundary.
        const std::size_t block = fileReadSize;
        std::vector<unsigned char> blocks(3 * block, 'y');
        for (const std::size_t boundary : {block, 2 * block}) {
            blocks[boundary - 1] = 0x0D;
            blocks[boundary] = 0x0A;
        }
        EXPECT_EQ(countInBlocks(k.count, blocks.data(), blocks.size(), block), (Counted{2, 2, 2, 'y'}));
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
        EXPECT_EQ(countInBlocks(k.count, bytes, crlf.size(), fileReadSize), (Counted{pairs, pairs, pairs, '\n'}));
        EXPECT_EQ(countAll(k.count, crs), (Counted{crs.size(), 0, 0, '\r'}));
        EXPECT_EQ(countAll(k.count, lfs, 0x0D), (Counted{0, lfs.size(), 1, '\n'}));
    }
}

// What the watch found once the file has ended: where the first loud line
// starts and how many lines come before it, or nothing.
reference::LoudLine watched(const LineEndCounts& counts)
{
    if (!counts.loudFound) return reference::allQuiet;
    return {true, counts.loudLineStart, counts.linesBeforeLoud};
}

// Counts the whole file in blocks of the given sizes (the last one again
// and again), then ends it, as the census does.
LineEndCounts watchFile(LineEndCounter count, const std::string& bytes,
                        const std::vector<std::size_t>& blockSizes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    LineEndCounts counts{};
    std::size_t at = 0;
    for (std::size_t b = 0; at < bytes.size(); b = b + 1 < blockSizes.size() ? b + 1 : b) {
        const std::size_t n = std::min(blockSizes[b], bytes.size() - at);
        count(data + at, n, &counts);
        at += n;
    }
    watchFileEnd(&counts);
    return counts;
}

struct WatchCase {
    const char* what;
    std::string bytes;
    reference::LoudLine expected;
};

// 1,000 bytes of quiet lines: ten of 98 characters and CR LF.
const std::string quietKilobyte = [] {
    std::string bytes;
    for (int i = 0; i < 10; ++i) bytes += std::string(98, 'k') + "\r\n";
    return bytes;
}();

const WatchCase watchCases[] = {
    {"nothing", "", reference::allQuiet},
    {"quiet CR LF lines", "ab\r\ncd\r\n\r\n", reference::allQuiet},
    {"a blank before CR LF on line 3", "a\r\nb\r\nc \r\nd \r\n", {true, 6, 2}},
    {"a TAB before CR LF on line 1", "\t\r\nb\r\n", {true, 0, 0}},
    {"a TAB before a lone LF on line 2", "a\r\nb\t\nc\r\n", {true, 3, 1}},
    {"a blank before a lone LF", "ab \n", {true, 0, 0}},
    {"a NUL", std::string("a\r\nb\0c\r\n", 8), {true, 3, 1}},
    {"a NUL as the first byte", std::string("\0\r\n", 3), {true, 0, 0}},
    {"an unended last line", "a\r\nbc", {true, 3, 1}},
    {"a lone CR as the file's last byte", "a\r\nb\r", {true, 3, 1}},
    {"a final 0x1A", "a\r\nb\r\n\x1a", {true, 6, 2}},
    {"a 0x1A inside a line is quiet", "a\x1a" "b\r\n", reference::allQuiet},
    {"16,384 bytes before CR LF's LF are quiet", "a\r\n" + std::string(16383, 'x') + "\r\n", reference::allQuiet},
    {"16,384 bytes before a lone LF are quiet", "a\r\n" + std::string(16384, 'x') + "\n", reference::allQuiet},
    {"16,385 bytes before the LF are loud", "a\r\n" + std::string(16384, 'x') + "\r\nb \r\n", {true, 3, 1}},
    {"16,385 bytes and no LF are loud", "a\r\n" + std::string(16385, 'x'), {true, 3, 1}},
    {"0xFF and VT before CR LF are quiet", "a \xff\r\nb \x0b\r\n", reference::allQuiet},
    {"a blank before a CR inside a line is quiet", "a \rb\r\n", reference::allQuiet},
    {"a blank before CR CR LF is quiet", "a \r\r\n", reference::allQuiet},
    {"an LF as the first byte is quiet", "\nab\r\n", reference::allQuiet},
    {"only the first loud line counts", std::string("a\r\n \r\n\0\r\n", 9), {true, 3, 1}},
};

// Show, on hand-counted files, where each kernel finds the first loud line
// (or that every line is quiet), fed whole and in blocks that put every
// byte at a block's start or end; and the same behind a quiet kilobyte, so
// that the vector loops see the line and not only the scalar tail.
TEST(LineCountTest, WatchFindsTheFirstLoudLine)
{
    for (const Kernel& k : kernels()) {
        for (const WatchCase& c : watchCases) {
            for (const bool behindKilobyte : {false, true}) {
                const std::string bytes = behindKilobyte ? quietKilobyte + c.bytes : c.bytes;
                reference::LoudLine expected = c.expected;
                if (behindKilobyte && expected.found) {
                    expected.start += 1000;
                    expected.linesBefore += 10;
                }
                for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                                std::size_t{64}, bytes.size() + 1}) {
                    SCOPED_TRACE(std::string(k.name) + ": " + c.what +
                                 (behindKilobyte ? ", behind 1,000 bytes" : "") + ", blocks of " +
                                 std::to_string(block));
                    EXPECT_EQ(watched(watchFile(k.count, bytes, {block})), expected);
                }
            }
        }
    }
}

// Show that every kernel finds the first loud line exactly where a plain
// reference written from the definition does, on random quiet CR LF files
// with one loud condition placed around the vector widths (16, 32 and 64
// bytes, behind the two bytes each call takes one at a time), the kernels'
// groups of 255 vectors (4,080, 8,160 and 16,320 bytes), the census's block
// (131,072 bytes) and the file's end; fed whole, in census blocks, and in
// blocks of random sizes.
TEST(LineCountTest, WatchAgreesWithTheReferenceAroundEveryBoundary)
{
    using loudfiles::Loud;
    std::mt19937 random(4080);
    const std::size_t bases[] = {0,     16,    18,   32,   34,           64,           66,
                                 4080,  4082,  8160, 8162, 16322,        16386,        fileReadSize,
                                 fileReadSize + 2, fileReadSize + 8162, fileReadSize + 16322};
    const Loud kinds[] = {Loud::none,          Loud::blankBeforeCrLf, Loud::tabBeforeCrLf, Loud::blankBeforeLf,
                          Loud::tabBeforeLf,   Loud::nul,             Loud::longLine,      Loud::unended,
                          Loud::blankUnended,  Loud::finalEofMark};
    int loudFiles = 0;
    for (const Loud kind : kinds) {
        for (const std::size_t base : bases) {
            for (int shift = -3; shift <= 3; ++shift) {
                if (base == 0 && shift < 0) continue;
                const std::size_t at = base + static_cast<std::size_t>(shift);
                // The file ends with the loud line, or quiet lines follow it.
                const std::string tail = random() % 3 == 0 ? "" : loudfiles::quietLines(random, 2 + random() % 300);
                const std::optional<std::string> file = loudfiles::placed(random, kind, at, tail);
                if (!file) continue;
                const std::string& bytes = *file;
                const reference::LoudLine expected = reference::firstLoudLine(bytes);
                ASSERT_EQ(expected.found, kind != Loud::none) << "the file is built as it should be";
                loudFiles += expected.found ? 1 : 0;
                const reference::LineEndCounts counted = reference::lineEndCounts(bytes);
                std::vector<std::size_t> randomBlocks;
                for (std::size_t sum = 0; sum < bytes.size();) {
                    const unsigned pick = random() % 3;
                    const std::size_t most = pick == 0 ? 7 : pick == 1 ? 5000 : 140000;
                    randomBlocks.push_back(1 + random() % most);
                    sum += randomBlocks.back();
                }
                const std::vector<std::size_t> feeds[] = {{bytes.size() + 1}, {fileReadSize}, randomBlocks};
                for (const Kernel& k : kernels()) {
                    for (std::size_t f = 0; f < std::size(feeds); ++f) {
                        SCOPED_TRACE(std::string(k.name) + ": " + loudfiles::name(kind) + " at " +
                                     std::to_string(at) + " of " + std::to_string(bytes.size()) +
                                     " bytes, feed " + std::to_string(f));
                        const LineEndCounts counts = watchFile(k.count, bytes, feeds[f]);
                        ASSERT_EQ(watched(counts), expected);
                        const Counted got{counts.crCount, counts.lfCount, counts.crlfCount, counts.previousByte};
                        ASSERT_EQ(got, (Counted{counted.cr, counted.lf, counted.crlf,
                                                static_cast<unsigned char>(bytes.back())}));
                    }
                }
            }
        }
    }
    EXPECT_GT(loudFiles, 600) << "conditions are placed at all";
}

// Show that every pass over quiet lines agrees with the scalar one on
// random stretches of line ends, blanks, NULs and 0x1A, started at and just
// after their start (the two bytes before are a line's predecessors), under
// line limits around and below the 64-byte window, with the 64 bytes of
// zeros after the data that the line reader leaves there.
TEST(LineCountTest, EveryQuietPassAgreesWithTheScalarOne)
{
    std::mt19937 random(64);
    static const char pieces[] = {'\r', '\n', ' ', '\t', '\0', 'a', 'b', '\x1a'};
    for (int round = 0; round < 20000; ++round) {
        const std::size_t length = random() % 400;
        std::vector<unsigned char> buffer(2 + length + 64, 0);
        for (std::size_t i = 0; i < 2 + length; ++i) {
            const unsigned pick = random() % 16;
            buffer[i] = pick < 8 ? static_cast<unsigned char>(pieces[pick]) : static_cast<unsigned char>('c' + pick);
        }
        const std::size_t from = 2 + (length == 0 ? 0 : random() % 4 % (length + 1));
        const std::size_t end = 2 + length;
        const std::size_t maxChars = 1 + random() % 100;
        QuietStop expectedStop{};
        const std::size_t expected = passQuietLinesScalar(buffer.data(), from, end, maxChars, &expectedStop);
        for (const Kernel& k : fastKernels()) {
            QuietStop stop{};
            const std::size_t passed = k.pass(buffer.data(), from, end, maxChars, &stop);
            ASSERT_EQ(passed, expected) << k.name << ", round " << round;
            ASSERT_EQ(stop.next, expectedStop.next) << k.name << ", round " << round;
            ASSERT_EQ(stop.at, expectedStop.at) << k.name << ", round " << round;
        }
    }
}

}  // namespace

namespace {

// The pass over quiet lines as its contract states it, one line at a time:
// a line from pos on is passed when its LF lies before end, it holds no
// NUL, fewer than maxChars bytes come before its LF, and the byte before
// its LF is no blank, nor a CR after a blank (those two bytes may lie
// before `from`).
std::size_t referenceQuietPass(const std::vector<unsigned char>& bytes, std::size_t from, std::size_t end,
                               std::size_t maxChars, QuietStop* stop)
{
    auto blank = [](unsigned char c) { return c == ' ' || c == '\t'; };
    std::size_t passed = 0;
    std::size_t pos = from;
    for (;;) {
        std::size_t lf = pos;
        while (lf < end && bytes[lf] != '\n' && bytes[lf] != '\0') ++lf;
        *stop = QuietStop{pos, lf};
        if (lf == end || bytes[lf] == '\0' || lf - pos >= maxChars) break;
        if (blank(bytes[lf - 1]) || (bytes[lf - 1] == '\r' && blank(bytes[lf - 2]))) break;
        ++passed;
        pos = lf + 1;
    }
    return passed;
}

// Lines of n - 2 letters and CR LF, n bytes in all.
std::string quietCrLf(std::size_t n)
{
    return std::string(n - 2, 'q') + "\r\n";
}

struct QuietPassCase {
    const char* what;
    std::string bytes;  // behind two bytes "xy", with the reader's 64 zero bytes after them
    std::size_t from;   // offsets into bytes
    std::size_t end;
    std::size_t maxChars;
    std::size_t passed;
    std::size_t next;
    std::size_t stop;  // the byte that stopped the pass, or end
};

// Offsets are counted by hand: a window is 64 bytes from `from` on, an AVX2
// vector 32, an SSE2 or NEON one 16, an AVX-512 one 64.
const QuietPassCase quietPassCases[] = {
    {"a window of quiet lines, then a loud line in the next", quietCrLf(64) + "ab \r\n", 0, 69, 16384, 1, 64, 68},
    {"a loud LF in the window's last lane", quietCrLf(3) + std::string(58, 'x') + " \r\n", 0, 64, 16384, 1, 3, 63},
    {"blanks and CR in one window, the LF in the next", quietCrLf(3) + std::string(59, 'x') + " \r\n", 0, 65,
     16384, 1, 3, 64},
    {"a loud LF on an AVX2 vector's first lane", quietCrLf(3) + std::string(26, 'x') + "  \r\n", 0, 33, 16384, 1,
     3, 32},
    {"a loud LF on an SSE2 vector's first lane", quietCrLf(3) + std::string(11, 'x') + "\t\r\n", 0, 17, 16384, 1,
     3, 16},
    {"a run of blanks across two windows", quietCrLf(3) + std::string(50, 'x') + std::string(20, ' ') + "\r\n", 0,
     75, 16384, 1, 3, 74},
    {"a run of blanks across two windows, after many quiet windows",
     quietCrLf(100) + quietCrLf(100) + quietCrLf(100) + std::string(40, 'x') + std::string(40, '\t') + "\r\n", 0,
     382, 16384, 3, 300, 381},
    {"LF lines ending in a blank and one letter are quiet", [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += "a b\n";
         return s;
     }(), 0, 160, 16384, 40, 160, 160},
    {"a NUL in the second window", quietCrLf(64) + std::string("ab\0c\r\n", 6), 0, 70, 16384, 1, 64, 66},
    {"a NUL in the first window after quiet lines", quietCrLf(10) + std::string("\0", 1) + quietCrLf(90), 0, 101,
     16384, 1, 10, 10},
    {"the data ends between CR and LF", quietCrLf(3) + std::string(70, 'x') + "\r", 0, 74, 16384, 1, 3, 74},
    {"the data ends between CR and LF after a window", quietCrLf(64) + std::string(70, 'x') + "\r", 0, 135, 16384,
     1, 64, 135},
    {"a line read that starts at the LF of a blank and a kept-back CR", " \r\n" + quietCrLf(70), 2, 73, 16384, 0,
     2, 2},
    {"the LF of a blank and a kept-back CR, a window on", " \r\n" + quietCrLf(70), 3, 73, 16384, 1, 73, 73},
    {"a line of maxChars - 1 bytes before its LF, then one of maxChars",
     std::string(99, 'x') + "\n" + std::string(100, 'y') + "\n" + quietCrLf(4), 0, 205, 100, 1, 100, 200},
    {"a CR LF line of 16,383 bytes before the LF is too long at 16,383",
     quietCrLf(16383) + quietCrLf(16384) + quietCrLf(4), 0, 32771, 16383, 1, 16383, 32766},
    {"a limit of 63, the least the vector passes take", quietCrLf(62) + quietCrLf(65), 0, 127, 63, 1, 62, 126},
    {"a line of 63 bytes before its LF at a limit of 64", quietCrLf(64) + quietCrLf(65) + quietCrLf(3), 0, 132,
     64, 1, 64, 128},
    {"windows without an LF between the last quiet line and a loud one",
     quietCrLf(10) + std::string(1000, 'x') + " \r\n", 0, 1013, 16384, 1, 10, 1012},
    {"a line that fills windows without an LF and then is quiet", std::string(1000, 'x') + "\r\n" + "ab \r\n",
     0, 1007, 16384, 1, 1002, 1006},
    {"a line that fills windows without an LF and grows too long", std::string(1000, 'x') + "\r\n" + "ab\r\n", 0,
     1006, 1000, 0, 0, 1001},
};

// Show that every pass over quiet lines stops where hand-counted texts say:
// loud lines at window and vector boundaries, blanks in one window and
// their line end in the next, a NUL, the data ending between CR and LF, a
// blank and CR kept back before the start, and lines at the length limit.
TEST(LineCountTest, QuietPassStopsAtTheFirstLoudLine)
{
    for (const QuietPassCase& c : quietPassCases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> buffer(2 + c.bytes.size() + 64, 0);
        buffer[0] = 'x';
        buffer[1] = 'y';
        std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin() + 2);
        ASSERT_EQ(c.end, c.bytes.size()) << "the case's end is its data's end";
        for (const Kernel& k : kernels()) {
            QuietStop stop{};
            const std::size_t passed = k.pass(buffer.data(), 2 + c.from, 2 + c.end, c.maxChars, &stop);
            EXPECT_EQ(passed, c.passed) << k.name;
            EXPECT_EQ(stop.next, 2 + c.next) << k.name;
            EXPECT_EQ(stop.at, 2 + c.stop) << k.name;
        }
    }
}

// Show that every pass over quiet lines agrees with the contract on random
// text: quiet CR LF and LF lines of up to a few windows, some ending in
// blanks, some with a NUL, a few past the limit, started at or just after
// a line start and ended anywhere, under limits around the window and far
// above it, so that whole windows are passed at once and cut short.
TEST(LineCountTest, EveryQuietPassAgreesWithItsContractOnText)
{
    std::mt19937 random(22);
    static const std::size_t limits[] = {63, 64, 65, 100, 127, 128, 200, 1000, 16384};
    int stoppedEarly = 0;
    for (int round = 0; round < 4000; ++round) {
        const std::size_t maxChars = limits[random() % std::size(limits)];
        std::string text = "xy";
        while (text.size() < 2 + 600 + random() % 1500) {
            const unsigned shape = random() % 100;
            std::size_t length = random() % 140;
            if (shape < 3) length = maxChars - 2 + random() % 4;  // around the limit
            std::string line(length, 'a');
            for (char& ch : line) ch = static_cast<char>('a' + random() % 26);
            if (shape >= 3 && shape < 10) line += std::string(1 + random() % 3, random() % 2 ? ' ' : '\t');
            if (shape == 10 && length > 0) line[random() % length] = '\0';
            if (shape == 11 && length > 1) line[random() % length] = ' ';
            text += line + (random() % 4 == 0 ? "\n" : "\r\n");
        }
        std::vector<unsigned char> buffer(text.begin(), text.end());
        const std::size_t end = 2 + random() % (buffer.size() - 1);
        buffer.resize(buffer.size() + 64, 0);
        std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.end(), 0);
        const std::size_t from = 2 + (random() % 3 == 0 ? random() % 3 : 0);
        if (from > end) continue;
        QuietStop expectedStop{};
        const std::size_t expected = referenceQuietPass(buffer, from, end, maxChars, &expectedStop);
        if (expected > 0 && expectedStop.next < end) ++stoppedEarly;
        for (const Kernel& k : kernels()) {
            QuietStop stop{};
            const std::size_t passed = k.pass(buffer.data(), from, end, maxChars, &stop);
            ASSERT_EQ(passed, expected) << k.name << ", round " << round << ", limit " << maxChars;
            ASSERT_EQ(stop.next, expectedStop.next) << k.name << ", round " << round << ", limit " << maxChars;
            ASSERT_EQ(stop.at, expectedStop.at) << k.name << ", round " << round << ", limit " << maxChars;
        }
    }
    EXPECT_GT(stoppedEarly, 1000) << "the passes stop inside the data after passing lines";
}

}  // namespace
