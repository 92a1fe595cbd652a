// The names of the new files that --fix puts beside their originals for
// the moment before each is renamed over its original (and for as long as
// it is written, where the file system has no unnamed files):
// ".~rvc" and six letters or digits drawn at random. Short, so that it fits
// beside a name of any length; hidden; and known to every walk, which
// passes over any run's, so that two runs side by side never check each
// other's new files.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view replacementPrefix = ".~rvc";
inline constexpr std::size_t replacementDrawn = 6;

// Whether a directory entry has the form of a new file of --fix, this
// run's or another's.
inline bool isReplacementName(std::string_view entryName)
{
    if (entryName.size() != replacementPrefix.size() + replacementDrawn || !entryName.starts_with(replacementPrefix))
        return false;
    for (const char c : entryName.substr(replacementPrefix.size())) {
        const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letterOrDigit) return false;
    }
    return true;
}

// A name of that form, drawn anew at each call.
std::string drawReplacementName();
