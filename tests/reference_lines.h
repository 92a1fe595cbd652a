// A plain reference for what the program makes of a file's lines, written
// from the rules alone and independent of the code that applies them (only
// the limits come from platform/line_rules.h): shared by
// the unit tests and the fuzz harnesses.
//
// The lines a text-mode read of a file yields:
//  - CR LF is one LF; a lone CR, a lone LF and every other byte (NUL
//    included) stand for themselves;
//  - a 0x1A that is the file's last byte is dropped, any other 0x1A stays;
//  - a line is the characters up to and including an LF, or limit - 1
//    characters, or what is left at the end of the data; never empty.
// Each line also says how much of the file a reader must have seen to know
// it: a CR or a 0x1A is only known once the byte after it (or the end) is.
//
// What the scan reports of those lines (reportedLines), and which line the
// census must see as the first loud one (firstLoudLine), follow from them.
// The census's counts and verdicts on the raw bytes (lineEndCounts,
// passesCensus) are here too.
//
// randveeg-check's own passes count lines as a linter does (linterFindings,
// at the end): the same blanks, other line ends, and a NUL as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/line_rules.h"

namespace reference {

struct Line {
    std::string text;
    std::size_t bytesNeeded; // raw bytes that must have been read to know the line
    bool needsEnd;           // ... or the end of the data itself
};

inline std::vector<Line> textLines(const unsigned char* raw, std::size_t size, std::size_t limit)
{
    struct Char {
        char c;
        std::size_t bytesNeeded;
        bool needsEnd;
    };
    std::vector<Char> chars;
    chars.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        const bool last = i + 1 == size;
        const unsigned char b = raw[i];
        if (b == '\r' && !last && raw[i + 1] == '\n') {
            chars.push_back({'\n', i + 2, false});
            ++i;
        } else if (b == '\r' || b == 0x1A) {
            if (last && b == 0x1A) break;
            chars.push_back({static_cast<char>(b), i + 2, last});
        } else {
            chars.push_back({static_cast<char>(b), i + 1, false});
        }
    }

    std::vector<Line> lines;
    const std::size_t maxChars = limit - 1;
    Line current{std::string(), 0, false};
    for (const Char& ch : chars) {
        current.text.push_back(ch.c);
        current.bytesNeeded = ch.bytesNeeded;
        current.needsEnd = ch.needsEnd;
        if (ch.c == '\n' || current.text.size() == maxChars) {
            lines.push_back(current);
            current = Line{std::string(), 0, false};
        }
    }
    if (!current.text.empty()) {
        current.needsEnd = true; // only the end of the data ends this one
        lines.push_back(current);
    }
    return lines;
}

// The texts alone.
inline std::vector<std::string> lineTexts(const std::string& bytes, std::size_t limit)
{
    std::vector<std::string> texts;
    for (Line& line : textLines(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), limit))
        texts.push_back(std::move(line.text));
    return texts;
}

// The scan reads lines of at most one piece (its limit, the terminating
// zero included, is one more).
constexpr std::size_t scanLimit = linePieceLimit + 1;

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The text the scan judges of a line it read: up to its first NUL, and
// without the LF that ends it.
inline std::string scannedText(const std::string& line)
{
    std::string text = line.substr(0, line.find('\0'));
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// How many SPACE and TAB end the text.
inline std::size_t trailingBlanks(const std::string& text)
{
    std::size_t kept = text.size();
    while (kept > 0 && isBlank(text[kept - 1])) --kept;
    return text.size() - kept;
}

// A line the scan reports: its number (each piece of a long line counts as
// a line), its whole scanned text and the blanks that end it.
struct Reported {
    unsigned long number;
    std::string text;
    unsigned long blanks;
};

// Every line the scan of the whole file reports, in order.
inline std::vector<Reported> reportedLines(const std::string& bytes)
{
    std::vector<Reported> reported;
    unsigned long number = 0;
    for (const std::string& line : lineTexts(bytes, scanLimit)) {
        ++number;
        const std::string text = scannedText(line);
        const std::size_t blanks = trailingBlanks(text);
        if (blanks != 0) reported.push_back({number, text, static_cast<unsigned long>(blanks)});
    }
    return reported;
}

// The first loud line of the raw bytes: a line the scan has to read. A
// quiet line ends in an LF, holds no NUL, has at most 16,384 bytes before
// its LF, and neither the byte before its LF nor, when that is a CR, the
// byte before the CR is a SPACE or a TAB. A last line without LF is loud.
struct LoudLine {
    bool found;
    std::uint64_t start;        // its offset in the file, when found
    std::uint64_t linesBefore;  // the lines before it, when found
    bool operator==(const LoudLine&) const = default;
};

constexpr LoudLine allQuiet = {false, 0, 0};

// How a test's failure message shows one.
inline void PrintTo(const LoudLine& loud, std::ostream* out)
{
    if (!loud.found) {
        *out << "{all quiet}";
        return;
    }
    *out << "{loud line at " << loud.start << ", " << loud.linesBefore << " lines before}";
}

inline LoudLine firstLoudLine(const std::string& bytes)
{
    std::uint64_t linesBefore = 0;
    for (std::size_t start = 0; start < bytes.size(); ++linesBefore) {
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) return {true, start, linesBefore};
        const std::string beforeLf = bytes.substr(start, lf - start);
        const std::size_t n = beforeLf.size();
        const bool loud = beforeLf.find('\0') != std::string::npos || n > linePieceLimit ||
                          (n >= 1 && isBlank(beforeLf[n - 1])) ||
                          (n >= 2 && beforeLf[n - 1] == '\r' && isBlank(beforeLf[n - 2]));
        if (loud) return {true, start, linesBefore};
        start = lf + 1;
    }
    return allQuiet;
}

