// The second pass: read the accepted file as text and list every line whose
// text ends in blanks. Ends the run on every path.
#pragma once

#include "checker/engine/census.h"
#include "checker/engine/run_hold.h"
#include "checker/engine/sink.h"

// Reads from scanStart on, telling the sink each reported line and the end;
// when the census found nothing to list, the file is not read again.
void trailingBlankScan(const char* sourceName, const CheckSink* sink, RunHold* hold, const ScanStart& scanStart);
