// randveeg-check's line model, run and described for comparison, and an
// independent reference for it: the whole file at once, split at LF by
// plain string means. Shared by the unit tests and the fuzzer.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "linter/file/line_lister.h"

namespace check_lines {

// A finding as text, so that a whole run compares in one string.
inline std::string described(const Finding& f)
{
    std::ostringstream out;
    out << f.line << ':';
    if (f.kind == FindingKind::trailingBlanks) {
        out << "blanks " << f.blanks << " [" << f.text << ']';
        if (f.textCut) out << " cut";
    } else {
        out << "end " << static_cast<int>(f.found) << " not " << static_cast<int>(f.expected);
    }
    return out.str();
}

inline std::vector<std::string> listed(const std::string& file, std::size_t feedSize, const ListSettings& settings)
{
    std::vector<std::string> found;
    const std::function<void(const Finding&)> take = [&](const Finding& f) { found.push_back(described(f)); };
    LineLister lister(settings, take);
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    for (std::size_t at = 0; at < file.size(); at += feedSize)
        lister.feed(bytes + at, std::min(feedSize, file.size() - at));
    lister.finish();
    return found;
}

inline std::string endFinding(std::uint64_t line, int found, int expected)
{
    return std::to_string(line) + ":end " + std::to_string(found) + " not " + std::to_string(expected);
}

// The reference: the whole file at once, split at LF by plain string means.
inline std::vector<std::string> referenceListed(std::string file, std::optional<LineEnd> expected)
{
    if (!file.empty() && file.back() == '\x1A') file.pop_back();
    std::vector<std::string> found;
    bool wrongSeen = false;
    auto lineEnd = [&](std::uint64_t line, LineEnd kind) {
        if (!expected) expected = kind;
        if (kind == *expected || wrongSeen) return;
        wrongSeen = true;
        found.push_back(endFinding(line, static_cast<int>(kind), static_cast<int>(*expected)));
    };
    std::uint64_t line = 1;
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t lfAt = file.find('\n', start);
        const bool ended = lfAt != std::string::npos;
        std::string piece = file.substr(start, (ended ? lfAt : file.size()) - start);
        const bool pair = ended && !piece.empty() && piece.back() == '\r';
        if (pair) piece.pop_back();
        for (const char c : piece)
            if (c == '\r') lineEnd(line, LineEnd::cr);
        const std::string text = piece.substr(0, piece.find('\0'));
        const std::size_t kept = text.find_last_not_of(" \t");
        const std::size_t blanks = text.size() - (kept == std::string::npos ? 0 : kept + 1);
        if (blanks != 0) found.push_back(std::to_string(line) + ":blanks " + std::to_string(blanks) + " [" + text + "]");
        if (ended) lineEnd(line, pair ? LineEnd::crlf : LineEnd::lf);
        ++line;
        start = ended ? lfAt + 1 : file.size();
    }
    return found;
}

}  // namespace check_lines
