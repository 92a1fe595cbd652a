#include <gtest/gtest.h>

#include <string>

#include "linter/rules/editorconfig_glob.h"

namespace {

struct GlobCase {
    const char* glob;  // a section name
    const char* path;  // below the .editorconfig's directory
    bool matches;
};

// Show EditorConfig's glob rules, one row each: depth, "*" and "**", "?"
// and sets on whole UTF-8 characters, braces (choices, ranges, literal
// where they are neither or not paired), escapes, case; where the format
// leaves it open, as EditorConfig's reference core answers.
TEST(EditorConfigGlobTest, MatchesByEditorConfigsRules)
{
    const GlobCase cases[] = {
        // Without "/" at any depth; with "/" from the directory.
        {"*.c", "a.c", true},
        {"*.c", "src/deep/a.c", true},
        {"*.c", "a.h", false},
        {"*.C", "a.c", false},
        {"a.c", "xa.c", false},
        {"a.c", "x/a.c", true},
        {"sub/*.c", "sub/a.c", true},
        {"sub/*.c", "x/sub/a.c", false},
        {"/sub/a.c", "sub/a.c", true},
        {"/a.c", "x/a.c", false},
        // "*" stops at "/", "**" does not; "**/" begins any number of directories.
        {"*", ".hidden", true},
        {"a*e.c", "a/e.c", false},
        {"a*e.c", "abcde.c", true},
        {"a**z", "a/b/z", true},
        {"d/**/z", "d/z", true},
        {"d/**/z", "d/m/n/z", true},
        {"d/**/z", "d/mz", false},
        {"d/**z", "d/mz", true},
        {"**/z", "z", true},
        {"**/z", "a/b/z", true},
        {"d/*", "d/e/f", false},
        // "?" and sets: one character, never "/".
        {"?.c", "a.c", true},
        {"?.c", "ab.c", false},
        {"a?c", "a/c", false},
        {"?", "\xC3\xA9", true},
        {"[ab].c", "b.c", true},
        {"[!ab].c", "b.c", false},
        {"[!ab].c", "c.c", true},
        {"[a-cx]y", "by", true},
        {"[a-cx]y", "xy", true},
        {"[a-cx]y", "dy", false},
        {"[-a]", "-", true},
        {"[\\]a]", "]", true},
        {"[\xC3\xA9]", "\xC3\xA9", true},
        {"x[!a]y", "x/y", true},
        {"x[ab]y", "x/y", false},
        {"a[/]b", "a[/]b", true},
        {"a[/]b", "a/b", false},
        {"[ab", "[ab", true},
        // Braces: choices, nested and holding globs, or a range of integers.
        {"*.{c,h}", "src/x.h", true},
        {"*.{c,h}", "x.cc", false},
        {"{a,{b,c}d}", "cd", true},
        {"{a,{b,c}d}", "c", false},
        {"a{,b}", "a", true},
        {"a{*c,b}e", "axyce", true},
        {"a{*c,b}e", "a/ce", false},
        {"{a\\,b,c}", "a,b", true},
        {"{a\\,b,c}", "a", false},
        {"{1..10}", "10", true},
        {"{1..10}", "11", false},
        {"{1..10}", "01", false},
        {"{1..10}", "0", false},
        {"{-5..5}", "-3", true},
        {"{5..1}", "3", true},
        {"f{0..9}.txt", "f7.txt", true},
        {"f{0..9}.txt", "f77.txt", false},
        {"{1..3}*", "10", false},
        {"{1..3}0", "10", true},
        {"n{1..3}", "n+2", true},
        // Braces that are neither stay literal.
        {"{x}", "{x}", true},
        {"{x}", "x", false},
        {"{}", "{}", true},
        {"{a,", "{a,", true},
        {"{a..c}", "b", false},
        {"{a..c}", "{a..c}", true},
        {"{a,b}}", "a}", false},
        {"{a,b}}", "{a,b}}", true},
        {"x}{a,b}{", "x}{a,b}{", true},
        // "\" makes the next character literal.
        {"\\*.c", "*.c", true},
        {"\\*.c", "a.c", false},
        {"\\\\", "\\", true},
        {"a\\", "a\\", true},
    };
    for (const GlobCase& c : cases) {
        SCOPED_TRACE(std::string(c.glob) + " ~ " + c.path);
        EXPECT_EQ(EditorConfigGlob(c.glob).matches(c.path), c.matches);
    }
}

// Show that a glob of many stars cannot make matching explode.
TEST(EditorConfigGlobTest, ManyStarsStayFast)
{
    std::string glob;
    for (int i = 0; i < 40; ++i) glob += "*a";
    glob += "b";
    EXPECT_FALSE(EditorConfigGlob(glob).matches(std::string(200, 'a')));
    EXPECT_FALSE(EditorConfigGlob("**" + glob).matches(std::string(100, 'a') + "/" + std::string(100, 'a')));
}

}  // namespace
