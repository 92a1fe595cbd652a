#include "platform/wildcard.h"

bool wildcardMatch(const char* pattern, const char* name)
{
    if (name[0] == '.' && pattern[0] != '.') return false;
    // Greedy matching with one backtrack point: the last "*" seen. Linear in
    // practice, and never recursive, whatever the pattern.
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}
