// The line-end census of the built binary on real files: the opening and
// sizing failures, the consistency and plausibility reports, and files that
// pass on to the scan.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "../expected_output.h"
#include "program.h"

namespace {

using printed::mixedReport;
using printed::rareReport;

// The scan's closing message for a file without trailing blanks.
std::string passed(const std::string& name)
{
    return printed::noBlanks(name);
}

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

TEST(CensusE2e, VerdictsOnRealFiles)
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
    const std::string tree = makeTempDirectory();
    for (const CensusCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(tree + "/f.txt", c.content);
        const ProgramResult r = runProgram({"f.txt"}, {tree});
        expectOutcome(r, c.expected);
    }
    removeTree(tree);
}

TEST(CensusE2e, OpeningAndSizingFailures)
{
    const ArgumentCase cases[] = {
        // A directory exists, so it gets as far as the open, which refuses it.
        {"map", "\nFout: kan bronbestand `map' niet openen (SYS0021).\n"},
        {"map/", "\nFout: kan bronbestand `map/' niet openen (SYS0021).\n"},
        {"ontbreekt.txt", "\nFout: bestand `ontbreekt.txt' niet gevonden.\n"},
        {"leeg.txt", "\nFout: de grootte van het bestand `leeg.txt' is 0 bytes.\n"},
    };
    const std::string tree = makeTempDirectory();
    ASSERT_EQ(mkdir((tree + "/map").c_str(), 0755), 0);
    writeFile(tree + "/leeg.txt", "");
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const ProgramResult r = runProgram({c.argument}, {tree});
        expectOutcome(r, c.expected);
    }
    removeTree(tree);
}

TEST(CensusE2e, AnUnreadableFileFailsAtTheOpenWithItsCode)
{
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const std::string tree = makeTempDirectory();
    writeFile(tree + "/dicht.txt", "a\r\n");
    ASSERT_EQ(chmod((tree + "/dicht.txt").c_str(), 0), 0);
    const ProgramResult r = runProgram({"dicht.txt"}, {tree});
    EXPECT_EQ(r.out, "\nFout: kan bronbestand `dicht.txt' niet openen (SYS0013).\n");
    EXPECT_EQ(r.status, 0);
    removeTree(tree);
}

}  // namespace
