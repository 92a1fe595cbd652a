// One file checked from its name to its findings, reported in the chosen
// format.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "linter/file_job.h"
#include "linter/formats/reports.h"
#include "linter/report.h"

struct CheckSettings {
    Format format = Format::text;
    Report* report = nullptr;
    bool utf8 = false;                                 // the locale's character set is UTF-8
    bool showRules = false;                            // each file's rules are printed, not checked
    // --markdown-linebreak-ext: the files that keep hard breaks, by name.
    std::vector<std::string> markdownExtensions = {};
};

// Appends the file's report to `to`, in every format but randveeg's
// (randveeg_format.h), calling `wrote` after each piece so that a long
// report can be written out on the way. A break leaves the report at a
// whole finding.
FileTally checkFile(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                    const std::function<void()>& wrote);

// A file that cannot be checked, before it is opened (a walk's failure, a
// name that is not a regular file): reported as the format reports errors.
FileTally reportProblem(const FileJob& job, const CheckSettings& settings, ReportBuffers& to,
                        const Problem& problem);
