// A name in a directory, as the walk writes the paths it shows and opens,
// and a path without links.
#pragma once

#include <cstdlib>
#include <string>

// "" + name is the name; "a/" + name and "a" + name are "a/name".
inline std::string joined(const std::string& directory, const std::string& name)
{
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

// The path as an absolute one without links, or "" when it cannot be
// resolved.
inline std::string resolvedPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return {};
    std::string text = resolved;
    std::free(resolved);
    return text;
}
