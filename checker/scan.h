// The second pass: read the accepted file as text and list every line whose
// text ends in blanks. Ends the run on every path.
#pragma once

#include "run_hold.h"

void trailingBlankScan(const char* sourceName, RunHold* hold);
