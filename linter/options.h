// The command line: options as GNU programs take them, and the PATHs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "linter/formats/reports.h"
#include "linter/rules/path_rules.h"
#include "linter/report.h"

enum class ColourWhen { automatic, always, never };

struct Options {
    Format format = Format::text;
    GithubLevel githubLevel = GithubLevel::error;  // --github-level
    // What the command line says of every path's rules (--line-ends,
    // --final-newline): it says over the attributes and .editorconfig.
    RuleSay rules;
    RuleSay defaults;  // --default-line-ends: what no source says
    std::vector<std::string> excludes;  // --exclude, gitignore patterns
    // --markdown-linebreak-ext: the extensions (without their dot) whose
    // files keep a hard break of two spaces; "*": every file.
    std::vector<std::string> markdownExtensions;
    std::optional<std::string> stdinPath;  // whose rules standard input takes
    ColourWhen colour = ColourWhen::automatic;
    bool quiet = false;
    bool fix = false;  // --fix: mend what is found
    // --show-rules: each file's rules are printed, and nothing is checked.
    bool showRules = false;
    // --changed[=REV]: only the lines that differ from REV are judged.
    std::optional<std::string> changed;
    bool changedBare = false;  // --changed with no =REV: HEAD
    bool cached = false;  // --cached: the index's content against HEAD
    unsigned jobs = 0;  // 0: every CPU this process may use
    std::optional<std::string> namesFrom;
    std::vector<std::string> paths;
    bool help = false;
    bool version = false;
};

// The options, or nothing after a usage error has been told on standard error.
std::optional<Options> parseOptions(int argumentCount, char* arguments[]);
void printHelp(const char* programName);
void printVersion();