// The census's counts: every CR, every LF, and every LF right after a CR.
struct LineEndCounts {
    std::uint64_t cr;
    std::uint64_t lf;
    std::uint64_t crlf;
};

inline LineEndCounts lineEndCounts(const std::string& bytes)
{
    LineEndCounts counts = {0, 0, 0};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') ++counts.cr;
        if (bytes[i] != '\n') continue;
        ++counts.lf;
        if (i > 0 && bytes[i - 1] == '\r') ++counts.crlf;
    }
    return counts;
}

// Every line end a CR LF: the three counts agree.
inline bool consistent(const LineEndCounts& counts)
{
    return counts.cr == counts.lf && counts.lf == counts.crlf;
}

// Line ends are too rare when the bytes besides the pairs are more than 200
// and more than 200 per pair.
inline bool tooRare(std::uint64_t size, std::uint64_t crlf)
{
    const std::uint64_t net = size - 2 * crlf;
    return net > 200 && net > 200 * crlf;
}

// The census's two verdicts, both passed.
inline bool passesCensus(const std::string& bytes)
{
    const LineEndCounts counts = lineEndCounts(bytes);
    return consistent(counts) && !tooRare(bytes.size(), counts.crlf);
}

// randveeg-check's line model: only LF ends a line, and a CR directly
// before it belongs to the line end; a lone CR is text and a line end of
// its own kind, as for grep -n, vim and less; a 0x1A that is the last byte
// is dropped. Its line-end kinds, in the order of the program's LineEnd.
enum class EndKind { crlf, lf, cr };

// A finding as text, so that a whole run compares in one string.
inline std::string endFinding(std::uint64_t line, EndKind found, EndKind expected)
{
    return std::to_string(line) + ":end " + std::to_string(static_cast<int>(found)) + " not " +
           std::to_string(static_cast<int>(expected));
}

inline std::string blanksFinding(std::uint64_t line, std::size_t blanks, const std::string& text)
{
    return std::to_string(line) + ":blanks " + std::to_string(blanks) + " [" + text + "]";
}

// What a linter finds in the whole file at once, split at LF by plain
// string means: each line whose text ends in blanks, at its real number,
// and the first line end that is not of the expected kind (unset: the kind
// of the first one).
// Unset `expected`: the kind most line ends have, CR LF on a tie, then LF.
inline std::vector<std::string> linterFindings(std::string file, std::optional<EndKind> expected)
{
    if (!file.empty() && file.back() == '\x1A') file.pop_back();
    if (!expected) {
        std::size_t pairs = 0, lfs = 0, crs = 0;
        for (std::size_t at = 0; at < file.size(); ++at) {
            if (file[at] == '\r' && at + 1 < file.size() && file[at + 1] == '\n') ++pairs, ++at;
            else if (file[at] == '\r') ++crs;
            else if (file[at] == '\n') ++lfs;
        }
        expected = pairs >= lfs && pairs >= crs ? EndKind::crlf : lfs >= crs ? EndKind::lf : EndKind::cr;
    }
    std::vector<std::string> found;
    bool wrongSeen = false;
    auto lineEnd = [&](std::uint64_t line, EndKind kind) {
        if (kind == *expected || wrongSeen) return;
        wrongSeen = true;
        found.push_back(endFinding(line, kind, *expected));
    };
    std::uint64_t line = 1;
    std::size_t start = 0;
    if (*expected == EndKind::cr) {
        // A file of CR line ends: each line end (CR LF, LF, a lone CR) ends
        // a line, numbered at each.
        while (start < file.size()) {
            const std::size_t endAt = file.find_first_of("\r\n", start);
            const bool ended = endAt != std::string::npos;
            const std::string text = file.substr(start, (ended ? endAt : file.size()) - start);
            if (const std::size_t blanks = trailingBlanks(text); blanks != 0)
                found.push_back(blanksFinding(line, blanks, text));
            if (!ended) break;
            const bool pair = file[endAt] == '\r' && endAt + 1 < file.size() && file[endAt + 1] == '\n';
            lineEnd(line, pair ? EndKind::crlf : file[endAt] == '\r' ? EndKind::cr : EndKind::lf);
            ++line;
            start = endAt + (pair ? 2 : 1);
        }
        return found;
    }
    while (start < file.size()) {
        const std::size_t lfAt = file.find('\n', start);
        const bool ended = lfAt != std::string::npos;
        std::string piece = file.substr(start, (ended ? lfAt : file.size()) - start);
        const bool pair = ended && !piece.empty() && piece.back() == '\r';
        if (pair) piece.pop_back();
        for (const char c : piece)
            if (c == '\r') lineEnd(line, EndKind::cr);
        // A NUL is text to the linter: it lists only files that are text.
        if (const std::size_t blanks = trailingBlanks(piece); blanks != 0)
            found.push_back(blanksFinding(line, blanks, piece));
        if (ended) lineEnd(line, pair ? EndKind::crlf : EndKind::lf);
        ++line;
        start = ended ? lfAt + 1 : file.size();
    }
    return found;
}

} // namespace reference
