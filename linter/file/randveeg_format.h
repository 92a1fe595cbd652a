// --format=randveeg: for one name, exactly what `randveeg NAME` prints,
// from its empty first line through the name's resolution to its outcome,
// and that outcome for the exit status.
#pragma once

#include <functional>

#include "linter/file_job.h"
#include "linter/report.h"

FileTally checkAsRandveeg(const FileJob& job, ReportBuffers& to, const std::function<void()>& wrote);
