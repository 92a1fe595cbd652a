// git's whitespace rules for a path: its `whitespace` attribute, else the
// repository's core.whitespace, read as git reads them. A list changes
// git's default set (blank-at-eol, blank-at-eof, space-before-tab); each
// name may be cut short to any start of it, the first name in git's own
// order that starts so being the one meant (trail: trailing-space, which
// is blank-at-eol and blank-at-eof together); `-` before a name turns it
// off. The attribute set turns on every class but cr-at-eol and
// tab-in-indent, unset turns all off, a value is a list of its own.
//
// randveeg-check checks two of the classes: blank-at-eol (trailing blanks)
// and blank-at-eof (blank lines at the end of the file).
#pragma once

#include <optional>
#include <string_view>

#include "linter/rules/path_rules.h"

// The classes, as git's bits.
enum GitWhitespaceClass : unsigned {
    blankAtEol = 1U << 6,
    spaceBeforeTab = 1U << 7,
    indentWithNonTab = 1U << 8,
    crAtEol = 1U << 9,
    blankAtEof = 1U << 10,
    tabInIndent = 1U << 11,
};

inline constexpr unsigned gitWhitespaceDefault = blankAtEol | blankAtEof | spaceBeforeTab;

// A list as core.whitespace or a `whitespace=` value gives it, from git's
// default set.
unsigned parseGitWhitespace(std::string_view list);

// What git check-attr answers for `whitespace` (set, unset, unspecified
// or the value) and core.whitespace (unset: not configured) make of the
// path: unset where neither says anything, and git's default holds.
std::optional<unsigned> gitWhitespaceOf(std::string_view attribute, const std::optional<std::string_view>& core);

// What the classes say of the path's rules (unset: git's default).
// Trailing blanks are said off
// where the rule turns blank-at-eol off, and on only where the path's own
// attribute asks for it: core.whitespace that leaves the class as git has
// it says nothing, so that .editorconfig may still turn it off. Blank
// lines at the end are said on or off, git's default being on.
void takeGitWhitespace(const std::optional<unsigned>& rule, bool ownAttribute, RuleSay* say);
