// The --exclude patterns as lines of a .gitignore file: which entries of a
// walk they leave out, and which names of a list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linter/rules/excludes.h"

namespace {

struct ExcludeCase {
    std::vector<std::string> patterns;
    const char* path;  // from the top of the walk
    bool directory;
    bool excluded;
};

template <std::size_t n>
void expectCases(const ExcludeCase (&cases)[n])
{
    for (const ExcludeCase& c : cases) {
        std::string patterns;
        for (const std::string& pattern : c.patterns) patterns += "\"" + pattern + "\" ";
        EXPECT_EQ(Excludes(c.patterns).excludes(c.path, c.directory), c.excluded)
            << patterns << "~ \"" << c.path << (c.directory ? "/" : "") << "\"";
    }
}

// Show where a pattern is matched: against the last part of the path when
// it has no "/" but at its end, against the whole path from the top of the
// walk when it has one before that ("/" in front or in the middle); "**"
// at any depth; a "/" at the end for directories alone.
TEST(Excludes, WhereAPatternMatches)
{
    const ExcludeCase cases[] = {
        {{"*.js"}, "a.js", false, true},
        {{"*.js"}, "src/lib/a.js", false, true},
        {{"*.js"}, "src/a.jsx", false, false},
        {{"gen"}, "src/gen", true, true},
        {{"gen"}, "src/gen", false, true},
        {{"/gen.c"}, "gen.c", false, true},
        {{"/gen.c"}, "sub/gen.c", false, false},
        {{"sub/gen.c"}, "sub/gen.c", false, true},
        {{"sub/gen.c"}, "x/sub/gen.c", false, false},
        {{"s*/gen.c"}, "src/gen.c", false, true},
        {{"s*/gen.c"}, "src/x/gen.c", false, false},
        {{"a/**/b"}, "a/b", false, true},
        {{"a/**/b"}, "a/b", true, true},
        {{"a/**/b"}, "a/x/y/b", false, true},
        {{"a/**/b"}, "a/xb", false, false},
        {{"**/a/b"}, "a/b", false, true},
        {{"**/a/b"}, "x/y/a/b", false, true},
        {{"**/a/b"}, "xa/b", false, false},
        {{"**/gen"}, "src/gen", true, true},
        {{"x/**/a*b"}, "x/y/a-b", false, true},
        {{"x/**/a*b"}, "x/a/b", false, false},
        {{"a/**"}, "a/x/y", false, true},
        {{"a/**"}, "a", true, false},
        {{"**"}, "any/thing", false, true},
        // git matches what follows the bytes a pattern starts with on its
        // own: the "**" of "ab**/c" stands at a start, crossing directories.
        {{"ab**/c"}, "ab/x/c", false, true},
        {{"ab**/c"}, "abz/c", false, true},
        {{"foo**"}, "foobar", false, true},
        {{"out/"}, "out", true, true},
        {{"out/"}, "out", false, false},
        {{"out/"}, "src/out", true, true},
        {{"out/*"}, "out/a.txt", false, true},
        {{"out/*"}, "out/sub", true, true},
        {{"out/*"}, "out", true, false},
        {{"/out/"}, "src/out", true, false},
        {{"[a-c].txt"}, "b.txt", false, true},
        {{"[!a-c].txt"}, "b.txt", false, false},
        {{"[^a-c].txt"}, "d.txt", false, true},
        {{"[[:digit:]]*"}, "7up", false, true},
        {{"a[/]b"}, "a/b", false, false},
        {{"a?b"}, "a/b", false, false},
        {{"[unclosed"}, "[unclosed", false, false},
    };
    expectCases(cases);
}

// Show a line's own syntax: "!" in front takes a path back in and the
// last pattern that matches decides; "\" escapes "!", "#", "*" and a
// trailing blank, which git drops otherwise; nothing makes a comment of a
// command line's pattern.
TEST(Excludes, NegationsEscapesAndBlanks)
{
    const ExcludeCase cases[] = {
        {{"*.c", "!keep.c"}, "keep.c", false, false},
        {{"*.c", "!keep.c"}, "a.c", false, true},
        {{"!keep.c", "*.c"}, "keep.c", false, true},
        {{"!keep.c"}, "keep.c", false, false},
        {{"out/*", "!out/keep"}, "out/keep", false, false},
        {{"\\!a"}, "!a", false, true},
        {{"!a"}, "!a", false, false},
        {{"#a"}, "#a", false, true},
        {{"\\#a"}, "#a", false, true},
        {{"a\\*"}, "a*", false, true},
        {{"a\\*"}, "ab", false, false},
        {{"a  "}, "a", false, true},
        {{"a  "}, "a  ", false, false},
        {{"a\\ "}, "a ", false, true},
        {{"a\\  "}, "a ", false, true},
        {{"a \\"}, "a \\", false, false},
        {{"out/ "}, "out", false, false},
        {{"out/ "}, "out", true, true},
        {{" "}, " ", false, false},
        {{""}, "a", false, false},
        {{"!"}, "a", false, false},
        {{"/"}, "a", true, false},
    };
    expectCases(cases);
}

// Show that a name from a list is left out when it or any directory it
// lies in is matched, as a walk would never have entered that directory;
// "./" in front makes no difference, a "/" at the end makes a directory.
TEST(Excludes, ANameFromAListByItselfAndItsDirectories)
{
    const struct {
        std::vector<std::string> patterns;
        const char* name;
        bool excluded;
    } cases[] = {
        {{"gen/"}, "src/gen/a.c", true},
        {{"gen/"}, "src/gen", false},
        {{"gen/"}, "src/gen/", true},
        {{"/src/"}, "./src/a.c", true},
        {{"/src/"}, "././src/a.c", true},
        {{"gen/", "!gen/a.c"}, "gen/a.c", true},
        {{"*.c", "!gen/a.c"}, "gen/a.c", false},
        {{"*.js"}, "/abs/a.js", true},
        {{"a/**/b"}, "a/b/c.txt", true},
        {{"*.js"}, "src/a.c", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Excludes(c.patterns).excludesAnyPart(c.name), c.excluded) << c.name;
}

}  // namespace
