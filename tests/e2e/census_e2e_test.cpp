// The line-end census of the built binary on real files: the opening and
// sizing failures. Its verdicts are the rows of tests/cases/census_cases.h,
// which case_tables_e2e_test.cpp runs on the binary.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/program.h"
#include "tests/e2e/target_codes.h"
#include "tests/expected_output.h"

namespace {

using CensusE2e = E2eTree;

TEST_F(CensusE2e, OpeningAndSizingFailures)
{
    const ArgumentCase cases[] = {
        // A directory exists, so it gets as far as the open, which refuses it.
        {"map", printed(expected::openFailed("map", directoryOpenRefused))},
        {"map/", printed(expected::openFailed("map/", directoryOpenRefused))},
        {"ontbreekt.txt", printed(expected::notFound("ontbreekt.txt"))},
        {"leeg.txt", printed(expected::emptyFile("leeg.txt"))},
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
    write("dicht.txt", "a\r\n");
    ASSERT_EQ(chmod(path("dicht.txt").c_str(), 0), 0);
    const ProgramResult r = run({"dicht.txt"});
    EXPECT_EQ(r.out, printed(expected::openFailed("dicht.txt", unreadableOpenRefused)));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
