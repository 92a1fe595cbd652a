#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/linereader.h"
#include "tests/reference_lines.h"

namespace {

struct MemorySource {
    std::string bytes;
    std::size_t position;
    int reads;
    int failAtRead;  // 0: never
};

long readMemory(void* context, unsigned char* into, std::size_t wanted)
{
    auto* source = static_cast<MemorySource*>(context);
    if (++source->reads == source->failAtRead) return -1;
    const std::size_t count = std::min(wanted, source->bytes.size() - source->position);
    std::copy_n(source->bytes.data() + source->position, count, into);
    source->position += count;
    return static_cast<long>(count);
}

// Every line the reader yields for the bytes, at the given internal read
// size and line limit (terminating zero included).
std::vector<std::string> readAll(const std::string& bytes, std::size_t readSize, std::size_t limit,
                                 int failAtRead = 0)
{
    MemorySource source{bytes, 0, 0, failAtRead};
    std::vector<unsigned char> buffer(lineReaderBufferSize(readSize));
    LineReader reader;
    lineReaderInit(&reader, readMemory, &source, buffer.data(), readSize);
    std::vector<std::string> lines;
    std::string destination(limit + 8, '#');
    for (;;) {
        const std::size_t stored = lineReaderNext(&reader, destination.data(), limit);
        EXPECT_EQ(destination.substr(limit), std::string(8, '#')) << "written past the limit";
        if (stored == 0) break;
        EXPECT_LT(stored, limit);
        EXPECT_EQ(destination[stored], '\0') << "terminating zero";
        lines.emplace_back(destination.data(), stored);
        if (lines.size() > bytes.size() + 1) break;  // a reader that never ends
    }
    // Once it has yielded no line, it yields none again.
    EXPECT_EQ(lineReaderNext(&reader, destination.data(), limit), 0u);
    return lines;
}

using Lines = std::vector<std::string>;

struct ReaderCase {
    const char* what;
    std::string bytes;
    std::size_t limit;
    Lines expected;
};

const std::size_t Full = 16385;  // the scan's limit: 16,384 characters and the zero
const std::string x62(62, 'x');
const std::string x63(63, 'x');

const ReaderCase readerCases[] = {
    {"CR LF becomes LF", "ab\r\ncd\r\n", Full, {"ab\n", "cd\n"}},
    {"a lone LF ends a line", "ab\ncd\n", Full, {"ab\n", "cd\n"}},
    {"a lone CR is delivered and ends nothing", "a\rb\r\n", Full, {"a\rb\n"}},
    {"a CR as the file's last byte is delivered", "ab\r", Full, {"ab\r"}},
    {"CR CR LF keeps the first CR", "a\r\r\n", Full, {"a\r\n"}},
    {"LF CR", "a\n\rb", Full, {"a\n", "\rb"}},
    {"a final 0x1A is dropped", "ab\r\n\x1a", Full, {"ab\n"}},
    {"a final 0x1A after text without line end", "abc  \x1a", Full, {"abc  "}},
    {"of two final 0x1A only the last is dropped", "ab\r\n\x1a\x1a", Full, {"ab\n", "\x1a"}},
    {"a 0x1A inside is an ordinary byte", "a\x1a" "b\r\n", Full, {"a\x1a" "b\n"}},
    {"a 0x1A alone is no line", "\x1a", Full, {}},
    {"a CR before a final 0x1A", "a\r\x1a", Full, {"a\r"}},
    {"NUL bytes are delivered", std::string("a\0b\r\n\0\r\n", 8), Full, {std::string("a\0b\n", 4), std::string("\0\n", 2)}},
    {"a last line without line end", "ab\r\ncd", Full, {"ab\n", "cd"}},
    {"empty input gives no line", "", Full, {}},
    {"empty lines", "\r\n\r\n\n", Full, {"\n", "\n", "\n"}},
    {"the limit cuts a long line", "abcdefg\r\n", 4, {"abc", "def", "g\n"}},
    {"a line of exactly the limit leaves its LF alone", "abc\r\nd", 4, {"abc", "\n", "d"}},
    {"CR LF right at the limit still fits", "ab\r\n", 4, {"ab\n"}},
    {"a CR at the limit stays before its LF", "abc\r\n", 3, {"ab", "c\n"}},
    {"a lone CR at the limit is delivered", "ab\rc", 3, {"ab", "\rc"}},
    {"a long last line leaves no empty piece", "abcdef", 4, {"abc", "def"}},
    {"limit 2 takes one character a line", "a\r\nb", 2, {"a", "\n", "b"}},
    // Around the 64 raw bytes that the reader's fast path takes at once.
    {"63 characters and an LF", x63 + "\nz", Full, {x63 + "\n", "z"}},
    {"63 characters and an LF at limit 64", x63 + "\nz", 64, {x63, "\n", "z"}},
    {"63 characters and an LF at limit 65", x63 + "\nz", 65, {x63 + "\n", "z"}},
    {"62 characters and CR LF at limit 64", x62 + "\r\nz", 64, {x62 + "\n", "z"}},
    {"63 characters and CR LF at limit 64", x63 + "\r\nz", 64, {x63, "\n", "z"}},
    {"64 characters and an LF", std::string(64, 'x') + "\n", Full, {std::string(64, 'x') + "\n"}},
    {"an LF right after a NUL", std::string("ab\0\n\0\r\n", 7), Full,
     {std::string("ab\0\n", 4), std::string("\0\n", 2)}},
};

// Show that the line rules hold whatever the internal read size, so that no
// read boundary (a CR LF pair or a final 0x1A split across two reads) changes
// a line.
TEST(LineReaderTest, RulesHoldAtEveryReadSize)
{
    for (const ReaderCase& c : readerCases) {
        for (const std::size_t readSize : {1, 2, 3, 7, 4096}) {
            SCOPED_TRACE(std::string(c.what) + ", read size " + std::to_string(readSize));
            EXPECT_EQ(readAll(c.bytes, readSize, c.limit), c.expected);
        }
    }
}

// Show the 16,384-character pieces at the scan's limit: a 20,000-character
// line is two lines, one of exactly 16,384 is two with the LF alone.
TEST(LineReaderTest, LongLinesComeBackInPieces)
{
    const std::string text20000(20000, 'x');
    const std::string text16384(16384, 'y');
    for (const std::size_t readSize : {1, 3, 7, 16384, 131072}) {
        SCOPED_TRACE(readSize);
        EXPECT_EQ(readAll(text20000 + "\r\nz\r\n", readSize, Full),
                  (Lines{std::string(16384, 'x'), std::string(3616, 'x') + "\n", "z\n"}));
        EXPECT_EQ(readAll(text16384 + "\r\n", readSize, Full), (Lines{text16384, "\n"}));
        EXPECT_EQ(readAll(std::string(16383, 'y') + "\r\n", readSize, Full),
                  (Lines{std::string(16383, 'y') + "\n"}));
        EXPECT_EQ(readAll(std::string(32768, 'w'), readSize, Full),
                  (Lines{std::string(16384, 'w'), std::string(16384, 'w')}));
    }
}

// Show that a failed read loses the line it interrupts and ends the data.
TEST(LineReaderTest, AFailedReadLosesTheLineInProgress)
{
    // Read size 2: reads deliver "ab", "\r\n", "cd", "ef", "\r\n".
    const std::string bytes = "ab\r\ncdef\r\n";
    EXPECT_EQ(readAll(bytes, 2, Full, 1), Lines{});
    EXPECT_EQ(readAll(bytes, 2, Full, 3), Lines{"ab\n"});
    EXPECT_EQ(readAll(bytes, 2, Full, 4), Lines{"ab\n"});
    EXPECT_EQ(readAll(bytes, 2, Full, 6), (Lines{"ab\n", "cdef\n"}));  // the read that finds the end
}

// A random file of short and not so short lines built from the bytes that
// matter to the reader: CR, LF, CR LF, 0x1A, NUL, blanks and letters. Line
// lengths straddle the reader's fast path, which takes lines of up to 64 bytes.
std::string randomFile(std::mt19937& random)
{
    static const char pieces[][3] = {"\r\n", "\r", "\n", "\x1a", " ", "\t", "a", "b", "Z"};
    std::string bytes;
    const std::size_t lines = random() % 40;
    for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t length = random() % 4 == 0 ? 56 + random() % 16 : random() % 50;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned pick = random() % 64;
            if (pick < 9) bytes += pieces[pick];
            else if (pick == 9) bytes += '\0';
            else bytes += static_cast<char>('a' + pick % 26);
        }
        bytes += random() % 8 == 0 ? "\n" : "\r\n";
    }
    // Endings that hold a decision back: a final CR, 0x1A, or both.
    static const char* endings[] = {"", "", "\r", "\x1a", "\r\x1a", "\x1a\x1a", "tail"};
    bytes += endings[random() % 7];
    return bytes;
}

