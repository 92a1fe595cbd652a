// The mend of a file's bytes, fed in blocks of every size from one byte
// up: what a block's mend carries over to the next (a CR, a 0x1A, a run of
// blanks) must give the bytes a mend of the whole gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "linter/fix/mend_bytes.h"

namespace {

struct MendRun {
    std::string out;
    Mended mended;
    unsigned recalls = 0;
};

// The mend of `bytes` fed `block` bytes at a time; a run of blanks too
// long to hold is recalled from `bytes` itself.
MendRun mendInBlocks(const std::string& bytes, const MendRules& rules, std::size_t block, const LineSet* only = nullptr)
{
    MendRun run;
    ByteMender mender(rules, only, [&](std::string& out, std::uint64_t offset, std::uint64_t length) {
        ++run.recalls;
        out.append(bytes, offset, length);
        return 0;
    });
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += block) {
        EXPECT_EQ(mender.feed(bytes.data() + at, std::min(block, bytes.size() - at), out), 0);
        run.out += out;
        out.clear();
    }
    EXPECT_EQ(mender.finish(out), 0);
    run.out += out;
    if (const std::optional<MendCut>& cut = mender.cut()) {
        EXPECT_LE(cut->at, run.out.size());
        run.out.resize(std::min<std::size_t>(cut->at, run.out.size()));
        run.out += cut->tail;
    }
    run.mended = mender.mended();
    return run;
}

constexpr MendRules crlf{LineEnd::crlf, true, false};
constexpr MendRules lf{LineEnd::lf, true, false};
constexpr MendRules lfFinal{LineEnd::lf, true, true};
constexpr MendRules crlfFinal{LineEnd::crlf, true, true};
constexpr MendRules lfKeepBlanks{LineEnd::lf, false, true};
constexpr MendRules lfEof{LineEnd::lf, true, false, true};
constexpr MendRules crlfEofFinal{LineEnd::crlf, true, true, true};
constexpr MendRules lfEofKeepBlanks{LineEnd::lf, false, false, true};
constexpr MendRules lfEofKeepOne{LineEnd::lf, true, false, true, 1};
constexpr MendRules lfHardBreaks{LineEnd::lf, true, false, false, 0, true};

struct MendCase {
    const char* what;
    MendRules rules;
    std::string before;
    std::string after;
};

// Show each rule of the mend at every block size, boundaries included.
TEST(ByteMender, EveryBlockSizeGivesTheWholeFilesMend)
{
    const std::vector<MendCase> cases = {
        {"blanks before CR LF go", crlf, "a  \r\nb\t\r\nc\r\n", "a\r\nb\r\nc\r\n"},
        {"LF made CR LF", crlf, "a\nb\r\n", "a\r\nb\r\n"},
        {"a CR LF is one line end", lf, "a\r\nb\r\n", "a\nb\n"},
        {"a lone CR is a line end, its blanks trailing", lf, "a \rb\rc\n", "a\nb\nc\n"},
        {"CR CR LF: a lone CR, then a pair", lf, "a\r\r\nb", "a\n\nb"},
        {"blanks inside a line stay", crlf, "a  b \t c\r\n", "a  b \t c\r\n"},
        {"a NUL is text: the blanks after it end the line", lf, std::string("a\0b  \nc \n", 9),
         std::string("a\0b\nc\n", 6)},
        {"a NUL after blanks makes them text", lf, std::string("a  \0\n", 5), std::string("a  \0\n", 5)},
        {"final line end added", lfFinal, "a\nb", "a\nb\n"},
        {"a last line of blanks goes, no line end added", lfFinal, "a\n \t", "a\n"},
        {"kept blanks are a last line's text", lfKeepBlanks, "a\n \t", "a\n \t\n"},
        {"the end-of-file mark stays last", crlfFinal, "a \r\nb\x1A", "a\r\nb\r\n\x1A"},
        {"a CR before the mark is a lone one", lf, "a\r\x1A", "a\n\x1A"},
        {"a 0x1A before more bytes is text", lf, "a\x1A \nb\n", "a\x1A\nb\n"},
        {"two marks: the first is text", lfFinal, "a\x1A\x1A", "a\x1A\n\x1A"},
        {"nothing but a mark", lfFinal, "\x1A", "\x1A"},
        {"empty", lfFinal, "", ""},
        {"every other byte kept", crlf, "\xFF\x0C\x0B x \t y \r\n\x80 \r\n", "\xFF\x0C\x0B x \t y\r\n\x80\r\n"},
        {"blank lines at the end go", lfEof, "a\n\n \t\n\r\n", "a\n"},
        {"blank lines inside stay", lfEof, "a\n\n\nb\n\n", "a\n\n\nb\n"},
        {"a blank last line without a line end goes", lfEof, "a\n\n  ", "a\n"},
        {"no line end is added to a last line that goes", crlfEofFinal, "a\r\n\r\n  ", "a\r\n"},
        {"a file of blank lines is emptied", lfEof, "\n \n\t\r\n", ""},
        {"blank lines before the mark go, the mark stays", lfEof, "a\n\n\n\x1A", "a\n\x1A"},
        {"a lone CR in a blank line is a blank", lfEofKeepBlanks, "a\n \r \n", "a\n"},
        {"kept blanks go with their blank lines", lfEofKeepBlanks, "a \n  \n\t\n", "a \n"},
        {"a NUL is no blank", lfEof, std::string("a\n\0\n\n", 5), std::string("a\n\0\n", 4)},
        {"a line end the mend makes can end a blank line", lfEof, "e \r\t\n \n", "e\n"},
        {"the blank lines there before stay", lfEofKeepOne, "a\n\n\n\n", "a\n\n"},
        {"fewer than were there: nothing goes", lfEofKeepOne, "a\n\n", "a\n\n"},
        // pre-commit's trailing-whitespace cases for Markdown.
        {"a hard break stays", lfHardBreaks, "foo  \nbar \n  ", "foo  \nbar\n"},
        {"more spaces are made two", lfHardBreaks, "bar   \nbaz    \n\t\n\n", "bar  \nbaz  \n\n\n"},
        {"blanks before the last two spaces go", lfHardBreaks, "a \t  \n", "a  \n"},
        {"a tab after the spaces: no hard break", lfHardBreaks, "quux  \t\n", "quux\n"},
        {"a line of spaces is no hard break", lfHardBreaks, "    \r\n", "\n"},
    };
    for (const MendCase& c : cases) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            EXPECT_EQ(mendInBlocks(c.before, c.rules, block).out, c.after);
        }
    }
}

