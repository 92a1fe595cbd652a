// The run from the argument to the outcome, once for both front ends:
// randveeg's entry routine, and randveeg-check's --format=randveeg for each
// name.
#pragma once

#include "checker/engine/sink.h"

// Prints the empty line, then the usage text or the resolution's message,
// or examines the one file the argument names and tells the outcome to
// `sink`. True exactly when the file was examined.
bool runOnArgument(int argumentCount, char* arguments[], const CheckSink* sink);

// The program's entry routine. Always returns 0: the outcome is told by the
// output alone.
int randveegRun(int argumentCount, char* arguments[]);
