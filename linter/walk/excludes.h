// The --exclude patterns: gitignore's syntax, relative to the current
// directory. A pattern without a slash but at its end matches a name at
// any depth; one with a slash matches the path from the current
// directory; a final slash matches directories only; "!" takes a path
// back in; the last pattern that matches decides.
#pragma once

#include <string>
#include <vector>

class Excludes {
public:
    explicit Excludes(const std::vector<std::string>& patterns);

    bool empty() const { return patterns_.empty(); }
    // `path`: from the current directory, as the walk names it ("./" in
    // front is dropped); a directory's ends in "/". Only the entry itself
    // is matched: the walk does not enter an excluded directory.
    bool excludes(const std::string& path) const;
    // The entry or any directory it lies in, for names that come from no
    // walk (a list of names).
    bool excludesAnyPart(const std::string& path) const;

private:
    struct Pattern {
        std::string glob;
        bool negated = false;
        bool directoriesOnly = false;
        bool anchored = false;  // matched against the whole path
    };
    std::vector<Pattern> patterns_;
};
