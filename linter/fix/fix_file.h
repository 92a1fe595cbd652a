// --fix: a file whose check found something is mended as its path's rules
// ask, and what was done is reported after its findings.
#pragma once

#include "linter/file/file_check.h"
#include "linter/file_job.h"
#include "linter/fix/line_set.h"
#include "linter/report.h"

// Mends the file of `job` when `tally` says its check found something
// and read it whole; a binary, unreadable or unchecked file is never
// written. `only`: the lines that may be mended; nullptr: all.
void mendFile(const FileJob& job, const CheckSettings& settings, FileTally& tally, ReportBuffers& to,
              const LineSet* only = nullptr);
