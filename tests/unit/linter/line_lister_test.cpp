// The checker's own line model: findings at the file's real line numbers,
// whatever the sizes of the blocks the file arrives in; a literal table,
// then random files against an independent reference.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "linter/file/line_lister.h"
#include "tests/linter_lines.h"

namespace {

using linter_lines::expectedIn;
using linter_lines::listed;
using linter_lines::listedWithTally;
using linter_lines::referenceListed;
using reference::endFinding;

constexpr reference::EndKind crlf = reference::EndKind::crlf;
constexpr reference::EndKind lf = reference::EndKind::lf;
constexpr reference::EndKind cr = reference::EndKind::cr;

struct ListCase {
    const char* what;
    std::string file;
    std::optional<LineEnd> expected;
    std::vector<std::string> found;
};

const std::vector<ListCase> listCases = {
    {"clean CR LF", "a\r\nb\r\n", LineEnd::crlf, {}},
    {"blanks before CR LF", "a \r\nb\t\t\r\nc\r\n", LineEnd::crlf, {"1:blanks 1 [a ]", "2:blanks 2 [b\t\t]"}},
    {"a line of blanks only", "  \r\n", LineEnd::crlf, {"1:blanks 2 [  ]"}},
    {"a last line without line end", "a\r\nb ", LineEnd::crlf, {"2:blanks 1 [b ]"}},
    {"a final 0x1A is no text", "a\r\nb \x1A", LineEnd::crlf, {"2:blanks 1 [b ]"}},
    {"a 0x1A elsewhere is text", "a \x1A\r\n", LineEnd::crlf, {}},
    {"a lone CR is text, not a blank", "a \rb\r\n", LineEnd::crlf, {endFinding(1, cr, crlf)}},
    {"a lone CR at the very end", "a\r\nb \r", LineEnd::crlf, {endFinding(2, cr, crlf)}},
    {"CR CR LF: one lone CR, then a pair", "a\r\r\nb\r\n", LineEnd::crlf, {endFinding(1, cr, crlf)}},
    {"the first lone LF, and the blanks after it", "a\r\nb\nc \r\nd\n", LineEnd::crlf,
     {endFinding(2, lf, crlf), "3:blanks 1 [c ]"}},
    {"LF wanted, CR LF found", "a\nb\r\n", LineEnd::lf, {endFinding(2, crlf, lf)}},
    {"LF wanted, blanks before LF", "a \nb\n", LineEnd::lf, {"1:blanks 1 [a ]"}},
    {"any: the kind most line ends are rules", "a\nb\nc\r\n", std::nullopt, {endFinding(3, crlf, lf)}},
    {"any: ... though the first is of the other kind", "a\r\nb\nc\n", std::nullopt, {endFinding(1, crlf, lf)}},
    {"any: CR LF on a tie", "a\nb\r\n", std::nullopt, {endFinding(1, lf, crlf)}},
    {"any: LF over CR on a tie", "a\rb\n", std::nullopt, {endFinding(1, cr, lf)}},
    {"any: one kind throughout", "a\r\nb\r\n", std::nullopt, {}},
    {"a NUL is text: no blank before it ends the line, one after it does", std::string("a \0b\r\nc\0 \r\n", 12),
     LineEnd::crlf, {std::string("2:blanks 1 [c\0 ]", 16)}},
    {"CR wanted: a lone CR ends a line, the blanks before it trail", "one  \rtwo\t\r", LineEnd::cr,
     {"1:blanks 2 [one  ]", "2:blanks 1 [two\t]"}},
    {"CR wanted: each line end ends a line, an LF or a CR LF is wrong", "a\rb \r\nc\n", LineEnd::cr,
     {"2:blanks 1 [b ]", endFinding(2, crlf, cr)}},
    {"an empty file", "", LineEnd::crlf, {}},
    {"empty lines", "\r\n\r\n", LineEnd::crlf, {}},
};

TEST(LineLister, FindsAtRealLinesAtEveryFeedSize)
{
    for (const ListCase& c : listCases) {
        for (const std::size_t feedSize : {1, 2, 3, 7, 64, 4096}) {
            EXPECT_EQ(listed(c.file, feedSize, ListSettings{expectedIn(c.file, c.expected), {}, 1}), c.found)
                << c.what << ", fed " << feedSize << " at a time";
        }
    }
}

TEST(LineLister, ALongLineIsOneLineQuotedToTheLimit)
{
    // Line 2 is longer than any quote; the lines after it keep their numbers.
    const std::string longText(quoteLimit + 5000, 'x');
    const std::string file = "a\r\n" + longText + "  \r\nb\r\nc \r\n";
    const std::vector<std::string> found = listed(file, 1000, ListSettings{LineEnd::crlf, {}, 1});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], "2:blanks 2 [" + longText.substr(0, quoteLimit) + "] cut");
    EXPECT_EQ(found[1], "4:blanks 1 [c ]");
}

