// Where the directory part of a name ends: the pattern's search looks in
// that directory, and the resolved name keeps it as typed in front of the
// match. Linux separates directories with "/" alone, and a backslash is a
// byte of a name; Windows takes "\" and "/" alike.
#pragma once

#include <cstring>

// The name's last directory separator, or nullptr when it has none.
inline const char* lastDirectorySeparator(const char* name)
{
#ifdef _WIN32
    const char* slash = std::strrchr(name, '/');
    const char* backslash = std::strrchr(name, '\\');
    return slash == nullptr || (backslash != nullptr && backslash > slash) ? backslash : slash;
#else
    return std::strrchr(name, '/');
#endif
}
