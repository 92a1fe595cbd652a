#include <algorithm>
#include <gtest/gtest.h>

#include <string>

#include "tests/expected_output.h"
#include "tests/unit/run_helper.h"

namespace {

struct ResolutionCase {
    const char* what;
    std::string argument;
    std::string expected;
};

// Show how an argument becomes the name of one file, and each message of
// the resolution, with the fake's files "a.txt", "b.txt", "sub/c.txt" and
// the directory "dir.txt".
TEST(ResolutionTest, NamesAndPatterns)
{
    const ResolutionCase cases[] = {
        {"a name as typed", "a.txt", printed(expected::noBlanks("a.txt"))},
        {"a missing name", "x.txt", printed(expected::notFound("x.txt"))},
        {"a pattern with one match", "a*", printed(expected::noBlanks("a.txt"))},
        {"a pattern with one match behind its prefix", "sub/*.txt", printed(expected::noBlanks("sub/c.txt"))},
        {"a directory is never a match", "d*", printed(expected::notFound("d*"))},
        {"a pattern with two matches", "?.txt", printed(expected::severalMatches("?.txt"))},
        {"a pattern without match", "z*", printed(expected::notFound("z*"))},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake::reset();
        fake::addFile("a.txt", "a\r\n");
        fake::addFile("b.txt", "b\r\n");
        fake::addFile("sub/c.txt", "c\r\n");
        fake::addDirectory("dir.txt");
        EXPECT_EQ(runChecker(c.argument), 0);
        EXPECT_EQ(fake::output(), c.expected);
        EXPECT_EQ(fake::calls("DosFindFirst"), c.argument.find_first_of("*?") == std::string::npos ? 0 : 1);
    }
}

// Show that the search is closed on every outcome of its second step, and
// that a failing second step prints its code with the argument.
TEST(ResolutionTest, TheSearchIsClosedOnEveryOutcome)
{
    struct Outcome {
        const char* what;
        bool secondFile;
        APIRET failure;
        std::string expected;
    };
    const Outcome outcomes[] = {
        {"one match", false, 0, printed(expected::noBlanks("a.txt"))},
        {"several matches", true, 0, printed(expected::severalMatches("*"))},
        {"the second step fails", false, 5, printed(expected::notFoundCode("*", 5))},
    };
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.what);
        fake::reset();
        fake::addFile("a.txt", "a\r\n");
        if (o.secondFile) fake::addFile("b.txt", "b\r\n");
        if (o.failure != 0) fake::failCall("DosFindNext", 1, o.failure);
        runChecker("*");
        EXPECT_EQ(fake::output(), o.expected);
        const Events events = resourceEvents();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0], "find");
        EXPECT_EQ(events[1], "find close");
        EXPECT_EQ(fake::calls("DosFindClose"), 1);
        // A refusal is printed while the search is still open, then it closes.
        const auto all = fake::events();
        const auto find = std::find(all.begin(), all.end(), "find");
        ASSERT_NE(find, all.end());
        const bool refused = o.secondFile || o.failure != 0;
        const std::vector<std::string> after(find + 1, find + (refused ? 3 : 2));
        const std::vector<std::string> expected =
            refused ? std::vector<std::string>{"print", "find close"} : std::vector<std::string>{"find close"};
        EXPECT_EQ(after, expected);
    }
}

// Show the length limits: a composed name of 259 characters is examined,
// one of 260 gets the length message with the pattern's name part, and an
// argument that cannot be held at all is refused whole.
TEST(ResolutionTest, LengthLimits)
{
    const std::string directory(250, 'd');
    const std::string name8(8, 'n');  // 250 + "/" + 8 = 259
    fake::reset();
    fake::addFile(directory + "/" + name8, "a\r\n");
    fake::addFile(directory + "/" + name8 + "x", "a\r\n");
    runChecker(directory + "/" + name8.substr(0, 7) + "?");
    EXPECT_EQ(fake::output(), printed(expected::noBlanks(directory + "/" + name8)));

    fake::reset();
    fake::addFile(directory + "/" + name8 + "x", "a\r\n");
    runChecker(directory + "/*x");
    EXPECT_EQ(fake::output(), printed(expected::badLength(260, "*x")));

    const std::string tooLong(260, 'a');
    fake::reset();
    runChecker(tooLong);
    EXPECT_EQ(fake::output(), printed(expected::badLength(260, tooLong)));
    EXPECT_EQ(fake::calls("DosQueryPathInfo"), 0);
}

}  // namespace
