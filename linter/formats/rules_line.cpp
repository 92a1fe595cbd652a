/*
 * Writes the rules one file is checked by as a single line, either a JSON object or text.
 * appendRulesLine puts a buffer over the caller's string and hands it to one of two writers, which
 * take the words for line ends and contents from the same two functions, so both forms agree on
 * them. checkOne calls it after the job's rules are settled, and returns without checking the
 * file.
 */
#include "linter/formats/rules_line.h"

#include "linter/formats/shown_text.h"

namespace {

std::string_view lineEndsWord(LineEndRule rule)
{
    switch (rule) {
    case LineEndRule::crlf:
        return "crlf";
    case LineEndRule::lf:
        return "lf";
    case LineEndRule::cr:
        return "cr";
    case LineEndRule::any:
        return "any";
    }
    // Reached only by a value that is none of the enumerators; the line then has nothing after its
    // "line-ends=".
    return "";
}

std::string_view contentsWord(PathRules::Contents contents)
{
    switch (contents) {
    case PathRules::Contents::detect:
        return "detect";
    case PathRules::Contents::text:
        return "text";
    case PathRules::Contents::binary:
        return "binary";
    }
    return "";
}

void appendJsonLine(AppendBuffer& to, std::string_view file, const PathRules& rules)
{
    to.add("{\"file\":\"");
    const bool replaced = appendJsonString(to, file);
    to.add('"');
    // A replaced byte cannot be got back from "file", so the exact name follows in base64: the
    // bytes 0x61 0xFF give "Yf8=". Names that are well-formed UTF-8 go without this member.
    if (replaced) {
        to.add(",\"file_base64\":\"");
        appendBase64(to, file);
        to.add('"');
    }
    to.add(",\"kind\":\"rules\",\"line_ends\":\"");
    to.add(lineEndsWord(rules.lineEnds));
    to.add("\",\"trailing_blanks\":");
    to.add(rules.trailingBlanks ? "true" : "false");
    to.add(",\"final_line_end\":");
    to.add(rules.finalLineEnd ? "true" : "false");
    to.add(",\"blank_at_eof\":");
    to.add(rules.blankAtEof ? "true" : "false");
    to.add(",\"contents\":\"");
    to.add(contentsWord(rules.contents));
    to.add("\"}\n");
}

void appendTextLine(AppendBuffer& to, std::string_view file, const PathRules& rules, bool utf8)
{
    // The locale matters here only: the JSON line is UTF-8 whatever it is.
    appendShown(to, file, utf8);
    to.add(": line-ends=");
    to.add(lineEndsWord(rules.lineEnds));
    to.add(rules.trailingBlanks ? " trailing-blanks=yes" : " trailing-blanks=no");
    to.add(rules.finalLineEnd ? " final-line-end=yes" : " final-line-end=no");
    to.add(rules.blankAtEof ? " blank-at-eof=yes" : " blank-at-eof=no");
    to.add(" contents=");
    to.add(contentsWord(rules.contents));
    to.add('\n');
}

}  // namespace

void appendRulesLine(std::string& out, std::string_view file, const PathRules& rules, Format format,
                     bool utf8)
{
    AppendBuffer to(out);
    if (format == Format::json)
        appendJsonLine(to, file, rules);
    else
        appendTextLine(to, file, rules, utf8);
}
