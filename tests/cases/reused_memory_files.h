// Files that meet each special rule of the line models, and the bytes a
// reused block may hold before them: what a check that reads into memory
// it does not clear between files must get right. Each test adds the files
// of its own line model.
#pragma once

#include <string>
#include <vector>

#include "tests/cases/scan_cases.h"

namespace reused {

inline const std::string longLine(40000, 'x');

// Short lines, a last line without a line end, lines on either side of the
// piece limit (16,384 characters) and far past it, NUL bytes, a lone CR,
// end-of-file marks, a file without a line end, a late loud line, nothing.
inline std::vector<std::string> specialFiles()
{
    return {
        "a \r\nb\r\n" + cases::repeated(3, "\r\n"),
        "a\r\nno line end  ",
        "  ",
        std::string(16383, 'x') + " \r\n" + std::string(16384, 'y') + " \r\n" + std::string(16385, 'z') +
            " \r\nend \r\n" + cases::repeated(300, "\r\n"),
        std::string("a\0 \r\n \0b \r\n\0\r\n", 14),
        "a \r\nb\nc\r\rd \r\n",
        "mixed at the end \r\nb \r",
        "a \r\nb \x1A",
        "a \x1A\r\n\x1A\x1A",
        std::string(300, 'x'),
        "",
    };
}

// What a block may hold from before: blanks, line ends, NUL, an
// end-of-file mark, a control byte.
inline const std::vector<std::string> garbage = {" ", "\r", "\n", std::string(1, '\0'), " \t\r\n\x1A", "\x01"};

}  // namespace reused
