// The sink of the randveeg program: every finding printed as the message
// catalogue has it, byte for byte.
#pragma once

#include "checker/engine/sink.h"

extern const CheckSink catalogueSink;