TEST(LineLister, FindingsBeforeTheStartLineAreLeftOut)
{
    // Lines before fromLine were reported by the engine; a wrong line end
    // there counts as reported too.
    const std::string file = "a \r\nb\nc \r\nd\n";
    EXPECT_EQ(listed(file, 3, ListSettings{LineEnd::crlf, {}, 3}), (std::vector<std::string>{"3:blanks 1 [c ]"}));
}

// Show that with judged lines (--changed) a finding is reported on those
// lines only, that the first wrong line end reported is the first on a
// judged line, and that the kind expected stays the whole file's.
TEST(LineLister, OnlyJudgedLinesHoldFindings)
{
    const struct {
        const char* what;
        std::string file;
        std::optional<LineEnd> expected;
        std::vector<LineRun> judged;
        std::vector<std::string> found;
    } cases[] = {
        {"blanks on judged lines only", "a \nb \nc \nd \n", LineEnd::lf, {{2, 2}, {4, 4}},
         {"2:blanks 1 [b ]", "4:blanks 1 [d ]"}},
        {"the first wrong line end on a judged line", "a\r\nb\nc\r\nd\r\n", LineEnd::lf, {{3, 4}},
         {endFinding(3, crlf, lf)}},
        {"a wrong line end before the judged lines is not reported", "a\r\nb\n", LineEnd::lf, {{2, 2}}, {}},
        {"any: the kind most of the file's line ends are, on lines judged or not", "a\r\nb\nc\r\n", std::nullopt, {{2, 3}},
         {endFinding(2, lf, crlf)}},
        {"a lone CR on a judged line", "a\rb\r\nc \rd\r\n", LineEnd::crlf, {{2, 2}}, {endFinding(2, cr, crlf)}},
        {"no judged line", "a \r\nb\n", LineEnd::crlf, {}, {}},
        {"CR wanted: the lines judged are git's, numbered at each LF", "a \rb \nc \rd \n", LineEnd::cr, {{2, 2}},
         {"3:blanks 1 [c ]", "4:blanks 1 [d ]", endFinding(4, lf, cr)}},
    };
    for (const auto& c : cases) {
        const LineSet judged(c.judged);
        for (std::size_t feedSize = 1; feedSize <= 7; ++feedSize) {
            ListSettings settings{expectedIn(c.file, c.expected), {}, 1};
            settings.judged = &judged;
            EXPECT_EQ(listed(c.file, feedSize, settings), c.found) << c.what << ", fed " << feedSize;
        }
    }
}

TEST(LineLister, RandomFilesAgreeWithTheReference)
{
    std::mt19937 random(20261222);
    // Few distinct bytes, so that every pair and run the model cares about
    // comes up often.
    const char alphabet[] = {'a', ' ', '\t', '\r', '\n', '\r', '\n', '\0', '\x1A'};
    const std::optional<LineEnd> rules[] = {LineEnd::crlf, LineEnd::lf, std::nullopt, LineEnd::cr};
    for (int round = 0; round < 3000; ++round) {
        std::string file(random() % 60, 'a');
        for (char& c : file) c = alphabet[random() % sizeof alphabet];
        const std::optional<LineEnd> rule = rules[round % 4];
        const std::size_t feedSize = 1 + random() % 9;
        ASSERT_EQ(listed(file, feedSize, ListSettings{expectedIn(file, rule), {}, 1}), referenceListed(file, rule))
            << "round " << round << ", fed " << feedSize;
        ASSERT_EQ(listedWithTally(file, feedSize, rule), referenceListed(file, rule))
            << "round " << round << ", fed " << feedSize << ", with the file's tally";
    }
}

// Show that with the whole file's tally, runs of lines that can hold no
// finding are passed over without losing one: long files of mostly quiet
// lines, a few loud ones, and line ends of one kind, or of several.
TEST(LineLister, QuietLinesPassedOverAgreeWithTheReference)
{
    std::mt19937 random(20261224);
    const std::optional<LineEnd> rules[] = {LineEnd::crlf, LineEnd::lf, std::nullopt, LineEnd::cr};
    const char* const ends[] = {"\r\n", "\n", "\r"};
    for (int round = 0; round < 600; ++round) {
        const std::optional<LineEnd> rule = rules[round % 4];
        const int mostly = static_cast<int>(random() % 2);  // CR LF or LF, with a stray other kind now and then
        std::string file;
        const std::size_t lines = 1 + random() % 400;
        for (std::size_t n = 0; n < lines; ++n) {
            file += std::string(random() % 90, 'a');
            const unsigned roll = random() % 100;
            if (roll < 3) file += ' ';
            if (roll == 3) file += '\t';
            if (roll == 4) file += '\0';
            file += ends[roll == 5 ? 2 : roll == 6 ? 1 - mostly : mostly];
        }
        if (random() % 4 == 0) file += "tail ";
        const std::size_t feedSize = 1 + random() % 5000;
        ASSERT_EQ(listedWithTally(file, feedSize, rule), referenceListed(file, rule))
            << "round " << round << ", fed " << feedSize;
    }
}

}  // namespace
