/*
 * Turns each pattern line into flags, a literal start and a compiled glob, once, in the
 * constructor. excludes() then tests a single entry against that list, and excludesAnyPart() puts
 * the same question for each parent directory, outermost first, before the path itself.
 */
#include "linter/rules/excludes.h"

namespace {

// git drops a line's trailing SPACEs, but for one that "\" escapes.
std::string_view withoutTrailingSpaces(std::string_view line)
{
    std::size_t keep = 0;
    for (std::size_t at = 0; at < line.size(); ++at) {
        if (line[at] == ' ') continue;
        // A "\" at the very end keeps the line as it is.
        if (line[at] == '\\' && ++at == line.size()) return line;
        // After a "\" this counts the escaped byte too: "a\" and two spaces keeps the first space
        // and drops the second.
        keep = at + 1;
    }
    return line.substr(0, keep);
}

// The bytes a pattern starts with before any of "*?[\".
std::size_t literalStart(std::string_view glob)
{
    const std::size_t special = glob.find_first_of("*?[\\");
    return special == std::string_view::npos ? glob.size() : special;
}

}  // namespace

Excludes::Excludes(const std::vector<std::string>& patterns)
{
    for (const std::string& line : patterns) {
        std::string_view glob = withoutTrailingSpaces(line);
        const bool negated = !glob.empty() && glob[0] == '!';
        if (negated) glob.remove_prefix(1);
        const bool directoriesOnly = !glob.empty() && glob.back() == '/';
        if (directoriesOnly) glob.remove_suffix(1);
        // Looked for only once the final "/" is gone, so "build/" still matches by name at any
        // depth, while "/build" is tied to the top.
        const bool wholePath = glob.find('/') != std::string_view::npos;
        std::string_view start;
        if (wholePath) {
            if (glob[0] == '/') glob.remove_prefix(1);
            start = glob.substr(0, literalStart(glob));
            glob.remove_prefix(start.size());
        }
        patterns_.push_back(Pattern{std::string(start), Wildmatch(glob), negated, directoriesOnly, wholePath});
    }
}

bool Excludes::excludes(std::string_view path, bool directory) const
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Backwards, so that the first match met is the last one listed.
    for (auto pattern = patterns_.rbegin(); pattern != patterns_.rend(); ++pattern) {
        if (pattern->directoriesOnly && !directory) continue;
        // The start is compared first: substr() would throw on a path shorter than it.
        const bool matched = pattern->wholePath ? path.starts_with(pattern->start) &&
                                                      pattern->glob.matches(path.substr(pattern->start.size()))
                                                : pattern->glob.matches(name);
        if (matched) return !pattern->negated;
    }
    return false;
}

bool Excludes::excludesAnyPart(std::string_view path) const
{
    while (path.size() > 2 && path.starts_with("./")) path.remove_prefix(2);
    const bool directory = path.size() > 1 && path.back() == '/';
    if (directory) path.remove_suffix(1);
    // For "a/b/c" this asks about "a", then "a/b"; an excluded parent settles it before a "!" for
    // the name is tried. A leading "/" would give an empty part, so it is skipped.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
        if (slash != 0 && excludes(path.substr(0, slash), true)) return true;
    return excludes(path, directory);
}
