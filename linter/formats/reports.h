// The output formats of --format: each turns findings into lines.
#pragma once

#include <memory>

#include "linter/report.h"

enum class Format { text, gnu, github, json, randveeg };

struct ReportStyle {
    bool colour = false;  // text only
    bool utf8 = false;    // the locale's character set is UTF-8
    // gnu: file names as their bytes, for an editor to open, where standard
    // output is no terminal (as grep writes them); escaped on a terminal.
    bool rawNames = false;
};

// Every format but randveeg, which prints the program's own messages.
std::unique_ptr<Report> makeReport(Format format, const ReportStyle& style);
