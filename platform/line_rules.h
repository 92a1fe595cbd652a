// The rules of the line model, each stated once: randveeg's census and
// scan, randveeg-check's own passes and the counting kernels all judge a
// line by these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Exactly SPACE and TAB, whatever the locale: 0xFF, FF, VT and the rest are text.
constexpr bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t';
}

// A byte of a blank line, as git's blank-at-eof counts one: a line of
// SPACE, TAB and CR alone (the CR of a CR LF line end, and a lone one, are
// whitespace to git too).
constexpr bool isBlankLineByte(unsigned char c)
{
    return isBlank(c) || c == '\r';
}

// The bytes of a word that are no blank: 0x80 in each, 0 in the others.
// Each byte is compared exactly, with no carry from one into the next.
inline std::uint64_t nonBlankBytes(std::uint64_t word)
{
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7Fu;
    constexpr std::uint64_t high = 0x8080808080808080u;
    auto zeroBytes = [](std::uint64_t x) { return ~(((x & low7) + low7) | x) & high; };
    return ~(zeroBytes(word ^ 0x2020202020202020u) | zeroBytes(word ^ 0x0909090909090909u)) & high;
}

// How many blanks end the text of the given length, counted back from its end.
inline std::size_t trailingBlanks(const unsigned char* text, std::size_t length)
{
    std::size_t kept = length;
    // fast path: the last eight bytes judged at once. A byte at a time, the
    // loop's end is mispredicted on most lines that end in a few blanks.
    if (length >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text + length - 8, 8);
        const std::uint64_t nonBlank = nonBlankBytes(word);
        if (nonBlank != 0) {
            // The text's last byte is the word's most significant one in
            // little-endian order and its least significant in big-endian.
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
            return static_cast<std::size_t>(__builtin_ctzll(nonBlank)) / 8;
#else
            return static_cast<std::size_t>(__builtin_clzll(nonBlank)) / 8;
#endif
        }
        kept -= 8;
    }
    while (kept > 0 && isBlank(text[kept - 1])) --kept;
    return length - kept;
}

inline std::size_t trailingBlanks(const char* text, std::size_t length)
{
    return trailingBlanks(reinterpret_cast<const unsigned char*>(text), length);
}

// A line's text ends at its first NUL: what follows it is neither shown nor
// judged, and a line that starts with one has no text.
inline std::size_t textBeforeNul(const void* line, std::size_t length)
{
    const void* nul = std::memchr(line, '\0', length);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - static_cast<const char*>(line))
                          : length;
}

// The longest piece of a line that one line read returns, and so the most a
// report quotes: 16,384 characters. A longer line comes back in pieces.
inline constexpr std::size_t linePieceLimit = 16384;

// Files are read 128 KiB at a time: few system calls per megabyte, measured
// fastest, and a footprint small enough that peak memory stays the same for
// a small file and a large one.
inline constexpr std::size_t fileReadSize = 128 * 1024;

// The line ends of a file: pairs, and LF and CR standing alone.
struct LineEndTally {
    std::uint64_t crlf = 0;
    std::uint64_t lf = 0;
    std::uint64_t cr = 0;
    std::uint64_t total() const { return crlf + lf + cr; }
};

// The census counts every CR byte, every LF byte and every LF directly
// after a CR: each pair is in both byte counts.
constexpr LineEndTally tallyOfCounts(std::uint64_t crCount, std::uint64_t lfCount, std::uint64_t crlfCount)
{
    return LineEndTally{crlfCount, lfCount - crlfCount, crCount - crlfCount};
}

// The plausibility rule: line ends are too rare when the net size (the size
// without the line ends' own bytes) exceeds 200 bytes and 200 bytes per
// line end. Under randveeg's rule every line end is a pair.
constexpr bool lineEndsTooRare(std::uint64_t size, const LineEndTally& lineEnds)
{
    // The line ends' bytes are distinct bytes of the file, unless the file
    // grew after it was sized: then there is no net text to speak of.
    const std::uint64_t endBytes = 2 * lineEnds.crlf + lineEnds.lf + lineEnds.cr;
    const std::uint64_t netTotal = size > endBytes ? size - endBytes : 0;
    // netTotal > 200 * total, in a form that cannot overflow.
    return netTotal > 200 && (netTotal - 1) / 200 >= lineEnds.total();
}
