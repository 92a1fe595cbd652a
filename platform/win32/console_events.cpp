// Breaks on Windows: while a registration is in force, the console's
// Ctrl+C, Ctrl+Break, close, logoff and shutdown events are raised to the
// registered handler as signal exceptions; before and after, they have the
// system's default effect (the process ends). A Ctrl+C that the process
// was started to ignore never reaches a handler: the system keeps it from
// all of them, as the user who ignored it meant.
#include <atomic>

#include "platform/doscalls.h"
#include "platform/win32/win32_breaks.h"
#include "platform/win32/wide_names.h"

namespace {

std::atomic<PEXCEPTIONREGISTRATIONRECORD> registered{nullptr};
// The thread that registered: the run's, whose waiting calls a break cuts short.
HANDLE runThread = nullptr;

std::atomic<WaitingCall> waitingCall{WaitingCall::none};
// A further break comes when standard output, after a break, has waited
// for its reader this long: in the write going on, or in one before it.
// A pipe's write end cannot tell beforehand whether a write will wait, so
// a write counts as waiting for as long as it takes.
constexpr ULONGLONG furtherBreakAfterMs = 100;
// GetTickCount64 when the write going on began after a break; 0: none.
std::atomic<ULONGLONG> writeAfterBreakBegan{0};
std::atomic<bool> outputWaitedAfterBreak{false};
std::atomic<bool> furtherBreak{false};

bool writeWaitedLongEnough()
{
    const ULONGLONG began = writeAfterBreakBegan.load();
    return began != 0 && GetTickCount64() - began >= furtherBreakAfterMs;
}

// How often a call that must end is cancelled again: the cancel may come
// just before the call begins to wait, and finds nothing to cut short.
constexpr DWORD cancelPeriodMs = 10;
// The system ends the process this long after a close event at the latest;
// the run winds down before, or the wait ends.
constexpr ULONGLONG closeWaitMs = 4500;

// Cuts short the run's call of the given kind, for as long as it waits.
void cancelWhileWaiting(WaitingCall call)
{
    while (waitingCall.load() == call && registered.load() != nullptr) {
        CancelSynchronousIo(runThread);
        Sleep(cancelPeriodMs);
    }
}

// Raises a break to the registered handler. Answers what the handler answered.
ULONG raiseBreak()
{
    PEXCEPTIONREGISTRATIONRECORD registration = registered.load();
    if (registration == nullptr) return XCPT_CONTINUE_SEARCH;
    const bool breakBefore = breakTaken();
    EXCEPTIONREPORTRECORD report = {XCPT_SIGNAL};
    const ULONG answer = registration->ExceptionHandler(&report);
    if (answer != XCPT_CONTINUE_EXECUTION) return answer;
    // The handler took it (and set the break flag): from now on no call waits.
    // A write that waits when the first break comes waits after a break
    // from now on.
    if (!breakBefore && waitingCall.load() == WaitingCall::write) {
        ULONGLONG none = 0;
        writeAfterBreakBegan.compare_exchange_strong(none, GetTickCount64());
    }
    if (breakBefore && (outputWaitedAfterBreak.load() || writeWaitedLongEnough())) {
        furtherBreak = true;
        cancelWhileWaiting(WaitingCall::write);
    }
    cancelWhileWaiting(WaitingCall::read);
    return answer;
}

BOOL WINAPI consoleEvent(DWORD event)
{
    if (!isBreakEvent(event)) return FALSE;
    if (raiseBreak() == XCPT_CONTINUE_SEARCH) return FALSE;  // nobody took it: the default effect
    // The process ends as soon as this returns from a close, logoff or
    // shutdown: first the run winds down at its next checkpoint.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        const ULONGLONG until = GetTickCount64() + closeWaitMs;
        while (registered.load() != nullptr && GetTickCount64() < until) Sleep(cancelPeriodMs);
    }
    return TRUE;
}

}  // namespace

void waitingCallBegins(WaitingCall call)
{
    if (call == WaitingCall::write && breakTaken()) writeAfterBreakBegan = GetTickCount64();
    waitingCall = call;
}

void waitingCallEnds()
{
    if (writeWaitedLongEnough()) outputWaitedAfterBreak = true;
    writeAfterBreakBegan = 0;
    waitingCall = WaitingCall::none;
}

bool furtherBreakTaken()
{
    return furtherBreak.load();
}

void raiseReaderGone()
{
    raiseBreak();
}

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    if (registered.load() != nullptr) return ERROR_BUSY;  // one registration at a time
    // Kept for the rest of the process: a handler that still runs after the
    // registration went may not meet a handle closed, or one reused.
    if (runThread == nullptr &&
        !DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &runThread, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
        runThread = nullptr;
    registered = registration;
    if (!SetConsoleCtrlHandler(consoleEvent, TRUE)) return GetLastError();
    return NO_ERROR;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    if (registered.load() != registration) return ERROR_INVALID_PARAMETER;
    SetConsoleCtrlHandler(consoleEvent, FALSE);
    registered = nullptr;
    return NO_ERROR;
}
