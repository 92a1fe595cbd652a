// A name in a directory, as the walk writes the paths it shows and opens.
#pragma once

#include <string>

// "" + name is the name; "a/" + name and "a" + name are "a/name".
inline std::string joined(const std::string& directory, const std::string& name)
{
    if (directory.empty()) return name;
    if (directory.back() == '/') return directory + name;
    return directory + "/" + name;
}
