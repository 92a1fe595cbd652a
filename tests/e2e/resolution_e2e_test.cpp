// Resolution of the argument by the built binary, in a real directory tree:
// plain names, patterns and the length limit of a name.
#include <gtest/gtest.h>

#include "tests/e2e/program.h"
#include "tests/e2e/target_codes.h"
#include "tests/expected_output.h"

namespace {

using expected::badLength;
using expected::notFound;
using expected::severalMatches;

// Every file of the tree holds one line that ends in one blank, with a text
// of its own: the report line shows which file was examined, the summary
// under which name.
std::string examined(const std::string& lineText, const std::string& name)
{
    return printed(expected::report({{1, lineText + " ", 1}}, name));
}

// Linux allows 255 bytes in one name: with "abc/" in front it makes the
// longest name the checker holds, 259 characters; with "abcd/", one more.
const std::string longest(255, 'n');

// "één.txt" in UTF-8: on Windows it goes to the system in UTF-16 and comes
// back from the search in UTF-8.
const std::string utf8Name = "\xC3\xA9\xC3\xA9n.txt";

struct ResolutionCase {
    const char* what;
    std::string argument;
    std::string expected;
};

class ResolutionE2e : public E2eTree {
protected:
    void SetUp() override
    {
        file("een.txt", "een");
        file(utf8Name, "utf");
        file("twee1.log", "twee1");
        file("twee2.log", "twee2");
        file("match.dat", "bestand");
        makeDirectory("match.dir");
        makeDirectory("sub");
        file("sub/binnen.txt", "binnen");
        file(".verborgen", "verborgen");
        file("q", "vraag");
        file("met spatie.txt", "spatie");
        file("back\\slash.txt", "schuin");
        makeDirectory("abc");
        file("abc/" + longest, "lang");
        makeDirectory("abcd");
        file("abcd/" + longest, "langer");
    }
    void file(const std::string& name, const std::string& lineText) const { write(name, lineText + " \r\n"); }

    void check(const ResolutionCase* begin, const ResolutionCase* end)
    {
        for (const ResolutionCase* c = begin; c != end; ++c) {
            SCOPED_TRACE(c->what);
            expectOutcome(run({c->argument}), c->expected);
        }
    }
};

TEST_F(ResolutionE2e, PlainNamesAreTakenAsTyped)
{
    const ResolutionCase cases[] = {
        {"a name that exists", "een.txt", examined("een", "een.txt")},
        {"a name that does not exist", "ontbreekt.txt", printed(notFound("ontbreekt.txt"))},
        {"a directory exists, and the open refuses it", "sub", printed(expected::openFailed("sub", directoryOpenRefused))},
        {"a name with a blank, as one argument", "met spatie.txt", examined("spatie", "met spatie.txt")},
        {"a name in UTF-8", utf8Name, examined("utf", utf8Name)},
        {"a name in a directory", "sub/binnen.txt", examined("binnen", "sub/binnen.txt")},
        {"relative parts stay as typed", "sub/../een.txt", examined("een", "sub/../een.txt")},
        {"a name of 259 characters is held", "abc/" + longest, examined("lang", "abc/" + longest)},
        // Refused whole, before any search, although the file exists.
        {"an argument of 260 characters is not", "abcd/" + longest,
         printed(badLength(260, "abcd/" + longest))},
    };
    check(std::begin(cases), std::end(cases));
}

TEST_F(ResolutionE2e, PatternsMustMatchExactlyOneFile)
{
    const ResolutionCase cases[] = {
        {"no match: the argument as typed", "*.none", printed(notFound("*.none"))},
        {"one match", "e*.txt", examined("een", "een.txt")},
        {"two matches", "twee?.log", printed(severalMatches("twee?.log"))},
        {"every file of the tree", "*", printed(severalMatches("*"))},
        {"a directory that matches is no match", "match.*", examined("bestand", "match.dat")},
        {"only a directory matches", "su?", printed(notFound("su?"))},
        {"a lone question mark", "?", examined("vraag", "q")},
        {"letter case counts", "E*.txt", printed(notFound("E*.txt"))},
        {"a UTF-8 name matches byte by byte", "\xC3\xA9*", examined("utf", utf8Name)},
        {"a question mark is one byte, not one letter", "?\xC3\xA9n.txt", printed(notFound("?\xC3\xA9n.txt"))},
        {"two question marks for a letter of two bytes", "??\xC3\xA9n.txt", examined("utf", utf8Name)},
    };
    check(std::begin(cases), std::end(cases));
}

TEST_F(ResolutionE2e, HiddenFilesNeedALeadingDot)
{
    const ResolutionCase cases[] = {
        {"a pattern without the dot", "*borgen", printed(notFound("*borgen"))},
        {"a pattern with a wildcard first", "?verborgen", printed(notFound("?verborgen"))},
        {"a pattern with the dot", ".v*", examined("verborgen", ".verborgen")},
    };
    check(std::begin(cases), std::end(cases));
}

// The directory part of a pattern ends at its last "/" (on Windows, or
// "\\"), and stands in the examined name exactly as typed; on Linux a
// backslash is part of a name.
TEST_F(ResolutionE2e, PatternsInDirectories)
{
    const ResolutionCase cases[] = {
        {"one match in a subdirectory", "sub/*.txt", examined("binnen", "sub/binnen.txt")},
        {"the prefix as typed", "./sub/../e*", examined("een", "./sub/../een.txt")},
        {"a directory that does not exist", "ontbreekt/*.txt", printed(notFound("ontbreekt/*.txt"))},
        {"a wildcard in the directory part", "s?b/binnen.txt", printed(notFound("s?b/binnen.txt"))},
        {"an asterisk as the directory", "*/binnen.txt", printed(notFound("*/binnen.txt"))},
        // On Windows it separates directories as "/" does: there is no "back".
        backslashSeparatesDirectories
            ? ResolutionCase{"a backslash separates directories", "back\\*", printed(notFound("back\\*"))}
            : ResolutionCase{"a backslash is an ordinary character", "back\\*", examined("schuin", "back\\slash.txt")},
        {"prefix and name of 259 characters", "abc/n*", examined("lang", "abc/" + longest)},
        // The message quotes the name part of the pattern.
        {"prefix and name of 260 characters", "abcd/n*", printed(badLength(260, "n*"))},
    };
    check(std::begin(cases), std::end(cases));
}

}  // namespace
