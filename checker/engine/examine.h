// The engine: one file examined from its opening to its outcome, told to a
// sink. The file's name is one that exists; what the outcome looks like is
// the front end's affair.
#pragma once

#include "checker/engine/sink.h"

void examineFile(const char* sourceName, const CheckSink* sink);
