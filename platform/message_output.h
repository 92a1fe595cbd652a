// Standard output of a platform layer: the messages of platform/runtime.h
// are formatted into one buffer (platform/message_output.cpp), which the
// layer delivers with its own writes (deliverOutput).
#pragma once

#include <cstddef>

// On a terminal each message is delivered as it is printed; the layer says
// whether standard output is one, at the process's start.
extern bool outputToTerminal;
// Nothing more is delivered: a write failed, or a further break came while
// output waited; set by the layer. What reached standard output is then a
// prefix of the run's output, never a stretch with a gap in it.
extern bool outputStopped;

// Writes the bytes to standard output, as far as the layer's rules of
// delivery allow (the buffer calls it when full and on outputFlush).
void deliverOutput(const char* bytes, std::size_t count);
