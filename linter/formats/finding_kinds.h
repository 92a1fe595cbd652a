// Each kind of finding as the formats that machines read name it: the id
// of its rule, and a short description in English. A kind added to
// FindingKind is added here, in the order of the enumeration, and the
// formats take it from here.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "linter/report.h"

struct FindingKindName {
    FindingKind kind;
    std::string_view id;
    std::string_view description;
};

inline constexpr FindingKindName findingKinds[] = {
    {FindingKind::trailingBlanks, "trailing-blanks", "Blanks (spaces or tabs) at the end of a line."},
    {FindingKind::lineEnds, "line-ends", "A line end of another kind than the one the file must have."},
    {FindingKind::noFinalLineEnd, "no-final-line-end", "The last line of the file has no line end."},
    {FindingKind::blankAtEof, "blank-at-eof", "Blank lines (spaces, tabs or nothing) at the end of the file."},
};

constexpr bool kindsInOrder()
{
    for (std::size_t at = 0; at < std::size(findingKinds); ++at)
        if (static_cast<std::size_t>(findingKinds[at].kind) != at) return false;
    return true;
}
static_assert(kindsInOrder(), "findingKinds lists each kind at its value");

inline std::size_t kindIndex(FindingKind kind)
{
    return static_cast<std::size_t>(kind);
}

inline std::string_view kindId(FindingKind kind)
{
    return findingKinds[kindIndex(kind)].id;
}
