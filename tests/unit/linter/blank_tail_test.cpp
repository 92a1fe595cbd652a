// The blank lines that end a file, counted back from its end as git diff
// --check's blank-at-eof counts them, fed in blocks of every size; and
// those that ended it before a change, from its new side and the hunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linter/file/blank_tail.h"

namespace {

struct TailCase {
    const char* what;
    std::string bytes;
    std::uint64_t lines;
    std::uint64_t firstLine;
};

BlankTail tailInBlocks(const std::string& bytes, std::size_t block)
{
    BlankTail tail;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t end = bytes.size();
    while (end != 0 && !tail.decided()) {
        const std::size_t from = end > block ? end - block : 0;
        tail.feedBack(data + from, end - from);
        end = from;
    }
    tail.atStart();
    return tail;
}

std::uint64_t lineFeeds(const std::string& bytes)
{
    std::uint64_t count = 0;
    for (const char c : bytes) count += c == '\n' ? 1 : 0;
    return count;
}

TEST(BlankTail, CountsTheBlankLinesThatEndTheFile)
{
    const std::vector<TailCase> cases = {
        {"none", "a\n", 0, 2},
        {"one empty line", "a\n\n", 1, 2},
        {"blanks, tabs and CR are blank", "a\n \t\n\r\n \r \n", 3, 2},
        {"a last line without a line end", "a\n\n  ", 2, 2},
        {"a blank line inside ends nothing", "a\n\nb\n", 0, 4},
        {"a NUL is no blank", std::string("a\n\0\n", 4), 0, 3},
        {"a form feed is no blank, as for git", "a\n\f\n", 0, 3},
        {"the end-of-file mark is no line", "a\n\n\x1A", 1, 2},
        {"a 0x1A before the end is text", "a\n\x1A\n", 0, 3},
        {"a file of blank lines, to its first", "\n \n\t", 3, 1},
        {"no line end at all", "a", 0, 1},
    };
    for (const TailCase& c : cases) {
        for (const std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(block));
            const BlankTail tail = tailInBlocks(c.bytes, block);
            EXPECT_EQ(tail.lines(), c.lines);
            if (c.lines != 0) {
                EXPECT_EQ(tail.firstLine(lineFeeds(c.bytes)), c.firstLine);
            }
        }
    }
}

struct OldCase {
    const char* what;
    std::vector<bool> newLines;  // the new side's lines, blank or not
    std::vector<LineRun> added;
    std::vector<RemovedLines> removed;
    std::uint64_t before;
};

// Show that the old side is the new one without its added lines and with
// the removed ones put back in their places.
TEST(OldBlankTail, TheOldSideIsTheNewOneWithTheHunksUndone)
{
    const std::vector<OldCase> cases = {
        {"blank lines added at the end", {false, true, true}, {{2, 3}}, {}, 0},
        {"one there before, one added", {false, true, true}, {{3, 3}}, {}, 1},
        {"blank lines removed from the end", {false}, {}, {{2, 2, 2}}, 2},
        {"a text line removed from the end", {false, true}, {}, {{3, 1, 0}}, 0},
        {"the last two lines replaced by a blank one", {false, true, true}, {{3, 3}}, {{3, 2, 1}}, 1},
        {"removed lines, text then blank, at the end", {false, true}, {}, {{3, 3, 2}}, 2},
        {"all blank removed lines join the run before", {true, true}, {}, {{2, 2, 2}}, 4},
    };
    for (const OldCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LineSet added(c.added);
        OldBlankTail old(added, c.removed);
        for (const bool blank : c.newLines) old.line(blank);
        EXPECT_EQ(old.finish(), c.before);
    }
}

}  // namespace
