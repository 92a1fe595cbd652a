// The text and gnu lines about trailing blanks, byte for byte: their parts
// made once per file and per count of blanks must give each finding the
// line it would have had alone, in the style of its own report.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "linter/formats/reports.h"

namespace {

struct LineCase {
    const char* what;
    std::string file;
    std::uint64_t line;
    std::uint64_t blanks;
    std::string lineText;
    bool textCut;
    std::string text;  // --format=text without colour, in ASCII
    std::string gnu;
};

const LineCase lineCases[] = {
    {"a plain line", "a.txt", 9, 1, "ab ", false, "a.txt:9: 1 trailing blank: ab-", "a.txt:9:3: 1 trailing blank"},
    {"tabs among the blanks", "a.txt", 10, 3, "x \t ", false, "a.txt:10: 3 trailing blanks: x->-",
     "a.txt:10:2: 3 trailing blanks"},
    {"another file", "b.txt", 1, 1, "b ", false, "b.txt:1: 1 trailing blank: b-", "b.txt:1:2: 1 trailing blank"},
    {"the first file again", "a.txt", 12, 1, "c ", false, "a.txt:12: 1 trailing blank: c-",
     "a.txt:12:2: 1 trailing blank"},
    {"a name that begins as the one before", "a.txt2", 1, 1, "d ", false, "a.txt2:1: 1 trailing blank: d-",
     "a.txt2:1:2: 1 trailing blank"},
    {"more blanks than are remembered", "a.txt", 13, 200, "x" + std::string(200, ' '), false,
     "a.txt:13: 200 trailing blanks: x" + std::string(200, '-'), "a.txt:13:2: 200 trailing blanks"},
    {"more blanks again, another count", "a.txt", 14, 128, "x" + std::string(128, '\t'), false,
     "a.txt:14: 128 trailing blanks: x" + std::string(128, '>'), "a.txt:14:2: 128 trailing blanks"},
    {"a cut line: its blanks are past the cut", "a.txt", 16, 4, "abc", true, "a.txt:16: 4 trailing blanks: abc...",
     "a.txt:16: 4 trailing blanks"},
    {"the plain line once more", "a.txt", 9, 1, "ab ", false, "a.txt:9: 1 trailing blank: ab-",
     "a.txt:9:3: 1 trailing blank"},
};

std::string reported(Report& report, const LineCase& c)
{
    ReportBuffers to;
    Finding finding{FindingKind::trailingBlanks, c.line};
    finding.blanks = c.blanks;
    finding.text = c.lineText;
    finding.textCut = c.textCut;
    report.finding(to, c.file, finding);
    return to.out;
}

// Show each finding's line in one run of findings that switches between
// files and counts, so that no part made for one is given to another.
TEST(TextReport, EachFindingOfTrailingBlanksIsItsOwnLine)
{
    const std::unique_ptr<Report> text = makeReport(Format::text, ReportStyle{});
    const std::unique_ptr<Report> gnu = makeReport(Format::gnu, ReportStyle{});
    for (int pass = 0; pass < 2; ++pass) {
        for (const LineCase& c : lineCases) {
            EXPECT_EQ(reported(*text, c), c.text + "\n") << c.what << ", pass " << pass;
            EXPECT_EQ(reported(*gnu, c), c.gnu + "\n") << c.what << ", pass " << pass;
        }
    }
}

// Show that a report made where another was, in another style, makes its
// own parts: colour and UTF-8 marks, then neither, then colour again.
TEST(TextReport, AReportInAnotherStyleMakesItsOwnParts)
{
    const LineCase& plain = lineCases[0];
    const std::string coloured =
        "\x1b[35ma.txt\x1b[0m:\x1b[32m9\x1b[0m: 1 trailing blank: ab\x1b[41m\xC2\xB7\x1b[0m\n";
    for (int round = 0; round < 3; ++round) {
        const bool colour = round != 1;
        const std::unique_ptr<Report> report = makeReport(Format::text, ReportStyle{colour, colour, false});
        EXPECT_EQ(reported(*report, plain), colour ? coloured : plain.text + "\n") << "round " << round;
    }
}

}  // namespace
