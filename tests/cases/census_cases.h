// The census's rows: a file's bytes and the outcome the census gives it,
// written by hand. The same rows serve a run in-process over the fake
// platform (tests/unit) and a run of the binary on a real file (tests/e2e):
// write `bytes` to a file, run on it, and compare what is printed after the
// first, empty line with outcome(row, name).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "checker/engine/run_hold.h"
#include "tests/expected_output.h"

namespace cases {

enum class Verdict {
    accepted,  // passes both verdicts; none of its lines ends in blanks
    mixed,     // the consistency report, with the three counts
    rare,      // the plausibility report
};

struct CensusCase {
    const char* what;
    std::string bytes;
    Verdict verdict;
    // The counts the consistency report shows: CR, LF, CR LF.
    std::string cr;
    std::string lf;
    std::string crlf;
};

inline CensusCase accepted(const char* what, std::string bytes)
{
    return {what, std::move(bytes), Verdict::accepted, "", "", ""};
}

inline CensusCase mixed(const char* what, std::string bytes, std::string cr, std::string lf, std::string crlf)
{
    return {what, std::move(bytes), Verdict::mixed, std::move(cr), std::move(lf), std::move(crlf)};
}

inline CensusCase rare(const char* what, std::string bytes)
{
    return {what, std::move(bytes), Verdict::rare, "", "", ""};
}

// What the run prints after its first, empty line for the row's file under
// the given name: an accepted file goes on to the scan, which finds nothing.
inline std::string outcome(const CensusCase& c, const std::string& name)
{
    switch (c.verdict) {
    case Verdict::accepted:
        return expected::noBlanks(name);
    case Verdict::mixed:
        return expected::mixedReport(name, c.cr, c.lf, c.crlf);
    case Verdict::rare:
        break;
    }
    return expected::rareReport(name);
}

// n bytes of text without blanks or line ends, then the given tail.
inline std::string text(std::size_t n, const std::string& tail = "")
{
    return std::string(n, 'x') + tail;
}

inline std::string allByteValues()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// Lines of 100 bytes up to the block's last 100 or fewer bytes.
inline constexpr std::size_t linesBeforeBlockEnd = (censusBlockSize - 2) / 100;

inline std::string hundredByteLines(std::size_t count)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += text(98, "\r\n");
    return bytes;
}

// Lines of 100 bytes, then a last line whose CR is the last byte of the
// first block and whose LF is the first byte of the second.
inline std::string crlfAcrossBlocks()
{
    const std::string lines = hundredByteLines(linesBeforeBlockEnd);
    return lines + text(censusBlockSize - 1 - lines.size(), "\r\n");
}

// Exactly one block, whose last byte is the file's one lone LF: the block is
// counted once, its last byte carried to a read that delivers nothing.
inline std::string blockEndingInLoneLf()
{
    const std::string lines = hundredByteLines(linesBeforeBlockEnd);
    return lines + text(censusBlockSize - 1 - lines.size(), "\n");
}

// The counting rule and both verdicts with their boundaries.
inline const std::vector<CensusCase> censusCases = {
    mixed("LF only", "a\nb\n", "0", "2", "0"),
    mixed("CR only", "a\rb\r", "2", "0", "0"),
    mixed("LF CR", "a\n\rb", "1", "1", "0"),
    mixed("CR CR LF", "a\r\r\n", "2", "1", "1"),
    mixed("an LF as the first byte pairs with nothing", "\nab\r", "1", "1", "0"),
    mixed("one LF among CR LF", "a\r\nb\nc\r\n", "2", "3", "2"),
    mixed("all 256 byte values once", allByteValues(), "1", "1", "0"),
    accepted("NUL, 0x1A and bytes from 0x80 count only towards the size", std::string("\0\x1A\xFF\x80 z\r\n", 8)),
    accepted("CR LF split across two blocks", crlfAcrossBlocks()),
    mixed("a file of exactly one block, ending in a lone LF", blockEndingInLoneLf(),
          std::to_string(linesBeforeBlockEnd), std::to_string(linesBeforeBlockEnd + 1),
          std::to_string(linesBeforeBlockEnd)),
    accepted("CR LF alone", "\r\n"),
    accepted("200 bytes without line ends pass", text(200)),
    rare("201 bytes without line ends are too rare", text(201)),
    accepted("404 bytes with two pairs pass", text(200, "\r\n") + text(200, "\r\n")),
    rare("405 bytes with two pairs are too rare", text(201, "\r\n") + text(200, "\r\n")),
    mixed("a mix is reported before rarity", text(1000, "\n"), "0", "1", "0"),
};

}  // namespace cases
