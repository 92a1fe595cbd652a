// gitignore's globs as git's wildmatch matches them with WM_PATHNAME. The
// rows are git's own examples of each rule (its wildmatch tests and
// gitignore(5)); end to end, exclude_differential_e2e_test.cpp puts random
// patterns to git itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linter/rules/wildmatch.h"

namespace {

struct GlobCase {
    const char* pattern;
    const char* text;
    bool matches;
};

void expectCases(const std::vector<GlobCase>& cases)
{
    for (const GlobCase& c : cases)
        EXPECT_EQ(wildmatch(c.pattern, c.text), c.matches) << "\"" << c.pattern << "\" ~ \"" << c.text << "\"";
}

// Show "*", "?" and the bytes themselves: no wildcard crosses a "/", and
// "\" takes the next byte as itself.
TEST(Wildmatch, StarsQuestionMarksAndEscapes)
{
    expectCases({
        {"foo", "foo", true},
        {"bar", "foo", false},
        {"", "", true},
        {"", "foo", false},
        {"???", "foo", true},
        {"??", "foo", false},
        {"*", "foo", true},
        {"f*", "foo", true},
        {"*f", "foo", false},
        {"*foo*", "foo", true},
        {"*ob*a*r*", "foobar", true},
        {"*ab", "aaaaaaabababab", true},
        {"b*a", "aaabbb", false},
        {"*ba*", "aabcaa", false},
        {"foo\\*", "foo*", true},
        {"foo\\*bar", "foobar", false},
        {"f\\\\oo", "f\\oo", true},
        {"\\a\\b\\c", "abc", true},
        {"\\??\\?b", "?a?b", true},
        {"\\[ab]", "[ab]", true},
        {"*", "foo/bar", false},
        {"foo*bar", "foo/baz/bar", false},
        {"foo?bar", "foo/bar", false},
        {"*/foo", "bar/baz/foo", false},
        {"*X*i", "abcXdefXghi", true},
        {"*X*i", "ab/cXd/efXg/hi", false},
        {"*/*X*/*/*i", "ab/cXd/efXg/hi", true},
        {"*/*/*", "foo/bar", false},
        {"*/*/*", "foo/bba/arr", true},
        {"*/*/*", "foo/bb/aa/rr", false},
        {"XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*", "XXX/adobe/courier/bold/o/normal//12/120/75/75/m/70/iso8859/1", true},
        {"XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*", "XXX/adobe/courier/bold/o/normal//12/120/75/75/X/70/iso8859/1", false},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1", true},
        {"-*-*-*-*-*-*-12-*-*-*-m-*-*-*", "-adobe-courier-bold-o-normal--12-120-75-75-X-70-iso8859-1", false},
        // A lone "\" at the end matches nothing, not even itself.
        {"\\", "", false},
        {"\\", "\\", false},
        {"*/\\", "XXX/\\", false},
        {"*/\\\\", "XXX/\\", true},
        {"\\/", "/", true},
        {"a\\/b", "a/b", true},
    });
}

// Show "**": between slashes or at the pattern's ends it crosses
// directories ("**/" and "/**/" none too, "/**" everything below), and
// elsewhere it is a "*".
TEST(Wildmatch, TwoStars)
{
    expectCases({
        {"foo**bar", "foo/baz/bar", false},
        {"foo**bar", "foobazbar", true},
        {"foo/**/bar", "foo/baz/bar", true},
        {"foo/**/bar", "foo/b/a/z/bar", true},
        {"foo/**/bar", "foo/bar", true},
        {"foo/**/**/bar", "foo/baz/bar", true},
        {"foo/**/**/bar", "foo/bar", true},
        {"foo/***/bar", "foo/bar", true},
        {"**/foo", "foo", true},
        {"**/foo", "XXX/foo", true},
        {"**/foo", "bar/baz/foo", true},
        {"**/foo", "barfoo", false},
        {"**/bar*", "foo/bar/baz", false},
        {"**/bar/*", "deep/foo/bar/baz", true},
        {"**/bar/*", "deep/foo/bar/baz/", false},
        {"**/bar/**", "deep/foo/bar/baz/", true},
        {"**/bar/*", "deep/foo/bar", false},
        {"**/bar/**", "deep/foo/bar/", true},
        {"**/bar**", "foo/bar/baz", false},
        {"*/bar/**", "foo/bar/baz/x", true},
        {"*/bar/**", "deep/foo/bar/baz/x", false},
        {"**/bar/*/*", "deep/foo/bar/baz/x", true},
        {"**/t[o]", "foo/bar/baz/to", true},
        {"**/*a*b*g*n*t", "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txt", true},
        {"**/*a*b*g*n*t", "abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txtz", false},
        {"**/*X*/**/*i", "ab/cXd/efXg/hi", true},
        {"**/**/**", "foo/bb/aa/rr", true},
        {"**", "foo/bar", true},
        {"**", "", true},
        {"a/**", "a/b/c", true},
        {"a/**", "a", false},
        {"x/**/a*b", "x/a/b", false},
        {"x/**/a*b", "x/y/a-b", true},
        {"x/**b", "x/y/b", false},
        {"x/**b", "x/yb", true},
        // "**" before an escaped slash crosses directories but takes one at least.
        {"a/**\\/b", "a/x/b", true},
        {"a/**\\/b", "a/b", false},
    });
}

// Show the classes: ranges, "!" and "^" for the bytes outside, "]" first
// for itself, git's named classes, and never a "/"; one left open, or with
// a name git does not know, matches nothing.
TEST(Wildmatch, Classes)
{
    expectCases({
        {"*[al]?", "ball", true},
        {"[ten]", "ten", false},
        {"**[!te]", "ten", true},
        {"**[!ten]", "ten", false},
        {"t[a-g]n", "ten", true},
        {"t[!a-g]n", "ten", false},
        {"t[!a-g]n", "ton", true},
        {"t[^a-g]n", "ton", true},
        {"a[]]b", "a]b", true},
        {"a[]-]b", "a-b", true},
        {"a[]-]b", "a]b", true},
        {"a[]-]b", "aab", false},
        {"a[]a-]b", "aab", true},
        {"]", "]", true},
        {"a[c-c]st", "acrt", false},
        {"a[c-c]rt", "acrt", true},
        {"[!]-]", "]", false},
        {"[!]-]", "a", true},
        {"[[]ab]", "[ab]", true},
        {"[[:]ab]", "[ab]", true},
        {"[[::]ab]", "[ab]", false},
        {"[[:digit]ab]", "[ab]", true},
        {"[\\[:]ab]", "[ab]", true},
        {"foo[/]bar", "foo/bar", false},
        {"foo[^a-z]bar", "foo/bar", false},
        {"f[^eiu][^eiu][^eiu][^eiu][^eiu]r", "foo/bar", false},
        {"f[^eiu][^eiu][^eiu][^eiu][^eiu]r", "foo-bar", true},
        {"[[:alpha:]][[:digit:]][[:upper:]]", "a1B", true},
        {"[[:digit:][:upper:][:space:]]", "a", false},
        {"[[:digit:][:upper:][:space:]]", "A", true},
        {"[[:digit:][:upper:][:space:]]", " ", true},
        {"[[:digit:][:upper:][:space:]]", ".", false},
        {"[[:digit:][:punct:][:space:]]", ".", true},
        {"[[:xdigit:]]", "D", true},
        {"[[:xdigit:]]", "g", false},
        {"[a-c[:digit:]x-z]", "5", true},
        {"[a-c[:digit:]x-z]", "y", true},
        {"[a-c[:digit:]x-z]", "q", false},
        {"[[:space:]]", "\v", false},
        {"[[:alpha:]]", "\xc3", false},
        {"[[:nonsense:]]", "n", false},
        {"[\\\\-^]", "]", true},
        {"[\\\\-^]", "[", false},
        {"[\\-_]", "-", true},
        {"[\\]]", "]", true},
        {"[\\]]", "\\", false},
        {"[-]", "-", true},
        {"[--A]", "5", true},
        {"[a-e-n]", "j", false},
        {"[a-e-n]", "-", true},
        {"[]-a]", "^", true},
        {"[!]-a]", "^", false},
        {"[a-]b]", "-b]", true},
        {"[\\1-\\3]", "2", true},
        {"[\\1-\\3]", "4", false},
        {"[[-\\]]", "\\", true},
        {"[[-\\]]", "-", false},
        {"ab[", "ab[", false},
        {"[!", "ab", false},
        {"[a-", "-", false},
        {"[\\]", "\\", false},
        {"[[:alpha:]", "a", false},
    });
}

// Show that a pattern of many stars ends, in one part of the path and
// across many: a matcher that went back to every star would not, on these
// sizes, within any test's time. The second pattern ends in no bytes of
// its own, which would reject the path at once.
TEST(Wildmatch, ManyStarsEnd)
{
    EXPECT_FALSE(wildmatch("*a*a*a*a*a*a*a*a*a*b", std::string(100000, 'a')));
    EXPECT_FALSE(wildmatch("*a*a*a*a*a*a*a*a*a*b?", std::string(100000, 'a')));
    EXPECT_TRUE(wildmatch("*a*a*a*a*a*a*a*a*a*b?", std::string(100000, 'a') + "bc"));
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "a/";
    EXPECT_FALSE(wildmatch("**/a/**/a/**/a/**/a/**/a/**/a/**/b", deep + "a"));
    EXPECT_FALSE(wildmatch("**/*a*a*a*a*a*a*b/**", deep + std::string(5000, 'a')));
    EXPECT_TRUE(wildmatch("**/a/**/a/**/a/**/a/**/a/**/a/**/a", deep + "a"));
}

}  // namespace
