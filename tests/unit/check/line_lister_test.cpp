// The checker's own line model: findings at the file's real line numbers,
// whatever the sizes of the blocks the file arrives in; a literal table,
// then random files against an independent reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "line_lister.h"

namespace {

// A finding as text, so that a whole run compares in one string.
std::string described(const Finding& f)
{
    // The brackets keep trailing blanks visible in a failure message, and the " cut" suffix makes
    // a shortened quote compare unequal to a full one.
    std::ostringstream out;
    out << f.line << ':';
    if (f.kind == FindingKind::trailingBlanks) {
        out << "blanks " << f.blanks << " [" << f.text << ']';
        if (f.textCut) out << " cut";
    } else {
        out << "end " << static_cast<int>(f.found) << " not " << static_cast<int>(f.expected);
    }
    return out.str();
}

// Hands the file over in pieces of feedSize bytes, the last one shorter if need be, and returns
// the findings in the order they were reported. feedSize must not be 0, or the loop would never
// advance. An empty file skips the loop and only gets finish().
std::vector<std::string> listed(const std::string& file, std::size_t feedSize, const ListSettings& settings)
{
    std::vector<std::string> found;
    const std::function<void(const Finding&)> take = [&](const Finding& f) { found.push_back(described(f)); };
    LineLister lister(settings, take);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    for (std::size_t at = 0; at < file.size(); at += feedSize)
        lister.feed(bytes + at, std::min(feedSize, file.size() - at));
    // No block tells the lister that it is the last, so a line without a line end, such as "b " in
    // "a\r\nb ", can only be settled here.
    lister.finish();
    return found;
}

constexpr int crlf = static_cast<int>(LineEnd::crlf);
constexpr int lf = static_cast<int>(LineEnd::lf);
constexpr int cr = static_cast<int>(LineEnd::cr);

// Must give the same text as the line-end branch of described(), since expected and actual
// findings are compared as strings.
std::string endFinding(std::uint64_t line, int found, int expected)
{
    return std::to_string(line) + ":end " + std::to_string(found) + " not " + std::to_string(expected);
}

struct ListCase {
    const char* what;
    std::string file;
    // Empty means that the first kind of line end in the file becomes the rule.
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
    {"any: the first kind rules", "a\nb\nc\r\n", std::nullopt, {endFinding(3, crlf, lf)}},
    {"any: one kind throughout", "a\r\nb\r\n", std::nullopt, {}},
    {"the text ends at a NUL", std::string("a \0b\r\nc\0 \r\n", 12), LineEnd::crlf, {"1:blanks 1 [a ]"}},
    {"an empty file", "", LineEnd::crlf, {}},
    {"empty lines", "\r\n\r\n", LineEnd::crlf, {}},
};

TEST(LineLister, FindsAtRealLinesAtEveryFeedSize)
{
    for (const ListCase& c : listCases) {
        // Size 1 separates every CR from its LF, and 4096 takes each of these files in one block.
        for (const std::size_t feedSize : {1, 2, 3, 7, 64, 4096}) {
            EXPECT_EQ(listed(c.file, feedSize, ListSettings{c.expected, {}, 1}), c.found)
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
    // The two blanks lie beyond the quoted part, yet they are still counted.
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

// The reference: the whole file at once, split at LF by plain string means.
std::vector<std::string> referenceListed(std::string file, std::optional<LineEnd> expected)
{
    // Just one 0x1A is dropped, and only as the last byte; any other stays as text and ends a run
    // of blanks.
    if (!file.empty() && file.back() == '\x1A') file.pop_back();
    std::vector<std::string> found;
    bool wrongSeen = false;
    auto lineEnd = [&](std::uint64_t line, LineEnd kind) {
        // expected is this function's own copy, so the first line end met, a lone CR included, can
        // set the rule for the rest of the file.
        if (!expected) expected = kind;
        if (kind == *expected || wrongSeen) return;
        wrongSeen = true;
        found.push_back(endFinding(line, static_cast<int>(kind), static_cast<int>(*expected)));
    };
    std::uint64_t line = 1;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t lfAt = file.find('\n', start);
        const bool ended = lfAt != std::string::npos;
        std::string piece = file.substr(start, (ended ? lfAt : file.size()) - start);
        const bool pair = ended && !piece.empty() && piece.back() == '\r';
        // Once the pair's CR is gone, every CR left is a lone one: "a\r\r\n" leaves "a\r", which
        // gives one lone CR and then a pair.
        if (pair) piece.pop_back();
        // Lone CRs come first, then blanks, then the line's own end; the lists are compared in
        // order, so these steps can't be swapped.
        for (const char c : piece)
            if (c == '\r') lineEnd(line, LineEnd::cr);
        const std::string text = piece.substr(0, piece.find('\0'));
        const std::size_t kept = text.find_last_not_of(" \t");
        // With no other character the whole text is blank: "  " gives 2 - 0 = 2, while "c \t"
        // keeps 1 of 3 and gives 2.
        const std::size_t blanks = text.size() - (kept == std::string::npos ? 0 : kept + 1);
        // The quote is never shortened here, so the reference holds only for lines that fit in
        // quoteLimit.
        if (blanks != 0) found.push_back(std::to_string(line) + ":blanks " + std::to_string(blanks) + " [" + text + "]");
        if (ended) lineEnd(line, pair ? LineEnd::crlf : LineEnd::lf);
        ++line;
        // A file that ends in LF stops here, without an empty extra line.
        start = ended ? lfAt + 1 : file.size();
    }
    return found;
}

TEST(LineLister, RandomFilesAgreeWithTheReference)
{
    // The fixed seed repeats the same files on every run, so the round number in a failure is
    // enough to find its file again.
    std::mt19937 random(20261222);
    // Few distinct bytes, so that every pair and run the model cares about
    // comes up often.
    const char alphabet[] = {'a', ' ', '\t', '\r', '\n', '\r', '\n', '\0', '\x1A'};
    const std::optional<LineEnd> rules[] = {LineEnd::crlf, LineEnd::lf, std::nullopt};
    for (int round = 0; round < 3000; ++round) {
        std::string file(random() % 60, 'a');
        for (char& c : file) c = alphabet[random() % sizeof alphabet];
        const std::optional<LineEnd> rule = rules[round % 3];
        // From 1 to 9, never the 0 that listed() can't take.
        const std::size_t feedSize = 1 + random() % 9;
        ASSERT_EQ(listed(file, feedSize, ListSettings{rule, {}, 1}), referenceListed(file, rule))
            << "round " << round << ", fed " << feedSize;
    }
}

}  // namespace
