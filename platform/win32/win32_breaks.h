// What the layer's own calls know of breaks on Windows
// (platform/win32/console_events.cpp), beyond the process's break flag
// (platform/breaks.h). The console's events arrive on a thread of their
// own, which takes the break for the run's thread; a call of the run's
// thread that waits is cut short from there (CancelSynchronousIo).
#pragma once

#include "platform/breaks.h"

// The run's thread is in a call that may wait: a read of the examined file,
// which a break ends, or a write of standard output, which only a further
// break ends. Each begins before the call and ends after it.
enum class WaitingCall { none, read, write };
void waitingCallBegins(WaitingCall call);
void waitingCallEnds();

// True once the handler has taken a further break: one that came when a
// write of standard output after a break had waited for a tenth of a
// second. The user's word that it is not to be waited for any longer;
// breaks that came together with the first, or before that, act as one.
bool furtherBreakTaken();

// Standard output's reader has gone: nothing more can be delivered. Raised
// to the registered handler like a request to end, so that the run ends
// quietly at its next checkpoint; nothing happens without a registration.
void raiseReaderGone();
