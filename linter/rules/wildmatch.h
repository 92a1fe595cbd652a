// A gitignore glob, as git's wildmatch matches it with WM_PATHNAME:
//   "*"       any run of bytes within one part of the path (no "/");
//   "?"       one byte but "/";
//   "[...]"   one byte of a class but "/": ranges "a-z", "[!...]" and
//             "[^...]" for the bytes outside, "[:alpha:]" and git's other
//             named classes (ASCII only), "]" first for itself;
//   "\x"      x itself;
//   "**"      between slashes or the pattern's ends: "**/" any leading
//             directories (none too), "/**/" any directories between,
//             "/**" everything below; elsewhere a "*".
// All else is itself, byte for byte. A pattern that leaves a class open,
// names an unknown class or ends in a lone "\" matches nothing.
//
// The pattern is compiled once. Matching takes the path apart at its
// slashes and matches each part against one part of the pattern, with one
// point to go back to for the innermost "*" and one for the last "**": its
// time is bounded by the product of the sizes, whatever the pattern, and
// it neither recurses nor allocates.
#pragma once

#include <bitset>
#include <cstdint>
#include <string_view>
#include <vector>

class Wildmatch {
public:
    explicit Wildmatch(std::string_view pattern);

    bool matches(std::string_view text) const;

private:
    struct Token {
        enum Kind : std::uint8_t { byte, anyByte, star, byteClass };
        Kind kind;
        unsigned char value;   // byte: the byte itself
        std::uint32_t member;  // byteClass: its index in classes_
    };
    // One part of the pattern between slashes: a glob over one part of the
    // path (tokens_[first, first + count)), or a "**" over any number of
    // whole parts.
    struct Part {
        bool anyParts;
        std::uint32_t first;
        std::uint32_t count;
    };
    bool partMatches(const Part& part, std::string_view text) const;

    std::vector<Token> tokens_;
    std::vector<Part> parts_;
    std::vector<std::bitset<256>> classes_;
    // The bytes the last part of every path it matches ends in: a fast
    // reject for the usual "*.o".
    std::vector<unsigned char> ending_;
    bool never_ = false;
};

// One match, the pattern compiled for it.
inline bool wildmatch(std::string_view pattern, std::string_view text)
{
    return Wildmatch(pattern).matches(text);
}
