// What the layer's own calls know of breaks (platform/posix/signals.cpp).
#pragma once

#include <csignal>

// The signals that are breaks: Ctrl+C, Ctrl+\, a request to end and a
// hang-up.
inline constexpr int breakSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// True once the registered handler has taken a break. A call on a file that
// a signal interrupts retries only while this is false: after a break
// nothing waits on a file, so the run reaches its next checkpoint. Standard
// output still delivers what was printed, waiting for its reader.
// After a break a watchdog interrupts every blocked call again within a few
// milliseconds, so a break that lands just before a call blocks cannot
// leave it waiting.
bool breakTaken();
// True once the handler has taken a break after the first: the user's word
// that output waiting for its reader is not to be waited for any longer.
bool furtherBreakTaken();

// Standard output's reader has gone: nothing more can be delivered. Raised
// to the registered handler like a request to end, so that the run ends
// quietly at its next checkpoint; nothing happens without a registration.
void raiseReaderGone();
