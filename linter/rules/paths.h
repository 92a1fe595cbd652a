// Paths as the walk and the rules write them: a name in a directory, a
// directory's parent, a place below the top of a work tree ("" or "a/b/"),
// and a path without links.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linter/system_calls.h"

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

// An absolute directory's parent: "/a/b" → "/a", "/a" → "/", "/" → "/".
inline std::string parentOf(const std::string& absolute)
{
    const std::size_t slash = absolute.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : absolute.substr(0, slash);
}

// A name's directory ("." for none) and its last part.
inline std::pair<std::string, std::string> directoryAndName(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {".", name};
    return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

// A path's last part: "a/b" → "b", "b" → "b".
inline std::string_view lastPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A place's parent: "a/b/" → "a/", "a/" → "", "" → "".
inline std::string parentPlace(const std::string& place)
{
    if (place.size() < 2) return {};
    const std::size_t slash = place.rfind('/', place.size() - 2);
    return slash == std::string::npos ? std::string() : place.substr(0, slash + 1);
}

// An absolute directory's place below a top (absolute, with a final "/"):
// "" or "a/b/"; nullopt-like "" with `inside` false when it lies elsewhere.
inline std::string placeBelow(const std::string& top, const std::string& directory, bool* inside = nullptr)
{
    const std::string path = directory == "/" ? "/" : directory + "/";
    const bool below = path.compare(0, top.size(), top) == 0;
    if (inside != nullptr) *inside = below;
    return below ? path.substr(top.size()) : std::string();
}

// Whether the path's name ends in one of the extensions (in lower case,
// without their dot; "*": any name), as pre-commit's
// --markdown-linebreak-ext takes them: the part after the name's last dot,
// in lower case, dots that begin the name not counted.
inline bool hasExtension(std::string_view path, const std::vector<std::string>& extensions)
{
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    name.remove_prefix(std::min(name.find_first_not_of('.'), name.size()));
    const std::size_t dot = name.find_last_of('.');
    std::string extension(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const std::string& wanted : extensions)
        if (wanted == "*" || (dot != std::string_view::npos && wanted == extension)) return true;
    return false;
}
