// Random files for the census's watch and the one-pass decision: quiet CR
// LF lines with one loud condition placed so that the byte that makes its
// line loud falls at a chosen offset, around the boundaries where the
// counting kernels and the reads change hands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/expected_output.h"
#include "tests/reference_lines.h"

namespace loudfiles {

enum class Loud {
    none,             // every line quiet; the LF of a line of exactly 16,384 bytes before it at the offset
    blankBeforeCrLf,  // a SPACE before CR LF at the offset
    tabBeforeCrLf,    // a TAB before CR LF
    blankBeforeLf,    // a SPACE before a lone LF (a mix: the census refuses the file)
    tabBeforeLf,      // a TAB before a lone LF (the same)
    nul,              // a NUL at the offset; its line goes on and ends in CR LF
    longLine,         // the 16,385th byte before a line's LF at the offset
    unended,          // the file ends in a line without LF, its last byte at the offset
    blankUnended,     // ... that ends in a SPACE
    finalEofMark,     // the file ends in CR LF and 0x1A, the 0x1A at the offset
};

inline const char* name(Loud kind)
{
    static const char* const names[] = {"none",        "blank before CR LF", "TAB before CR LF",
                                        "blank before LF", "TAB before LF",  "NUL",
                                        "long line",   "unended last line",  "unended last line in a blank",
                                        "final 0x1A"};
    return names[static_cast<int>(kind)];
}

// The kinds whose file passes the census (every line end a CR LF).
inline constexpr Loud censusPassing[] = {Loud::none,    Loud::blankBeforeCrLf, Loud::tabBeforeCrLf,
                                         Loud::nul,     Loud::longLine,        Loud::unended,
                                         Loud::blankUnended, Loud::finalEofMark};

// Kinds that end the file: nothing can follow them.
inline bool endsTheFile(Loud kind)
{
    return kind == Loud::unended || kind == Loud::blankUnended || kind == Loud::finalEofMark;
}

// n bytes of text that no rule of the watch looks at: no CR, LF or NUL,
// and no SPACE or TAB last; blanks, 0x1A, VT, 0xFF and the rest inside.
inline std::string quietText(std::mt19937& random, std::size_t n)
{
    static const unsigned char others[] = {0x1A, 0x0B, 0x0C, 0xFF, 0x80, 0xA0, 0x01, 0x7F, '!', '~', 0x82, 0xA2};
    std::string text(n, 'q');
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 4 == 0) bits = static_cast<std::uint32_t>(random());
        const unsigned pick = bits & 0xFF;  // a quarter of one draw per byte: files of megabytes stay cheap
        bits >>= 8;
        if (pick < 38) {
            text[i] = ' ';
        } else if (pick < 51) {
            text[i] = '\t';
        } else if (pick < 100) {
            text[i] = static_cast<char>(others[pick % sizeof others]);
        } else {
            text[i] = static_cast<char>('a' + pick % 26);
        }
    }
    if (n != 0 && (text.back() == ' ' || text.back() == '\t')) text.back() = 'z';
    return text;
}

// Exactly `length` bytes (not 1) of quiet lines, each ended by CR LF:
// mostly short, some of hundreds of bytes, a few as long as a quiet line
// can be.
inline std::string quietLines(std::mt19937& random, std::size_t length)
{
    std::string bytes;
    std::size_t left = length;
    while (left != 0) {
        std::size_t size = 2 + random() % 60;  // CR LF included
        const unsigned pick = random() % 400;
        if (pick < 8) size = 100 + random() % 1000;
        if (pick == 8) size = 16370 + random() % 16;  // up to 16,384 bytes before the LF
        if (size > left) size = 2 + random() % 60;
        if (left < 200) size = left;
        if (left - size == 1) size = size > 2 ? size - 1 : size + 1;
        bytes += quietText(random, size - 2);
        bytes += "\r\n";
        left -= size;
    }
    return bytes;
}

// About `length` bytes of lines of every kind the scan meets, ended by CR
// LF: some end in blanks, some hold a NUL, a few are longer than 16,384
// characters, each of those followed by enough empty lines to keep the file
// plausible. (One draw per statement: the same seed gives the same file
// whatever order a compiler evaluates operands in.)
inline std::string scanLines(std::mt19937& random, std::size_t length)
{
    std::string bytes;
    while (bytes.size() < length) {
        const bool longLine = random() % 1000 == 0;
        const std::size_t size = longLine ? 16380 + random() % 3000 : random() % 50;
        bytes += quietText(random, size);
        if (random() % 3 == 0) {
            const std::size_t blanks = 1 + random() % 3;
            bytes += std::string(blanks, random() % 2 == 0 ? ' ' : '\t');
        }
        if (random() % 10 == 0) {
            bytes += std::string("\0", 1);
            bytes += quietText(random, random() % 5);
            bytes += " ";
        }
        bytes += "\r\n";
        if (longLine) {
            for (int i = 0; i < 120; ++i) bytes += "\r\n";
        }
    }
    return bytes;
}

// A file with the loud condition's deciding byte at `at`, quiet lines
// before it and `tail` after its line (dropped for a kind that ends the
// file); nothing when the condition cannot be placed there.
inline std::optional<std::string> placed(std::mt19937& random, Loud kind, std::size_t at, const std::string& tail)
{
    // The loud line: `lead` bytes of text, then the part that makes it
    // loud, whose first byte is the deciding one; or a line whose deciding
    // byte has a fixed place in it.
    std::size_t lead = random() % 40;
    std::string core;
    std::size_t fixed = 0;  // the deciding byte's place in a line of fixed layout
    std::string line;
    switch (kind) {
    case Loud::none:
        fixed = 16384;
        line = quietText(random, 16383) + "\r\n";
        break;
    case Loud::blankBeforeCrLf: core = " \r\n"; break;
    case Loud::tabBeforeCrLf: core = "\t\r\n"; break;
    case Loud::blankBeforeLf: core = " \n"; break;
    case Loud::tabBeforeLf: core = "\t\n"; break;
    case Loud::nul:
        core = std::string("\0", 1);
        core += quietText(random, random() % 8);
        if (random() % 2 == 0) core += " ";
        core += "\r\n";
        break;
    case Loud::longLine:
        fixed = 16384;
        line = quietText(random, 16384 + random() % 40) + "\r\n";
        break;
    case Loud::unended: core = "u"; break;
    case Loud::blankUnended: core = " "; break;
    case Loud::finalEofMark:
        fixed = 0;
        line = "\x1a";
        break;
    }
    std::size_t deciding = fixed;
    if (line.empty()) {
        if (lead > at) lead = at;
        if (at - lead == 1) lead = lead == 0 ? 1 : lead - 1;  // no quiet line is one byte long
        deciding = lead;
        line = quietText(random, lead) + core;
    }
    if (deciding > at || at - deciding == 1) return std::nullopt;
    std::string bytes = quietLines(random, at - deciding) + line;
    if (!endsTheFile(kind)) bytes += tail;
    return bytes;
}

// What a run over the bytes, under the given name, must print: the lines
// that the reference line model, read from the file's start, and the
// scan's rules report.
inline std::string printedByReference(const std::string& bytes, const std::string& name)
{
    std::vector<expected::ReportedLine> lines;
    for (const reference::Reported& r : reference::reportedLines(bytes))
        lines.push_back({r.number, r.text, r.blanks});
    return lines.empty() ? printed(expected::noBlanks(name)) : printed(expected::report(lines, name));
}

}  // namespace loudfiles
