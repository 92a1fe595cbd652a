// The trailing-blank scan of the built binary on real files: the sample that
// ships with the repository, and files whose lines the text stream must cut
// and number exactly.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

using expected::report;

using ScanE2e = E2eTree;

// The repository's top directory, found from this file's own path.
std::string sourceDirectory()
{
    const std::string self = __FILE__;
    const std::string tail = "/tests/e2e/scan_e2e_test.cpp";
    return self.substr(0, self.size() - tail.size());
}

// Show that the sample run reports line 7 with its two spaces and the total.
TEST_F(ScanE2e, TheSampleFile)
{
    const std::string sample = readFile(sourceDirectory() + "/samples/voorbeeld.txt");
    // The sample is what the run below expects: 500 bytes, 10 lines, all CR LF.
    ASSERT_EQ(sample.size(), 500u);
    ASSERT_EQ(std::count(sample.begin(), sample.end(), '\n'), 10);
    ASSERT_EQ(std::count(sample.begin(), sample.end(), '\r'), 10);

    ProgramOptions inSources;
    inSources.directory = sourceDirectory();
    expectOutcome(
        run({"samples/voorbeeld.txt"}, inSources),
        printed(report({{7, "Deze zevende regel eindigt met twee spaties.  ", 2}}, "samples/voorbeeld.txt")));
}

// CR LF pairs that keep the census's rarity verdict content with long lines.
std::string emptyLines(int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) bytes += "\r\n";
    return bytes;
}

// A line of 20,000 characters comes back as a piece of 16,384 and one of
// 3,616: both are numbered, and each reports its own trailing blanks.
std::string longLineFile()
{
    return std::string(16382, 'a') + "  " + std::string(3614, 'b') + "  \r\n" + emptyLines(110) + "c \r\n";
}
std::string longLineReport()
{
    return printed(report(
        {{1, std::string(16382, 'a') + "  ", 2}, {2, std::string(3614, 'b') + "  ", 2}, {113, "c ", 1}},
        "f.txt"));
}

// A line of exactly 16,384 characters: its line end comes back as a line
// of its own.
std::string exactLineFile()
{
    return std::string(16383, 'a') + " \r\n" + emptyLines(100) + "d \r\n";
}
std::string exactLineReport()
{
    return printed(report({{1, std::string(16383, 'a') + " ", 1}, {103, "d ", 1}}, "f.txt"));
}

// The binary's text stream reads in large pieces of its own; the file puts a
// CR LF pair across the 131,072-byte mark, at the end of a line that ends in
// a blank. Read apart, the CR would end that line and hide the blank.
std::string pairAcrossReadsFile()
{
    std::string bytes = std::string(71, 'a') + "\r\n";
    for (int i = 0; i < 1309; ++i) bytes += std::string(98, 'b') + "\r\n";  // up to 130,972
    bytes += std::string(97, 'c') + " \r\n";                               // CR at 131,071
    for (int i = 0; i < 5; ++i) bytes += std::string(98, 'd') + "\r\n";
    return bytes;
}
std::string pairAcrossReadsReport()
{
    return printed(report({{1311, std::string(97, 'c') + " ", 1}}, "f.txt"));
}

// Report lines of every length from 1 to 700 characters, then lines of
// 16,382 and 16,383 characters (judged where they lie and read by the
// line), over and over: about 900 KB of report, so that its lines meet the
// end of the output buffer at every place, a long one in its text.
std::string manyLengthsFile()
{
    std::string bytes;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n = 1; n <= 700; ++n) bytes += std::string(n - 1, static_cast<char>('a' + n % 26)) + " \r\n";
        for (std::size_t l = 0; l < 20; ++l) bytes += std::string(16381 + l % 2, 'L') + "\t\r\n";
    }
    return bytes + emptyLines(10000);  // enough line ends for the census
}
std::string manyLengthsReport()
{
    std::vector<expected::ReportedLine> lines;
    unsigned long number = 0;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n = 1; n <= 700; ++n)
            lines.push_back({++number, std::string(n - 1, static_cast<char>('a' + n % 26)) + " ", 1});
        for (std::size_t l = 0; l < 20; ++l) lines.push_back({++number, std::string(16381 + l % 2, 'L') + "\t", 1});
    }
    return printed(report(lines, "f.txt"));
}

struct ScanCase {
    const char* what;
    std::string content;
    std::string expected;
};

TEST_F(ScanE2e, FixtureFiles)
{
    const std::string noBlanks = printed(expected::noBlanks("f.txt"));
    const ScanCase cases[] = {
        {"a 20,000-character line", longLineFile(), longLineReport()},
        {"a 16,384-character line", exactLineFile(), exactLineReport()},
        {"a CR LF pair across the stream's reads", pairAcrossReadsFile(), pairAcrossReadsReport()},
        {"a last line without line end", "a\r\nb  ", printed(report({{2, "b  ", 2}}, "f.txt"))},
        {"a final 0x1A after the blanks of the last line", "x\r\nabc  \x1A",
         printed(report({{2, "abc  ", 2}}, "f.txt"))},
        {"a final 0x1A after the last line end", "abc\r\n\x1A", noBlanks},
        {"a 0x1A before the line end is text", "abc \x1A\r\n", noBlanks},
        {"of two final 0x1A the first is text", "abc \x1A\x1A", noBlanks},
        {"a NUL ends the line's text", std::string("ab  \0cd \r\nz\r\n", 13),
         printed(report({{1, "ab  ", 2}}, "f.txt"))},
        {"a line that begins with NUL is counted, never reported", std::string("\0  \r\nz \r\n", 9),
         printed(report({{2, "z ", 1}}, "f.txt"))},
        {"TAB and SPACE mixed", "a \t \r\n", printed(report({{1, "a \t ", 3}}, "f.txt"))},
        {"a line of blanks only", "x\r\n\t \r\n", printed(report({{2, "\t ", 2}}, "f.txt"))},
        {"0xFF, form feed and vertical tab are not blank", "a \xFF\r\nb \f\r\nc \v\r\nd \x80\r\n", noBlanks},
        {"bytes of the code page are printed unchanged", "caf\x82 \r\n",
         printed(report({{1, "caf\x82 ", 1}}, "f.txt"))},
        {"empty lines are counted, never reported", "\r\n\r\nx \r\n",
         printed(report({{3, "x ", 1}}, "f.txt"))},
        {"report lines of every length across the output buffer's end", manyLengthsFile(), manyLengthsReport()},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.what);
        write("f.txt", c.content);
        expectOutcome(run({"f.txt"}), c.expected);
    }
}

}  // namespace
