// randveeg-check's line lister run on a whole file fed in blocks of a given
// size, its findings described as the reference describes its own
// (tests/reference_lines.h): shared by the unit tests and the fuzzer.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linter/file/line_lister.h"
#include "linter/rules/path_rules.h"
#include "tests/reference_lines.h"

namespace linter_lines {

inline reference::EndKind endKind(LineEnd kind)
{
    return static_cast<reference::EndKind>(static_cast<int>(kind));
}

inline std::optional<reference::EndKind> endKind(std::optional<LineEnd> kind)
{
    if (!kind) return std::nullopt;
    return endKind(*kind);
}

inline std::string described(const Finding& f)
{
    if (f.kind != FindingKind::trailingBlanks) return reference::endFinding(f.line, endKind(f.found), endKind(f.expected));
    std::string text = reference::blanksFinding(f.line, f.blanks, std::string(f.text));
    if (f.textCut) text += " cut";
    return text;
}

// The lister's findings of the whole file, each block fed from a buffer of
// its own with the slack that the vector pass over quiet lines may reach,
// zero as the file layer's is.
inline void listInBlocks(const std::string& file, std::size_t feedSize, const ListSettings& settings,
                         const std::function<void(const Finding&)>& take)
{
    LineLister lister(settings, take);
    constexpr std::size_t slack = 64;
    for (std::size_t at = 0; at < file.size(); at += feedSize) {
        const std::size_t length = std::min(feedSize, file.size() - at);
        std::vector<unsigned char> block(slack + length + slack, 0);
        std::copy_n(file.data() + at, length, block.begin() + slack);
        lister.feed(block.data() + slack, length);
    }
    lister.finish();
}

// The kind a rule expects in the file: its own, or unset (any) the kind
// most of its line ends are.
inline LineEnd expectedIn(const std::string& file, std::optional<LineEnd> rule)
{
    const reference::LineEndCounts counts = reference::lineEndCounts(file);
    return rule.value_or(majorityKind(LineEndTally{counts.crlf, counts.lf - counts.crlf, counts.cr - counts.crlf}));
}

inline std::vector<std::string> listed(const std::string& file, std::size_t feedSize, const ListSettings& settings)
{
    std::vector<std::string> found;
    listInBlocks(file, feedSize, settings, [&](const Finding& f) { found.push_back(described(f)); });
    return found;
}

// The lister told the whole file's tally, as the checker's own passes tell
// it: runs of lines that can hold no finding are passed over by the kernels.
inline std::vector<std::string> listedWithTally(const std::string& file, std::size_t feedSize,
                                                std::optional<LineEnd> expected)
{
    const reference::LineEndCounts counts = reference::lineEndCounts(file);
    ListSettings settings{expectedIn(file, expected), LineEndTally{counts.crlf, counts.lf - counts.crlf, counts.cr - counts.crlf}};
    settings.wholeFileTally = true;
    return listed(file, feedSize, settings);
}

// The reference's findings for the lister's rule.
inline std::vector<std::string> referenceListed(const std::string& file, std::optional<LineEnd> expected)
{
    return reference::linterFindings(file, endKind(expected));
}

}  // namespace linter_lines
