// The argument test of the built binary: which command lines get the usage
// text, and which go on to be resolved as names.
#include <gtest/gtest.h>

#include "program.h"

namespace {

// The empty first line, then the usage text: twelve lines in code page 850
// (\x82 is the é of "én").
const std::string usageOutput =
    "\n"
    "Randveeg zoekt \x82"
    "n toont mogelijk onnodige blanco tekens in een gevalideerd\n"
    "ASCII-tekstbestand, zonder dit bestand aan te passen. Het gaat daarbij om\n"
    "eventuele blanco tekens per regel, tussen het laatste niet-blanco teken en\n"
    "het regeleinde.\n"
    "\n"
    "Gebruik:\n"
    "\n"
    "   RANDVEEG.EXE <tekstbestand>\n"
    "\n"
    "De bestandsvalidatie door Randveeg kan eveneens worden toegepast om een\n"
    "onjuiste mix van regeleinde-tekens te detecteren.\n";

struct RefusedCase {
    const char* what;
    std::vector<std::string> arguments;
};

TEST(UsageE2e, RefusedCommandLinesGetTheUsageText)
{
    const RefusedCase cases[] = {
        {"no argument", {}},
        {"two arguments", {"a.txt", "b.txt"}},
        {"three arguments", {"a", "b", "c"}},
        {"an empty argument", {""}},
        {"slash question mark", {"/?"}},
        {"hyphen question mark", {"-?"}},
        {"a help request beside a name", {"/?", "a.txt"}},
        {"a name beside a help request", {"a.txt", "-?"}},
    };
    const std::string tree = makeTempDirectory();
    // The names exist, so that only the argument test can refuse them.
    writeFile(tree + "/a.txt", "a\r\n");
    writeFile(tree + "/b.txt", "b\r\n");
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramResult r = runProgram(c.arguments, {tree});
        expectOutcome(r, usageOutput);
    }
    removeTree(tree);
}

// The usage line is fixed text, whatever name the program was started under.
TEST(UsageE2e, UsageLineDoesNotFollowTheProgramName)
{
    RunningProgram running = startProgramAs("/usr/local/bin/iets-anders", {});
    const ProgramResult r = finishProgram(&running);
    EXPECT_EQ(r.out, usageOutput);
    EXPECT_EQ(r.status, 0);
}

// Only exactly "/?" and "-?" ask for help: other arguments beginning with
// "/", "-" or "?" are names or patterns, resolved and examined like any.
TEST(UsageE2e, OtherArgumentsGoOnToResolution)
{
    const ArgumentCase cases[] = {
        // A hyphen and a letter is a plain name: the file of that name is examined.
        {"-x", "\nRegel 1: -->\"min \"<-- (1)\n\nEr staan mogelijk 1 onnodige tekens in: `-x'.\n"},
        // A lone "?" is a pattern for the one single-character file here.
        {"?", "\nRegel 1: -->\"vraag \"<-- (1)\n\nEr staan mogelijk 1 onnodige tekens in: `q'.\n"},
        // Three bytes beginning with "/?" are a pattern (two-character names
        // ending in x, in the root directory) that matches nothing.
        {"/?x", "\nFout: bestand `/?x' niet gevonden.\n"},
        {"-?-", "\nFout: bestand `-?-' niet gevonden.\n"},
        {"?/", "\nFout: bestand `?/' niet gevonden.\n"},
    };
    const std::string tree = makeTempDirectory();
    writeFile(tree + "/-x", "min \r\n");
    writeFile(tree + "/q", "vraag \r\n");
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.argument);
        const ProgramResult r = runProgram({c.argument}, {tree});
        expectOutcome(r, c.expected);
    }
    removeTree(tree);
}

}  // namespace