// Show that the reader yields exactly the reference's lines on random files,
// at internal read sizes around its chunk and span sizes and at line limits
// that cut lines inside and outside the fast path.
TEST(LineReaderTest, AgreesWithAByteAtATimeReferenceOnRandomFiles)
{
    std::mt19937 random(1988);
    for (int file = 0; file < 200; ++file) {
        const std::string bytes = randomFile(random);
        for (const std::size_t limit : {2, 3, 17, 64, 65, 66, 16385}) {
            const Lines expected = reference::lineTexts(bytes, limit);
            for (const std::size_t readSize : {1, 3, 7, 63, 64, 65, 4096}) {
                SCOPED_TRACE("file " + std::to_string(file) + ", limit " + std::to_string(limit) +
                             ", read size " + std::to_string(readSize));
                ASSERT_EQ(readAll(bytes, readSize, limit), expected);
            }
        }
    }
}

// Every line, as the scan meets them: passed over in bulk where the reader
// can, taken where it lies or read one by one otherwise. A line passed over
// comes back as nullopt; one taken in place as its text and the LF that
// lineReaderNext would deliver after it, and counted in *inPlace.
std::vector<std::optional<std::string>> readWithSkips(const std::string& bytes, std::size_t readSize,
                                                      std::size_t limit, std::size_t* inPlace = nullptr)
{
    MemorySource source{bytes, 0, 0, 0};
    std::vector<unsigned char> buffer(lineReaderBufferSize(readSize));
    LineReader reader;
    lineReaderInit(&reader, readMemory, &source, buffer.data(), readSize);
    std::vector<std::optional<std::string>> lines;
    std::string destination(limit, '#');
    for (;;) {
        LineInPlace taken{};
        const std::size_t passed = lineReaderSkipQuiet(&reader, limit, &taken);
        lines.insert(lines.end(), passed, std::nullopt);
        if (taken.text != nullptr) {
            if (taken.text[taken.length] != '\0') return {};  // no zero byte after the text
            lines.emplace_back(std::string(taken.text, taken.length) + "\n");
            if (inPlace != nullptr) ++*inPlace;
            continue;
        }
        const std::size_t stored = lineReaderNext(&reader, destination.data(), limit);
        if (stored == 0) break;
        lines.emplace_back(std::string(destination.data(), stored));
        if (lines.size() > bytes.size() + 1) break;  // a reader that never ends
    }
    return lines;
}

