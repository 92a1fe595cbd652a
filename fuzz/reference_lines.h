// A plain reference for the lines a text-mode read of a file yields, written
// from the line rules alone and independent of platform/linereader.cpp:
//  - CR LF is one LF; a lone CR, a lone LF and every other byte (NUL
//    included) stand for themselves;
//  - a 0x1A that is the file's last byte is dropped, any other 0x1A stays;
//  - a line is the characters up to and including an LF, or limit - 1
//    characters, or what is left at the end of the data; never empty.
// Each line also says how much of the file a reader must have seen to know
// it: a CR or a 0x1A is only known once the byte after it (or the end) is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

} // namespace reference
