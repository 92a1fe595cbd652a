// The scan's rows: a file's bytes (each passes the census) and the lines the
// scan reports, written by hand. The same rows serve a run in-process over
// the fake platform (tests/unit) and a run of the binary on a real file
// (tests/e2e): write `bytes` to a file, run on it, and compare what is
// printed after the first, empty line with outcome(row, name). `resumeAt`
// is for the in-process run, which can see where the file is read again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/expected_output.h"

namespace cases {

// resumeAt of a file whose lines are all quiet: it is not opened again.
inline constexpr std::int64_t notReadAgain = -1;

struct ScanCase {
    const char* what;
    std::string bytes;
    std::vector<expected::ReportedLine> reported;  // none: the summary says so
    // The offset of the first loud line, where the scan reads the file
    // again (0: from the start, with no move), or notReadAgain.
    std::int64_t resumeAt;
};

// What the run prints after its first, empty line for the row's file under
// the given name.
inline std::string outcome(const ScanCase& c, const std::string& name)
{
    return c.reported.empty() ? expected::noBlanks(name) : expected::report(c.reported, name);
}

// The bytes repeated count times.
inline std::string repeated(int count, const std::string& bytes)
{
    std::string all;
    for (int i = 0; i < count; ++i) all += bytes;
    return all;
}

// Each kind of line the scan meets.
inline const std::vector<ScanCase> scanCases = {
    {"no trailing blanks: only the summary", "abc\r\ndef\r\n", {}, notReadAgain},
    {"two spaces on line 12", repeated(11, "x\r\n") + "abc  \r\n", {{12, "abc  ", 2}}, 33},
    {"a line of blanks only counts every character", " \t \r\n", {{1, " \t ", 3}}, 0},
    {"TAB and SPACE mixed, each counts one", "a \t\t \r\nb\t\r\n", {{1, "a \t\t ", 4}, {2, "b\t", 1}}, 0},
    {"an empty line is counted, never reported", "\r\n\r\nx \r\n", {{3, "x ", 1}}, 4},
    {"0xFF is no blank", "a \xff\r\n", {}, notReadAgain},
    {"form feed is no blank", "a \x0c\r\n", {}, notReadAgain},
    {"vertical tab is no blank", "a \x0b\r\n", {}, notReadAgain},
    {"0x1A inside a line is no blank", "a \x1a\r\nb\r\n", {}, notReadAgain},
    {"bytes from 0x80 are no blanks", "a \x80\r\nb \xa0\r\n", {}, notReadAgain},
    {"CR LF then a final 0x1A: one line per pair", "a \r\nb\r\n\x1a", {{1, "a ", 1}}, 0},
    {"a last line with blanks and a final 0x1A", "x\r\nabc  \x1a", {{2, "abc  ", 2}}, 3},
    {"of two final 0x1A the first ends the last line", "x \r\n\x1a\x1a", {{1, "x ", 1}}, 0},
    {"a NUL ends the line's text; blanks before it count", std::string("ab \0cd  \r\nx\r\n", 13),
     {{1, "ab ", 1}}, 0},
    {"a line that starts with NUL is counted, never reported", std::string("\0 \r\nx \r\n", 8),
     {{2, "x ", 1}}, 0},
    {"a last line without line end", "a\r\nb  ", {{2, "b  ", 2}}, 3},
    {"a NUL in a line of more than 64 characters", std::string(70, 'a') + std::string(" \0b \r\n", 6),
     {{1, std::string(70, 'a') + " ", 1}}, 0},
    {"a NUL as the 63rd character of 64", std::string(61, 'a') + std::string(" \0\r\n", 4),
     {{1, std::string(61, 'a') + " ", 1}}, 0},
    // Lines that report nothing but are read again all the same.
    {"a final 0x1A after quiet lines", "a\r\nb\r\n\x1a", {}, 6},
    {"a NUL after quiet lines hides the blank behind it", std::string("a\r\nb\0c \r\n", 9), {}, 3},
    {"a last line without line end and without blanks", "a\r\nb", {}, 3},
    // 100 empty lines keep the line ends dense enough for the census.
    {"a line of 16,383 characters and CR LF is one line", repeated(100, "\r\n") + std::string(16383, 'x') +
     "\r\ny \r\n", {{102, "y ", 1}}, 16585},
    {"a line of 16,384 characters and CR LF is two", repeated(100, "\r\n") + std::string(16384, 'x') +
     "\r\ny \r\n", {{103, "y ", 1}}, 200},
};

}  // namespace cases
