// What the built binary prints for the command lines the argument test
// refuses, and for arguments it lets through although they look like a help
// request. Which command lines it refuses is tests/unit/arguments_test.cpp's.
#include <gtest/gtest.h>

#include "tests/e2e/program.h"
#include "tests/expected_output.h"

namespace {

using UsageE2e = E2eTree;

struct RefusedCase {
    const char* what;
    std::vector<std::string> arguments;
};

// A refusal prints the usage text and nothing else, even when the names exist.
TEST_F(UsageE2e, RefusedCommandLinesGetTheUsageText)
{
    const RefusedCase cases[] = {
        {"two arguments", {"a.txt", "b.txt"}},
        {"a help request", {"/?"}},
    };
    // The names exist, so that only the argument test can refuse them.
    write("a.txt", "a\r\n");
    write("b.txt", "b\r\n");
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        expectOutcome(run(c.arguments), printed(expected::usage));
    }
}

// The usage line is fixed text, whatever name the program was started under.
TEST_F(UsageE2e, UsageLineDoesNotFollowTheProgramName)
{
    ProgramOptions options;
    options.programName = "/usr/local/bin/iets-anders";
    const ProgramResult r = run({}, options);
    EXPECT_EQ(r.out, printed(expected::usage));
    EXPECT_EQ(r.status, 0);
}

// Only exactly "/?" and "-?" ask for help: other arguments beginning with
// "/", "-" or "?" are names or patterns, resolved and examined like any.
TEST_F(UsageE2e, OtherArgumentsGoOnToResolution)
{
    const ArgumentCase cases[] = {
        // A hyphen and a letter is a plain name: the file of that name is examined.
        {"-x", printed(expected::report({{1, "min ", 1}}, "-x"))},
        // A lone "?" is a pattern for the one single-character file here.
        {"?", printed(expected::report({{1, "vraag ", 1}}, "q"))},
        // Three bytes beginning with "/?" are a pattern (two-character names
        // ending in x, in the root directory) that matches nothing.
        {"/?x", printed(expected::notFound("/?x"))},
    };
    write("-x", "min \r\n");
    write("q", "vraag \r\n");
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.argument);
        expectOutcome(run({c.argument}), c.expected);
    }
}

}  // namespace
