// The program's messages: English in the source, the locale's language and
// character set on output (gettext, text domain randveeg-check), or always
// English where machines read them (JSON).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "linter/report.h"

// Takes the locale from the environment and finds the catalogues beside
// the program: <its directory>/../share/locale, so that an installed copy
// and a build tree both find theirs. Returns whether the locale's
// character set is UTF-8.
bool startMessages();

// The message in the locale's language, or English when !translated.
const char* tr(const char* english, bool translated = true);
const char* trPlural(const char* singular, const char* plural, std::uint64_t n, bool translated = true);

// printf-style formatting into a string.
std::string formatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The system's words for an errno, in the locale's language or in English.
std::string errorText(int error, bool translated = true);

const char* lineEndName(LineEnd kind);
// The message for a finding, good until the thread's next call: a
// report-heavy file has one per tenth line, and no string is made for each.
std::string_view findingMessage(const Finding& finding, bool translated);
std::string problemMessage(const Problem& problem, bool translated);
// Why a file was skipped, for the formats that tell it in words.
const char* skippedMessage(SkipReason why, bool translated);
