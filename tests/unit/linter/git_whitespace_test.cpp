// git's whitespace rules read as git's ws.c reads them: the lists of
// core.whitespace and of a `whitespace=` value, the attribute's set and
// unset forms, and what they make of a path's rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "linter/rules/git_whitespace.h"

namespace {

struct ListCase {
    const char* list;
    unsigned rule;
};

// Show each rule of the list: names cut short (the first in git's order
// that starts so), `-` turning one off, separators, and where a list ends.
TEST(GitWhitespace, AListChangesGitsDefault)
{
    const unsigned none = gitWhitespaceDefault & ~(blankAtEol | blankAtEof);
    const std::vector<ListCase> cases = {
        {"", gitWhitespaceDefault},
        {"trailing-space", gitWhitespaceDefault},
        {"-trailing-space", none},
        {"-trail", none},
        {"-t", none},  // trailing-space is the first name that starts with t
        {"-blank-at-eol", gitWhitespaceDefault & ~blankAtEol},
        {"-blank", gitWhitespaceDefault & ~blankAtEol},  // blank-at-eol comes before blank-at-eof
        {"-blank-at-eo", gitWhitespaceDefault & ~blankAtEol},
        {"-blank-at-eof", gitWhitespaceDefault & ~blankAtEof},
        {"-trail,blank-at-eof", none | blankAtEof},
        {" , -trail", none},           // separators before an item are skipped
        {"-trail ,", gitWhitespaceDefault},  // "trail " names nothing
        {"-,-trail", gitWhitespaceDefault},  // "-" alone ends the list
        {"-trailing-spaces", gitWhitespaceDefault},  // longer than any name: nothing
        {"tab-in-indent,cr", gitWhitespaceDefault | tabInIndent | crAtEol},
        {"indent", gitWhitespaceDefault | indentWithNonTab},
        {"-space", gitWhitespaceDefault & ~spaceBeforeTab},
        {"tabwidth=4,-trail", none},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(parseGitWhitespace(c.list), c.rule);
    }
}

struct PathCase {
    const char* attribute;             // check-attr's answer
    std::optional<std::string> core;   // core.whitespace
    std::optional<bool> trailingBlanks;
    std::optional<bool> blankAtEof;
};

// Show what a path's attribute and core.whitespace say of its rules: the
// attribute over core.whitespace, a value read from git's default; and that
// core.whitespace that leaves trailing blanks on says nothing of them, so
// that .editorconfig may still turn them off.
TEST(GitWhitespace, ThePathsRulesComeFromItsAttributeElseCoreWhitespace)
{
    const std::vector<PathCase> cases = {
        {"unspecified", std::nullopt, std::nullopt, true},
        {"unspecified", "-blank-at-eof", std::nullopt, false},
        {"unspecified", "-trail", false, false},
        {"unspecified", "tab-in-indent", std::nullopt, true},
        {"set", "-trail", true, true},
        {"unset", std::nullopt, false, false},
        {"trail", "-trail", true, true},
        {"-blank-at-eol", std::nullopt, false, true},
        {"-blank-at-eof", "-blank-at-eol", true, false},  // from git's default, not core.whitespace
        {"cr-at-eol", std::nullopt, true, true},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " / " + c.core.value_or("(unset)"));
        RuleSay say;
        const std::optional<std::string_view> core =
            c.core ? std::optional<std::string_view>(*c.core) : std::nullopt;
        takeGitWhitespace(gitWhitespaceOf(c.attribute, core), std::string_view(c.attribute) != "unspecified", &say);
        EXPECT_EQ(say.trailingBlanks, c.trailingBlanks);
        EXPECT_EQ(say.blankAtEof, c.blankAtEof);
    }
}

}  // namespace
