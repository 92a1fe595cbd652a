// The output formats of --format: each turns findings into lines.
#pragma once

#include <memory>
#include <string_view>

#include "linter/report.h"

enum class Format { text, gnu, github, json, sarif, codequality, junit, checkstyle, randveeg };

// --github-level: what the github format's annotations of findings are.
enum class GithubLevel { error, warning, notice };

struct ReportStyle {
    bool colour = false;  // text only
    bool utf8 = false;    // the locale's character set is UTF-8
    // gnu: file names as their bytes, for an editor to open, where standard
    // output is no terminal (as grep writes them); escaped on a terminal.
    bool rawNames = false;
    GithubLevel githubLevel = GithubLevel::error;
    std::string_view version = {};  // the program's, for the formats that name it
};

// "randveeg-check: FILE: message" on standard error, the name shown as
// appendShown shows it.
void appendErrorLine(std::string& err, std::string_view file, std::string_view message, bool utf8);

// The summary line, in the locale's language or in English.
void appendSummaryLine(std::string& out, const RunTotals& totals, bool translated);

// Every format but randveeg, which prints the program's own messages.
std::unique_ptr<Report> makeReport(Format format, const ReportStyle& style);
