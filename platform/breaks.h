// The break: Ctrl+C, Ctrl+\, a request to end, a hang-up. One flag for the
// whole process, whoever takes the break for it: randveeg's handler, raised
// by the POSIX layer's signal dispatch, or a front end that waits for the
// signals on a thread of its own. The layer's own calls read it too: after
// a break nothing waits on a file.
#pragma once

#include <atomic>
#include <csignal>

#ifndef _WIN32
// The signals that are breaks. On Windows the console's events are
// (platform/win32/console_events.cpp).
inline constexpr int breakSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
#endif

// 0 at the start; set to 1 by requestBreak, never reset. Atomic: a signal
// handler stores it, and other threads than the one that reads it may.
extern std::atomic<int> breakRequested;

// The one way to take a break: sets breakRequested, then wakes whoever
// waits for a break (setBreakWake). Safe in a signal handler as long as
// no wake is set, or the one set is itself safe there.
void requestBreak();

// From now on requestBreak calls `waker` after setting the flag; nullptr:
// nothing to wake.
void setBreakWake(void (*waker)());

// Whether a break has been taken.
inline bool breakTaken()
{
    return breakRequested.load() != 0;
}
