// What one path asks of its file: the kind of its line ends, whether
// trailing blanks and a missing line end at the end of the file count, and
// whether it is text at all. Each source of rules (the command line, git's
// attributes, .editorconfig) may say some of it; the first that says a
// thing decides it, and what none says is the default.
#pragma once

#include <initializer_list>
#include <iterator>
#include <optional>

#include "linter/report.h"

// The kind every line end must be; any: one kind, whichever the file begins with.
enum class LineEndRule { crlf, lf, cr, any };

struct PathRules {
    LineEndRule lineEnds = LineEndRule::crlf;
    bool trailingBlanks = true;  // blanks that end a line are findings
    bool finalLineEnd = false;   // the last line must end in a line end
    // What the attributes say of the contents: detect (a NUL byte makes it
    // binary), text whatever it holds, or binary without a look.
    enum class Contents { detect, text, binary } contents = Contents::detect;

    // The kind the listing expects; unset: the kind of the first line end.
    std::optional<LineEnd> expected() const
    {
        switch (lineEnds) {
        case LineEndRule::crlf: return LineEnd::crlf;
        case LineEndRule::lf: return LineEnd::lf;
        case LineEndRule::cr: return LineEnd::cr;
        case LineEndRule::any: break;
        }
        return std::nullopt;
    }
};

// One source's say: unset where it says nothing.
struct RuleSay {
    std::optional<LineEndRule> lineEnds;
    std::optional<bool> trailingBlanks;
    std::optional<bool> finalLineEnd;
    std::optional<PathRules::Contents> contents;
};

// The rules of a path from its sources, the first first: each says over
// those after it.
inline PathRules rulesFrom(std::initializer_list<RuleSay> sources)
{
    PathRules rules;
    for (auto say = std::rbegin(sources); say != std::rend(sources); ++say) {
        if (say->lineEnds) rules.lineEnds = *say->lineEnds;
        if (say->trailingBlanks) rules.trailingBlanks = *say->trailingBlanks;
        if (say->finalLineEnd) rules.finalLineEnd = *say->finalLineEnd;
        if (say->contents) rules.contents = *say->contents;
    }
    return rules;
}
