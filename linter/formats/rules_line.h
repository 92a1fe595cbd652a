// --show-rules: the rules a file is checked by, one line for each file, in
// words that stay the same from release to release (scripts read them):
//   src/a.c: line-ends=crlf trailing-blanks=yes final-line-end=no contents=detect
// and under --format=json one object a line, the name as the JSON format
// writes every name:
//   {"file":"src/a.c","kind":"rules","line_ends":"crlf","trailing_blanks":true,
//    "final_line_end":false,"contents":"detect"}
#pragma once

#include <string>
#include <string_view>

#include "linter/formats/reports.h"
#include "linter/rules/path_rules.h"

// Appends the file's line: JSON for Format::json, the text line for every
// other format, its name shown as the text format shows names.
void appendRulesLine(std::string& out, std::string_view file, const PathRules& rules, Format format,
                     bool utf8);
