// Where the original of a file to mend lies, as the check opened it: below
// the walk's top (the thread's open rules) when the walk found it, else by
// the name given; the same on every platform.
#pragma once

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "linter/fix/replace_file.h"
#include "linter/system_calls.h"
#include "platform/posix/open_below.h"

// Whether the walk's top, named as `shown` ("docs/", "./"), is a symbolic
// link (on Windows, a reparse point). Asked only to leave it alone: every
// write goes below the top's own descriptor whatever the name leads to now.
inline bool topIsLink(std::string shown)
{
    while (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    struct stat status = {};
    return !shown.empty() && ::lstat(shown.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// A walked name that no longer leads where the walk went: a part of it was
// swapped for a link, or went.
inline bool treeChanged(int error)
{
    return error == ELOOP || error == ENOTDIR || error == EXDEV || error == ENOENT;
}

// The directory to open the original in, from `top` (AT_FDCWD: by the
// name), and its name there; `separators` end a directory's name. What
// keeps it from being mended, where something does.
struct OriginalPlace {
    int top = AT_FDCWD;
    bool walked = false;
    std::string directory;
};

inline std::optional<ReplaceOutcome> placeOriginal(const std::string& name, const NameFrom& from,
                                                   std::string_view separators, OriginalPlace* place,
                                                   std::string* base)
{
    const std::size_t walkedFrom = from.walkedFrom;
    place->walked = walkedFrom != std::string::npos;
    std::string_view relative = name;
    if (place->walked) {
        const ThreadOpenRules* rules = threadOpenRules();
        if (rules == nullptr || rules->walkTop < 0) return failure(rules != nullptr ? rules->walkTopFailure : EBADF);
        if (topIsLink(name.substr(0, walkedFrom))) return ReplaceOutcome{ReplaceOutcome::symbolicLink};
        place->top = rules->walkTop;
        relative.remove_prefix(walkedFrom);
    }
    const std::size_t slash = relative.find_last_of(separators);
    place->directory = slash == std::string_view::npos ? "." : std::string(relative.substr(0, slash + 1));
    *base = relative.substr(slash == std::string_view::npos ? 0 : slash + 1);
    if (base->empty()) return ReplaceOutcome{ReplaceOutcome::notRegular};
    return std::nullopt;
}
