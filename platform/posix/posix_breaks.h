// What the layer's own calls know of breaks (platform/posix/signals.cpp),
// beyond the process's break flag (platform/breaks.h).
#pragma once

#include "platform/breaks.h"

// A call on a file that a signal interrupts retries only while no break is
// taken: after a break nothing waits on a file, so the run reaches its next
// checkpoint. Standard output still delivers what was printed, waiting for
// its reader. After a break a watchdog interrupts every blocked call again
// within a few milliseconds, so a break that lands just before a call
// blocks cannot leave it waiting.

// True once the handler has taken a break after the first: the user's word
// that output waiting for its reader is not to be waited for any longer.
bool furtherBreakTaken();

// Standard output's reader has gone: nothing more can be delivered. Raised
// to the registered handler like a request to end, so that the run ends
// quietly at its next checkpoint; nothing happens without a registration.
void raiseReaderGone();
