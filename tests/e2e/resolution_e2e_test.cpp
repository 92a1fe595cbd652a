// Resolution of the argument by the built binary, in a real directory tree:
// plain names, patterns and the length limit of a name.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "program.h"

namespace {

// Every file of the tree holds one line that ends in one blank, with a text
// of its own: the report line shows which file was examined, the summary
// under which name.
std::string examined(const std::string& lineText, const std::string& name)
{
    return "\nRegel 1: -->\"" + lineText + " \"<-- (1)\n\nEr staan mogelijk 1 onnodige tekens in: `" + name + "'.\n";
}

std::string notFound(const std::string& name)
{
    return "\nFout: bestand `" + name + "' niet gevonden.\n";
}

// Linux allows 255 bytes in one name: with "abc/" in front it makes the
// longest name the checker holds, 259 characters; with "abcd/", one more.
const std::string longest(255, 'n');

struct ResolutionCase {
    const char* what;
    std::string argument;
    std::string expected;
};

class ResolutionE2e : public testing::Test {
protected:
    void SetUp() override
    {
        tree = makeTempDirectory();
        file("een.txt", "een");
        file("twee1.log", "twee1");
        file("twee2.log", "twee2");
        file("match.dat", "bestand");
        directory("match.dir");
        directory("sub");
        file("sub/binnen.txt", "binnen");
        file(".verborgen", "verborgen");
        file("q", "vraag");
        file("met spatie.txt", "spatie");
        file("back\\slash.txt", "schuin");
        directory("abc");
        file("abc/" + longest, "lang");
        directory("abcd");
        file("abcd/" + longest, "langer");
    }
    void TearDown() override { removeTree(tree); }

    void file(const std::string& name, const std::string& lineText)
    {
        writeFile(tree + "/" + name, lineText + " \r\n");
    }
    void directory(const std::string& name) { ASSERT_EQ(mkdir((tree + "/" + name).c_str(), 0755), 0); }

    void check(const ResolutionCase* begin, const ResolutionCase* end)
    {
        for (const ResolutionCase* c = begin; c != end; ++c) {
            SCOPED_TRACE(c->what);
            const ProgramResult r = runProgram({c->argument}, {tree});
            expectOutcome(r, c->expected);
        }
    }

    std::string tree;
};

TEST_F(ResolutionE2e, PlainNamesAreTakenAsTyped)
{
    const ResolutionCase cases[] = {
        {"a name that exists", "een.txt", examined("een", "een.txt")},
        {"a name that does not exist", "ontbreekt.txt", notFound("ontbreekt.txt")},
        {"a directory exists, and the open refuses it", "sub",
         "\nFout: kan bronbestand `sub' niet openen (SYS0021).\n"},
        {"a name with a blank, as one argument", "met spatie.txt", examined("spatie", "met spatie.txt")},
        {"a name in a directory", "sub/binnen.txt", examined("binnen", "sub/binnen.txt")},
        {"relative parts stay as typed", "sub/../een.txt", examined("een", "sub/../een.txt")},
        {"a name of 259 characters is held", "abc/" + longest, examined("lang", "abc/" + longest)},
        // Refused whole, before any search, although the file exists.
        {"an argument of 260 characters is not", "abcd/" + longest,
         "\nFout: ongeldige lengte (260 karakters) van bronbestand `abcd/" + longest + "'.\n"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST_F(ResolutionE2e, PatternsMustMatchExactlyOneFile)
{
    const ResolutionCase cases[] = {
        {"no match: the argument as typed", "*.none", notFound("*.none")},
        {"one match", "e*.txt", examined("een", "een.txt")},
        {"two matches", "twee?.log", "\nFout: specificatie `twee?.log' past bij meerdere bestaande bestandsnamen.\n"},
        {"every file of the tree", "*", "\nFout: specificatie `*' past bij meerdere bestaande bestandsnamen.\n"},
        {"a directory that matches is no match", "match.*", examined("bestand", "match.dat")},
        {"only a directory matches", "su?", notFound("su?")},
        {"a lone question mark", "?", examined("vraag", "q")},
        {"letter case counts", "E*.txt", notFound("E*.txt")},
    };
    check(std::begin(cases), std::end(cases));
}

TEST_F(ResolutionE2e, HiddenFilesNeedALeadingDot)
{
    const ResolutionCase cases[] = {
        {"a pattern without the dot", "*borgen", notFound("*borgen")},
        {"a pattern with a wildcard first", "?verborgen", notFound("?verborgen")},
        {"a pattern with the dot", ".v*", examined("verborgen", ".verborgen")},
    };
    check(std::begin(cases), std::end(cases));
}

// The directory part of a pattern ends at its last "/", and stands in the
// examined name exactly as typed; a backslash is part of a name.
TEST_F(ResolutionE2e, PatternsInDirectories)
{
    const ResolutionCase cases[] = {
        {"one match in a subdirectory", "sub/*.txt", examined("binnen", "sub/binnen.txt")},
        {"the prefix as typed", "./sub/../e*", examined("een", "./sub/../een.txt")},
        {"a directory that does not exist", "ontbreekt/*.txt", notFound("ontbreekt/*.txt")},
        {"a wildcard in the directory part", "s?b/binnen.txt", notFound("s?b/binnen.txt")},
        {"an asterisk as the directory", "*/binnen.txt", notFound("*/binnen.txt")},
        {"a backslash is an ordinary character", "back\\*", examined("schuin", "back\\slash.txt")},
        {"prefix and name of 259 characters", "abc/n*", examined("lang", "abc/" + longest)},
        // The message quotes the name part of the pattern.
        {"prefix and name of 260 characters", "abcd/n*",
         "\nFout: ongeldige lengte (260 karakters) van bronbestand `n*'.\n"},
    };
    check(std::begin(cases), std::end(cases));
}

}  // namespace
