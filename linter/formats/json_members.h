// What the JSON format shares with the other formats written in JSON.
#pragma once

#include "linter/formats/append_buffer.h"
#include "linter/report.h"

// The summary's counts as members, "files":N first, without braces.
void appendSummaryMembers(AppendBuffer& out, const RunTotals& totals);
