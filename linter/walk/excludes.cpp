/*
 * Turns each exclude pattern into a glob with flags once, at construction, then tests paths
 * against the stored list with fnmatch. The order given is kept, since a later match overrides an
 * earlier one.
 */
#include "linter/walk/excludes.h"

#include <fnmatch.h>

namespace {

std::string withoutDotSlash(std::string path)
{
    while (path.size() > 2 && path.compare(0, 2, "./") == 0) path.erase(0, 2);
    return path;
}

}  // namespace

Excludes::Excludes(const std::vector<std::string>& patterns)
{
    for (std::string glob : patterns) {
        Pattern pattern;
        if (!glob.empty() && glob[0] == '!') {
            pattern.negated = true;
            glob.erase(0, 1);
        }
        if (!glob.empty() && glob.back() == '/') {
            pattern.directoriesOnly = true;
            glob.pop_back();
        }
        // Decided after the final slash is gone and before a leading one is: "build/" stays a bare
        // name, while "/build" is tied to the top.
        pattern.anchored = glob.find('/') != std::string::npos;
        if (glob.compare(0, 1, "/") == 0) glob.erase(0, 1);
        if (glob.compare(0, 3, "**/") == 0) {
            // "**/x" is "x" at any depth.
            glob.erase(0, 3);
            pattern.anchored = glob.find('/') != std::string::npos;
        }
        // "/" or "!" alone leaves nothing to match and is dropped.
        if (glob.empty()) continue;
        pattern.glob = glob;
        patterns_.push_back(pattern);
    }
}

bool Excludes::excludes(const std::string& given) const
{
    std::string path = withoutDotSlash(given);
    const bool directory = !path.empty() && path.back() == '/';
    if (directory) path.pop_back();
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    bool excluded = false;
    for (const Pattern& pattern : patterns_) {
        if (pattern.directoriesOnly && !directory) continue;
        // "**" crosses directories: matched with a "*" that does too.
        const bool deep = pattern.glob.find("**") != std::string::npos;
        const int flags = deep ? 0 : FNM_PATHNAME;
        const bool matched = pattern.anchored ? fnmatch(pattern.glob.c_str(), path.c_str(), flags) == 0
                                              : fnmatch(pattern.glob.c_str(), name.c_str(), 0) == 0;
        if (matched) excluded = !pattern.negated;
    }
    return excluded;
}

bool Excludes::excludesAnyPart(const std::string& given) const
{
    const std::string path = withoutDotSlash(given);
    // For "a/b/c" this asks "a/", then "a/b/", keeping the slash so that directory-only patterns
    // apply. An excluded parent settles it, whatever "!" says of the entry itself.
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        if (slash != 0 && excludes(path.substr(0, slash + 1))) return true;
    return excludes(path);
}
