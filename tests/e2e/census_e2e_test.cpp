// The line-end census of the built binary on real files: the opening and
// sizing failures, the consistency and plausibility reports, and files that
// pass on to the scan.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

using printed::mixedReport;
using printed::rareReport;

// A file that passes goes on to the scan: without trailing blanks, the
// scan's closing message.
std::string passed(const std::string& name)
{
    return printed::noBlanks(name);
}

using CensusE2e = E2eTree;

struct CensusCase {
    const char* what;
    std::string content;
    std::string expected;
};

// A file whose one CR LF pair is split by the census's 16,384-byte blocks:
// the CR is the last byte of the first block, the LF the first of the next.
// The other lines make the line ends frequent enough.
std::string pairAcrossBlocks()
{
    std::string bytes;
    for (int i = 0; i < 163; ++i) bytes += std::string(98, 'a') + "\r\n";  // 16,300 bytes
    bytes += std::string(83, 'b') + "\r\n";                                 // CR at 16,383
    for (int i = 0; i < 10; ++i) bytes += "c\r\n";
    return bytes;
}

// Exactly one block, whose last byte is the file's one lone LF: the block is
// counted once, and the read after it delivers nothing.
std::string exactBlockEndingInLf()
{
    std::string bytes;
    for (int i = 0; i < 163; ++i) bytes += std::string(98, 'a') + "\r\n";  // 16,300 bytes
    bytes += std::string(83, 'b') + "\n";                                  // 16,384 bytes
    return bytes;
}

TEST_F(CensusE2e, VerdictsOnRealFiles)
{
    const CensusCase cases[] = {
        {"CR LF throughout passes", "een\r\ntwee\r\n", passed("f.txt")},
        {"only a CR LF passes", "\r\n", passed("f.txt")},
        {"LF alone", "een\ntwee\ndrie\n", mixedReport("f.txt", "0", "3", "0")},
        {"CR alone", "een\rtwee\r", mixedReport("f.txt", "2", "0", "0")},
        {"one LF among CR LF", "a\r\nb\nc\r\n", mixedReport("f.txt", "2", "3", "2")},
        {"LF before CR", "a\n\rb", mixedReport("f.txt", "1", "1", "0")},
        {"CR CR LF", "a\r\r\n", mixedReport("f.txt", "2", "1", "1")},
        {"a leading LF pairs with nothing", "\na\r\n", mixedReport("f.txt", "1", "2", "1")},
        {"a CR LF pair split by the blocks", pairAcrossBlocks(), passed("f.txt")},
        {"a file of exactly one block", exactBlockEndingInLf(), mixedReport("f.txt", "163", "164", "163")},
        {"200 bytes without line ends pass", std::string(200, 'x'), passed("f.txt")},
        {"201 bytes without line ends are too rare", std::string(201, 'x'), rareReport("f.txt")},
        // Two pairs allow a net total of 400 bytes.
        {"404 bytes with two pairs pass", std::string(200, 'x') + "\r\n" + std::string(200, 'y') + "\r\n",
         passed("f.txt")},
        {"405 bytes with two pairs are too rare",
         std::string(201, 'x') + "\r\n" + std::string(200, 'y') + "\r\n", rareReport("f.txt")},
        // A mix is reported before the rarity is looked at.
        {"a mix in a file too rare in line ends", std::string(500, 'x') + "\n", mixedReport("f.txt", "0", "1", "0")},
        // NUL, 0x1A and bytes above 0x7F are text to the census.
        {"other byte values count only towards the size", std::string("\0\x1A\xFF\x80 z\r\n", 8),
         passed("f.txt")},
    };
    for (const CensusCase& c : cases) {
        SCOPED_TRACE(c.what);
        write("f.txt", c.content);
        expectOutcome(run({"f.txt"}), c.expected);
    }
}

TEST_F(CensusE2e, OpeningAndSizingFailures)
{
    static_assert(EISDIR == 21, "the code of the refusal is the Linux errno value");
    const ArgumentCase cases[] = {
        // A directory exists, so it gets as far as the open, which refuses it.
        {"map", printed::openFailed("map", EISDIR)},
        {"map/", printed::openFailed("map/", EISDIR)},
        {"ontbreekt.txt", printed::notFound("ontbreekt.txt")},
        {"leeg.txt", printed::emptyFile("leeg.txt")},
    };
    makeDirectory("map");
    write("leeg.txt", "");
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.argument);
        expectOutcome(run({c.argument}), c.expected);
    }
}

TEST_F(CensusE2e, AnUnreadableFileFailsAtTheOpenWithItsCode)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    static_assert(EACCES == 13, "the code of the refusal is the Linux errno value");
    write("dicht.txt", "a\r\n");
    ASSERT_EQ(chmod(path("dicht.txt").c_str(), 0), 0);
    const ProgramResult r = run({"dicht.txt"});
    EXPECT_EQ(r.out, printed::openFailed("dicht.txt", EACCES));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