// Random files whose lines end in blanks, NULs and CRs at every place, some
// longer than the limit.
std::string randomScanFile(std::mt19937& random)
{
    static const char pieces[][3] = {"\r\n", "\r", "\n", " ", "\t", "\x1a", "a"};
    std::string bytes;
    const std::size_t lines = random() % 60;
    for (std::size_t l = 0; l < lines; ++l) {
        const std::size_t length = random() % 5 == 0 ? random() % 300 : random() % 12;
        for (std::size_t i = 0; i < length; ++i) {
            const unsigned pick = random() % 40;
            if (pick < 7) bytes += pieces[pick];
            else if (pick == 7) bytes += '\0';
            else bytes += static_cast<char>('a' + pick % 26);
        }
        if (random() % 3 == 0) bytes += random() % 2 == 0 ? " " : "\t";
        bytes += random() % 6 == 0 ? "\n" : "\r\n";
    }
    static const char* endings[] = {"", "\r", "\x1a", " \x1a", "tail ", "\r\n\x1a"};
    bytes += endings[random() % 6];
    return bytes;
}

// Show that passing over lines in bulk passes only lines the scan would
// merely count, counts each exactly once, and leaves every other line to be
// read as it stands or taken in place as it would be read, at read sizes
// and limits around the window size.
TEST(LineReaderTest, PassesOverOnlyLinesTheScanWouldMerelyCount)
{
    std::mt19937 random(2026);
    std::size_t passedInAll = 0;
    std::size_t takenInAll = 0;
    for (int file = 0; file < 300; ++file) {
        const std::string bytes = randomScanFile(random);
        for (const std::size_t limit : {2, 3, 17, 64, 65, 66, 100, 257, 16385}) {
            const Lines expected = reference::lineTexts(bytes, limit);
            for (const std::size_t readSize : {1, 7, 63, 64, 65, 200, 65536}) {
                SCOPED_TRACE("file " + std::to_string(file) + ", limit " + std::to_string(limit) +
                             ", read size " + std::to_string(readSize));
                const auto lines = readWithSkips(bytes, readSize, limit, &takenInAll);
                ASSERT_EQ(lines.size(), expected.size());
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    if (lines[i].has_value()) {
                        ASSERT_EQ(*lines[i], expected[i]) << "line " << i;
                    } else {
                        // Only a line the scan would merely count may be passed over.
                        ASSERT_EQ(reference::trailingBlanks(reference::scannedText(expected[i])), 0u)
                            << "line " << i << " passed over";
                        ++passedInAll;
                    }
                }
            }
        }
    }
    EXPECT_GT(passedInAll, 100000u) << "lines are passed over at all";
    EXPECT_GT(takenInAll, 10000u) << "lines are taken in place at all";
}

}  // namespace
