// The --exclude patterns, each a line of a .gitignore file as git reads
// it: trailing blanks dropped unless "\" escapes them; "!" in front takes
// a path back in; a "/" at the end matches directories only; a pattern
// with a "/" before that end is matched against the whole path, one
// without against the last part of it, at any depth. The last pattern that
// matches decides. Their globs: wildmatch.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "linter/rules/wildmatch.h"

class Excludes {
public:
    explicit Excludes(const std::vector<std::string>& patterns);

    bool empty() const { return patterns_.empty(); }
    // `path`: a walk's entry, from the top of the walk, no "/" at either
    // end. Only the entry itself is matched: the walk enters no excluded
    // directory, so that a "!" cannot take back what lies in one.
    bool excludes(std::string_view path, bool directory) const;
    // The name or any directory it lies in, for names that come from no
    // walk (a list of names), matched from the current directory: "./" in
    // front is dropped, a "/" at the end makes it a directory.
    bool excludesAnyPart(std::string_view path) const;

private:
    struct Pattern {
        // A whole path's pattern: the bytes the path starts with, up to the
        // first wildcard, and the glob for the rest. git matches the rest
        // on its own, so that a "**" right after the start, as in "ab**/c",
        // stands at the pattern's start.
        std::string start;
        Wildmatch glob;
        bool negated = false;
        bool directoriesOnly = false;
        bool wholePath = false;
    };
    std::vector<Pattern> patterns_;
};
