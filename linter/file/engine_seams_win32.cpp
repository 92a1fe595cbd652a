// The Win32 file layer's waiting calls (platform/win32/win32_breaks.h) in
// randveeg-check: no console event cuts a check's read short there, as
// the break watch takes the breaks (linter/break_watch_win32.cpp) and a
// check looks at the flag between its reads.
#include "platform/win32/win32_breaks.h"

void waitingCallBegins(WaitingCall) {}

void waitingCallEnds() {}
