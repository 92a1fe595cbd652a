// The check and the fix judge a file by one line model: for random files
// under every rule, whatever the check finds the fix mends, a check of the
// mended file under the same rules finds nothing, and a file the check
// calls clean the fix leaves as it is (so --fix never writes it).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "linter/file/file_check.h"
#include "linter/fix/mend_bytes.h"
#include "tests/fake/fake_platform.h"

namespace {

// Counts the findings; a problem fails the test.
class Findings final : public Report {
public:
    unsigned count = 0;
    void finding(ReportBuffers&, std::string_view, const Finding&) override { ++count; }
    void problem(ReportBuffers&, std::string_view, const Problem&) override { ADD_FAILURE() << "a problem"; }
    void mending(ReportBuffers&, std::string_view, const Mending&) override {}
};

FileTally checked(const std::string& bytes, const PathRules& rules, unsigned* findings)
{
    fake::reset();
    fake::setReadSize(5);
    fake::addFile("f", bytes);
    Findings list;
    const CheckSettings settings{Format::gnu, &list, false};
    FileJob job{"f", true};
    job.rules = rules;
    ReportBuffers to;
    const FileTally tally = checkFile(job, settings, to, [] {});
    *findings = list.count;
    return tally;
}

// The fix's mend, as --fix makes it from the check's tally.
std::string mended(const std::string& bytes, const PathRules& rules, const FileTally& tally, Mended* what)
{
    ByteMender mender(MendRules{rules.expected(tally.lineEnds), rules.trailingBlanks, rules.finalLineEnd}, nullptr,
                      [&](std::string& out, std::uint64_t offset, std::uint64_t length) {
                          out.append(bytes, offset, length);
                          return 0;
                      });
    std::string out;
    EXPECT_EQ(mender.feed(bytes.data(), bytes.size(), out), 0);
    EXPECT_EQ(mender.finish(out), 0);
    *what = mender.mended();
    return out;
}

TEST(CheckAndFix, RandomFilesUnderEveryRuleAgree)
{
    std::mt19937 random(20270104);
    // Few distinct bytes, so that every pair and run the line model cares
    // about comes up often: blanks before each kind of line end, a NUL (the
    // file is text by its attributes), a 0x1A.
    const char alphabet[] = {'a', ' ', '\t', '\r', '\n', '\r', '\n', '\0', '\x1A'};
    const LineEndRule kinds[] = {LineEndRule::crlf, LineEndRule::lf, LineEndRule::cr, LineEndRule::any};
    for (int round = 0; round < 4000; ++round) {
        std::string file(random() % 40, 'a');
        for (char& c : file) c = alphabet[random() % sizeof alphabet];
        // Left out: a last line that ends in a 0x1A and blanks. Their
        // removal makes the 0x1A the last byte, an end-of-file mark, and
        // the blanks before it trailing ones: a corner of the mark of its
        // own, not of the line ends.
        const std::size_t text = file.find_last_not_of(" \t");
        if (text != std::string::npos && text + 1 != file.size() && file[text] == '\x1A') continue;
        PathRules rules;
        rules.lineEnds = kinds[random() % 4];
        rules.trailingBlanks = random() % 4 != 0;
        rules.finalLineEnd = random() % 2 == 0;
        rules.contents = PathRules::Contents::text;
        const std::string trace = "round " + std::to_string(round) + ", rule " +
                                  std::to_string(static_cast<int>(rules.lineEnds)) + ", blanks " +
                                  std::to_string(rules.trailingBlanks) + ", final " + std::to_string(rules.finalLineEnd);
        unsigned before = 0;
        const FileTally tally = checked(file, rules, &before);
        Mended what;
        const std::string after = mended(file, rules, tally, &what);
        if (before == 0) {
            ASSERT_FALSE(what.any()) << trace << ": a clean file mended";
            continue;
        }
        ASSERT_TRUE(what.any()) << trace << ": findings, nothing mended";
        unsigned left = 0;
        checked(after, rules, &left);
        ASSERT_EQ(left, 0u) << trace << ": findings after the fix of " << testing::PrintToString(file) << " into "
                            << testing::PrintToString(after);
    }
}

}  // namespace
