#include "linter/rules/git_whitespace.h"

#include <iterator>

namespace {

struct ClassName {
    std::string_view name;
    unsigned bits;
    bool inSetAttribute;  // turned on by a bare `whitespace`
};

// In git's order: a name cut short means the first that starts so.
constexpr ClassName classNames[] = {
    {"trailing-space", blankAtEol | blankAtEof, true},
    {"space-before-tab", spaceBeforeTab, true},
    {"indent-with-non-tab", indentWithNonTab, true},
    {"cr-at-eol", crAtEol, false},
    {"blank-at-eol", blankAtEol, true},
    {"blank-at-eof", blankAtEof, true},
    {"tab-in-indent", tabInIndent, false},
};

bool separator(char c)
{
    return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

unsigned parseGitWhitespace(std::string_view list)
{
    unsigned rule = gitWhitespaceDefault;
    for (;;) {
        while (!list.empty() && separator(list.front())) list.remove_prefix(1);
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma);
        const bool negated = item.starts_with('-');
        if (negated) item.remove_prefix(1);
        // An empty item ends the list, as in git: "-" alone, or its end.
        if (item.empty()) break;
        // Only the separators before an item are skipped: "trail " names nothing.
        for (const ClassName& known : classNames) {
            if (!known.name.starts_with(item)) continue;
            rule = negated ? rule & ~known.bits : rule | known.bits;
            break;
        }
    }
    return rule;
}

std::optional<unsigned> gitWhitespaceOf(std::string_view attribute, const std::optional<std::string_view>& core)
{
    if (attribute == "set") {
        unsigned all = 0;
        for (const ClassName& known : classNames)
            if (known.inSetAttribute) all |= known.bits;
        return all;
    }
    if (attribute == "unset") return 0U;
    // A value is a list from git's default, not from core.whitespace.
    if (attribute != "unspecified" && !attribute.empty()) return parseGitWhitespace(attribute);
    if (core) return parseGitWhitespace(*core);
    return std::nullopt;
}

void takeGitWhitespace(const std::optional<unsigned>& given, bool ownAttribute, RuleSay* say)
{
    const unsigned rule = given.value_or(gitWhitespaceDefault);
    const bool blanks = (rule & blankAtEol) != 0;
    if (!blanks || ownAttribute) say->trailingBlanks = blanks;
    say->blankAtEof = (rule & blankAtEof) != 0;
}
