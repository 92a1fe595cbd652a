// Columns: a line's characters counted as the findings count them, at once
// and in pieces of any size, and each kind of finding placed at its column
// whatever the blocks its file arrives in.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "linter/file/character_count.h"
#include "linter/file/line_lister.h"
#include "tests/linter_lines.h"

namespace {

// Counts the whole string in one call. The table test holds this result against numbers written by
// hand, and the random test then uses it as the expected value for counts made in pieces.
std::uint64_t counted(const std::string& bytes)
{
    return characterCount(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

struct CountCase {
    const char* what;
    std::string bytes;
    std::uint64_t characters;
};

// A byte that belongs to no complete, valid sequence counts as one character by itself: "ab"
// followed by the first two bytes of a three-byte sequence gives 2 + 2 = 4. Literals such as
// "a\xFF" "b" are split because a hex escape would otherwise take the following letter as another
// digit.
const std::vector<CountCase> countCases = {
    {"nothing", "", 0},
    {"ASCII", "abc", 3},
    {"a TAB is one character", "\tx\t", 3},
    {"two-byte UTF-8", "h\xC3\xA9llo", 5},
    {"three-byte UTF-8", "\xE2\x82\xAC 5", 3},
    {"four-byte UTF-8", "\xF0\x9F\x98\x80!", 2},
    {"an invalid byte", "a\xFF" "b", 3},
    {"a lone continuation byte", "\x80\x80", 2},
    {"a lead byte cut by the end", "ab\xE2\x82", 4},
    {"a lead byte cut by an ASCII byte", "\xC3" "A", 2},
    {"an overlong form: two bytes", "\xC0\xAF", 2},
    {"a surrogate: three bytes", "\xED\xA0\x80", 3},
    {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
    {"a control byte and DEL", "\x01\x7F", 2},
    {"a long ASCII line", std::string(20000, 'x'), 20000},
    {"a long line of UTF-8", [] {
         std::string s;
         // Three bytes but two characters a round, so 15,000 bytes must count as 10,000.
         for (int i = 0; i < 5000; ++i) s += "\xC3\xA9x";
         return s;
     }(), 10000},
};

TEST(Columns, CharactersAreCountedAsFindingsCountThem)
{
    for (const CountCase& c : countCases) EXPECT_EQ(counted(c.bytes), c.characters) << c.what;
}

// Whatever the pieces, the count is that of the whole: each table entry cut
// at every place, and random bytes (mostly high ones) in random pieces.
TEST(Columns, ACountInPiecesIsTheCountOfTheWhole)
{
    // The cuts are offsets in ascending order, none past the end; a smaller one after a larger
    // would make the unsigned cut - from wrap. Equal neighbours, a cut at 0 or one at the size
    // give an empty piece, which must not change the count.
    const auto inPieces = [](const std::string& bytes, const std::vector<std::size_t>& cuts) {
        CharacterCounter counter;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            counter.add(reinterpret_cast<const unsigned char*>(bytes.data()) + from, cut - from);
            from = cut;
        }
        counter.add(reinterpret_cast<const unsigned char*>(bytes.data()) + from, bytes.size() - from);
        return counter.count();
    };
    for (const CountCase& c : countCases) {
        // Each cut counts the whole string again, so the work grows with the square of the length;
        // the long entries are left to the test above.
        if (c.bytes.size() > 64) continue;
        for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut)
            EXPECT_EQ(inPieces(c.bytes, {cut}), c.characters) << c.what << ", cut at " << cut;
        std::vector<std::size_t> everyByte;
        // Starts at 1 and stops before the size, because the last byte is added by the call after
        // the loop in inPieces.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) everyByte.push_back(cut);
        EXPECT_EQ(inPieces(c.bytes, everyByte), c.characters) << c.what << ", a byte at a time";
    }
    std::mt19937 random(33);
    // Continuation bytes, lead bytes and bytes UTF-8 never uses are mixed, so that strings of up
    // to 23 bytes often hold whole, cut and malformed sequences.
    const unsigned char alphabet[] = {'a', ' ', 0x80, 0x9F, 0xA0, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0,
                                      0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x00};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes;
        const std::size_t size = random() % 24;
        for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>(alphabet[random() % sizeof alphabet]);
        std::vector<std::size_t> cuts;
        // The first piece is empty, those up to the last cut are 1 to 4 bytes long, and the rest
        // follows as the final piece.
        for (std::size_t at = 0; at < size; at += 1 + random() % 4) cuts.push_back(at);
        EXPECT_EQ(inPieces(bytes, cuts), counted(bytes)) << testing::PrintToString(bytes);
    }
}

struct PlaceCase {
    const char* what;
    std::string file;
    std::optional<LineEnd> expected;
    std::vector<std::string> found;  // "LINE:COLUMN-ENDCOLUMN kind"
};

// Writes a finding in the form the table expects. The end column is the one after the last
// character: in "1:6-8 blanks" the blanks stand at columns 6 and 7.
std::string placed(const Finding& f)
{
    const char* kind = f.kind == FindingKind::trailingBlanks ? "blanks"
                       : f.kind == FindingKind::lineEnds     ? "line end"
                                                             : "no line end";
    const FindingPlace place = findingPlace(f);
    return std::to_string(f.line) + ":" + std::to_string(place.column) + "-" + std::to_string(place.endColumn) + " " +
           kind;
}

// Must stay above placeCases, which copies it while being initialised; within one file such
// objects are initialised in the order they are defined.
const std::string longText(40000, 'y');

// Columns count characters from 1, not bytes. In "ab \0cd\n" the NUL is the fourth character, so
// the LF is at 7-8. A missing line end has no width: after the two characters of the last line it
// is placed at 3-3.
const std::vector<PlaceCase> placeCases = {
    {"blanks after a TAB and UTF-8", "\tcaf\xC3\xA9 \t\r\n", LineEnd::crlf, {"1:6-8 blanks"}},
    {"blanks after invalid bytes", "\xFF\xC3 x \r\n", LineEnd::crlf, {"1:5-6 blanks"}},
    {"a line of blanks only", "   \r\n", LineEnd::crlf, {"1:1-4 blanks"}},
    {"blanks on a long line, past the quoted text", longText + "  \r\n", LineEnd::crlf, {"1:40001-40003 blanks"}},
    {"a long line of UTF-8", [] {
         std::string s;
         for (int i = 0; i < 10000; ++i) s += "\xE2\x82\xAC";
         return s + " \n";
     }(), LineEnd::lf, {"1:10001-10002 blanks"}},
    {"an LF where CR LF is expected: where the LF is", "ok\r\nab\xC3\xA9\n", LineEnd::crlf, {"2:4-5 line end"}},
    {"a CR LF where LF is expected: both its characters", "ok\nab\r\n", LineEnd::lf, {"2:3-5 line end"}},
    {"a lone CR in a line's middle", "a\xC3\xA9\rb\r\n", LineEnd::crlf, {"1:3-4 line end"}},
    {"a lone CR after a long text", "a\r\n" + longText + "\rz\r\n", LineEnd::crlf, {"2:40001-40002 line end"}},
    {"an LF after a long text", "a\r\n" + longText + "\n", LineEnd::crlf, {"2:40001-40002 line end"}},
    {"a blank before a NUL is text, and the NUL a character", std::string("ab \0cd\n", 7), LineEnd::crlf,
     {"1:7-8 line end"}},
    {"blanks after a NUL end the line", std::string("a\0b  \r\n", 7), LineEnd::crlf, {"1:4-6 blanks"}},
    {"no final line end: where it would start", "a\r\nb\xC3\xA9", LineEnd::crlf, {"2:3-3 no line end"}},
    {"no final line end before an end-of-file mark", "a\r\nbc\x1A", LineEnd::crlf, {"2:3-3 no line end"}},
    {"blanks on a last line without a line end", "a\r\n\tb ", LineEnd::crlf, {"2:3-4 blanks", "2:4-4 no line end"}},
};

// Both switches are set here on the function's own copy, so a caller need not ask for them.
// Findings are kept in the order they are reported, which the comparison with the table depends
// on.
std::vector<std::string> placedFindings(const std::string& file, std::size_t feedSize, ListSettings settings)
{
    settings.finalLineEnd = true;
    settings.columns = true;
    std::vector<std::string> found;
    linter_lines::listInBlocks(file, feedSize, settings, [&](const Finding& f) { found.push_back(placed(f)); });
    return found;
}

TEST(Columns, EachFindingAtItsColumnAtEveryFeedSize)
{
    for (const PlaceCase& c : placeCases) {
        // Size 1 parts every CR LF pair and every multi-byte character, while 1 << 20 exceeds the
        // longest file here, about 40,000 bytes.
        for (const std::size_t feedSize : {1, 2, 3, 7, 64, 4096, 1 << 20}) {
            EXPECT_EQ(placedFindings(c.file, feedSize, ListSettings{linter_lines::expectedIn(c.file, c.expected), {}, 1}), c.found)
                << c.what << ", fed " << feedSize << " at a time";
        }
    }
}

// Without columns asked, none is counted: the text format shows none.
TEST(Columns, NoColumnUnlessAsked)
{
    std::vector<Finding> found;
    const std::function<void(const Finding&)> take = [&](const Finding& f) { found.push_back(f); };
    const ListSettings settings{LineEnd::crlf, {}, 1, true, true};
    LineLister lister(settings, take);
    const std::string file = "a \nb";
    lister.feed(reinterpret_cast<const unsigned char*>(file.data()), file.size());
    // Only the end of the input shows that "b" has no line end, so that finding cannot come before
    // this call.
    lister.finish();
    // The blank, the LF where CR LF is expected, and the missing final line end. Without this
    // check an empty list would pass the loop below.
    ASSERT_EQ(found.size(), 3u);
    // A counted column is at least 1, so zero can only mean that none was counted.
    for (const Finding& f : found) EXPECT_EQ(f.column + f.endColumn, 0u);
}

}  // namespace