// Show that the report says which kinds were mended, and only those.
TEST(ByteMender, ItSaysWhatItMended)
{
    const MendRun blanks = mendInBlocks("a \r\n", crlf, 1);
    EXPECT_TRUE(blanks.mended.trailingBlanks);
    EXPECT_FALSE(blanks.mended.lineEnds);
    const MendRun ends = mendInBlocks("a\n", crlf, 1);
    EXPECT_TRUE(ends.mended.lineEnds);
    EXPECT_FALSE(ends.mended.trailingBlanks);
    const MendRun final = mendInBlocks("a", crlfFinal, 1);
    EXPECT_TRUE(final.mended.finalLineEnd);
    EXPECT_FALSE(mendInBlocks("a\r\n", crlfFinal, 1).mended.any());
    const MendRun blankLines = mendInBlocks("a\n\n", lfEof, 1);
    EXPECT_TRUE(blankLines.mended.blankLinesAtEnd);
    EXPECT_FALSE(blankLines.mended.trailingBlanks);
    EXPECT_FALSE(mendInBlocks("a\n\n", lfEofKeepOne, 1).mended.any());
    // A hard break kept as it was is no mend.
    EXPECT_FALSE(mendInBlocks("a  \n", lfHardBreaks, 1).mended.any());
    EXPECT_TRUE(mendInBlocks("a   \n", lfHardBreaks, 1).mended.trailingBlanks);
}

// Show that only the lines asked for are mended, lines counted at each LF.
TEST(ByteMender, OnlyTheLinesAskedForAreMended)
{
    const LineSet second({LineRun{2, 2}});
    for (const std::size_t block : {std::size_t{1}, std::size_t{5}}) {
        EXPECT_EQ(mendInBlocks("a \nb \nc \n", crlf, block, &second).out, "a \nb\r\nc \n");
        // A lone CR ends a line but no line number: both pieces are line 1.
        EXPECT_EQ(mendInBlocks("a \rb \nc \n", crlf, block, &second).out, "a \rb \nc\r\n");
    }
}

// Show that a run of blanks longer than a mend holds is recalled from the
// input when text follows it, and dropped when a line end does.
TEST(ByteMender, ARunOfBlanksTooLongToHoldIsRecalled)
{
    const std::string run(ByteMender::heldBlanks + 1, ' ');
    const std::string mixed = std::string(ByteMender::heldBlanks / 2, '\t') + run;
    for (const std::size_t block : {std::size_t{1000}, std::size_t{65536}, std::size_t{1} << 20}) {
        SCOPED_TRACE(block);
        const MendRun text = mendInBlocks("a" + mixed + "b\n", lf, block);
        EXPECT_TRUE(text.out == "a" + mixed + "b\n");
        EXPECT_EQ(text.recalls, 1u);
        const MendRun trailing = mendInBlocks("a" + mixed + "\nb\n", lf, block);
        EXPECT_TRUE(trailing.out == "a\nb\n");
        EXPECT_EQ(trailing.recalls, 0u);
        // The cut of the blank lines at the end lands where it should after
        // the recalled bytes, which the mend counted without holding them.
        const MendRun cut = mendInBlocks("a" + mixed + "b\n\n" + run + "\n", lfEof, block);
        EXPECT_TRUE(cut.out == "a" + mixed + "b\n");
        // Held, not recalled, up to the limit.
        const std::string held(ByteMender::heldBlanks, ' ');
        EXPECT_EQ(mendInBlocks("a" + held + "b\n", lf, block).recalls, 0u);
    }
}

}  // namespace
