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

// True once the handler has taken a further break: one that came when
// standard output had waited for its reader after a break for a tenth of a
// second. The user's word that it is not to be waited for any longer; breaks
// that came together with the first, or before that, act as one.
bool furtherBreakTaken();

// Standard output, after a break, begins to wait for its reader: from the
// first such wait on, the time runs after which a break is a further one.
void outputWaitsAfterBreak();

// Standard output's reader has gone: nothing more can be delivered. Raised
// to the registered handler like a request to end, so that the run ends
// quietly at its next checkpoint; nothing happens without a registration.
void raiseReaderGone();
