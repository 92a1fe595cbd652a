// The names of the new files that --fix writes beside their originals:
// ".NAME" + ".randveeg-check-PID-" + a number. Hidden, telling whose they
// are should a kill leave one behind, and known to the walk, which passes
// this run's over.
#pragma once

#include <string>
#include <string_view>
#include <unistd.h>

// What follows ".NAME" in this run's new files, before the number.
inline std::string ownReplacementMark()
{
    return ".randveeg-check-" + std::to_string(getpid()) + "-";
}

// Whether a directory entry is a new file of this run's, not yet renamed
// over its original.
inline bool isOwnReplacement(std::string_view entryName)
{
    if (entryName.empty() || entryName[0] != '.') return false;
    const std::string mark = ownReplacementMark();
    const std::size_t at = entryName.rfind(mark);
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view number = entryName.substr(at + mark.size());
    return !number.empty() && number.find_first_not_of("0123456789") == std::string_view::npos;
}
