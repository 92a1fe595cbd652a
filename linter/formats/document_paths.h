// Files as the formats that name them from the top of the tree name them
// (SARIF, GitLab's Code Quality): the top is the directory the run started
// in, and a name is its path from there; a file outside it, its absolute
// path. Both found from the names' text alone, as given: no link is
// followed.
#pragma once

#include <string>
#include <string_view>

#include "linter/formats/append_buffer.h"

struct PlacedName {
    std::string path;  // without "." and ".." segments, or empty slashes
    bool below = true;  // relative to the top; else absolute
};

// `top`: an absolute path.
PlacedName placedName(std::string_view name, std::string_view top);

// The directory the run started in; "/" when it cannot be told.
std::string currentDirectory();

// A path percent-encoded as a URI's path: every byte but the unreserved
// ones (letters, digits, - . _ ~) and '/' as %XX.
void appendUriPath(AppendBuffer& to, std::string_view path);
// A directory as a file: URI, ending in '/'.
std::string directoryUri(std::string_view directory);
