#include <gtest/gtest.h>

#include "platform/wildcard.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

// Show the matching rules: "*" any run (also empty), "?" one byte, all else
// literal and case-sensitive, and hidden names only for a leading ".".
TEST(WildcardTest, MatchesByTheShellsRules)
{
    const MatchCase cases[] = {
        {"*", "a.txt", true},
        {"*.txt", "a.txt", true},
        {"*.txt", ".txt", false},
        {"*.txt", "a.TXT", false},
        {"a*", "a", true},
        {"?", "a", true},
        {"?", "ab", false},
        {"?", "", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "xxaxxbxxc", false},
        {"*ab", "aab", true},
        {"[ab]*", "[ab]c", true},
        {"[ab]*", "ac", false},
        {"a\\*", "a\\x", true},
        {"*", ".hidden", false},
        {".h*", ".hidden", true},
        {".*", ".hidden", true},
        {"?hidden", ".hidden", false},
        {"**", "", true},
        {"*\x82*", "caf\x82.txt", true},
    };
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.name);
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches);
    }
}

// Show that a pattern of many stars cannot make matching explode.
TEST(WildcardTest, ManyStarsStayFast)
{
    const std::string pattern = std::string(100, '*') + "b";
    const std::string name(200, 'a');
    EXPECT_FALSE(wildcardMatch(pattern.c_str(), name.c_str()));
}

}  // namespace
