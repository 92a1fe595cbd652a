// Breaks on POSIX: while a registration is in force, SIGINT, SIGQUIT,
// SIGTERM and SIGHUP are raised to the registered handler as signal
// exceptions; before and after, they have the effect they had before.
#include <cerrno>
#include <csignal>
#include <cstring>

#include "../doscalls.h"

namespace {

struct BreakSignal {
    int number;
    ULONG kind;  // the XCPT_SIGNAL_* kind the handler is told
};

constexpr BreakSignal breakSignals[] = {
    {SIGINT, XCPT_SIGNAL_INTR},
    {SIGQUIT, XCPT_SIGNAL_BREAK},
    {SIGTERM, XCPT_SIGNAL_KILLPROC},
    {SIGHUP, XCPT_SIGNAL_KILLPROC},
};
constexpr int breakSignalCount = sizeof breakSignals / sizeof breakSignals[0];

struct sigaction keptActions[breakSignalCount];
PEXCEPTIONREGISTRATIONRECORD volatile registered = nullptr;

int indexOf(int number)
{
    for (int i = 0; i < breakSignalCount; ++i)
        if (breakSignals[i].number == number) return i;
    return -1;
}

// Runs in signal context: it builds the report on the stack and calls the
// handler, which may only store.
void dispatchSignal(int number)
{
    const int index = indexOf(number);
    PEXCEPTIONREGISTRATIONRECORD registration = registered;
    if (index < 0) return;
    ULONG answer = XCPT_CONTINUE_SEARCH;
    if (registration != nullptr) {
        EXCEPTIONREPORTRECORD report = {};
        report.ExceptionNum = XCPT_SIGNAL;
        report.cParameters = 1;
        report.ExceptionInfo[0] = breakSignals[index].kind;
        answer = registration->ExceptionHandler(&report, registration, nullptr, nullptr);
    }
    if (answer != XCPT_CONTINUE_SEARCH) return;  // taken, or to be ignored
    // Nobody took it: the effect it had before the registration.
    sigaction(number, &keptActions[index], nullptr);
    raise(number);
}

}  // namespace

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    registration->prev_structure = registered;
    registered = registration;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = dispatchSignal;
    action.sa_flags = SA_RESTART;  // reads and writes go on after a break
    sigemptyset(&action.sa_mask);
    for (const BreakSignal& s : breakSignals) sigaddset(&action.sa_mask, s.number);
    for (int i = 0; i < breakSignalCount; ++i) sigaction(breakSignals[i].number, &action, &keptActions[i]);
    return NO_ERROR;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    if (registered != registration) return EINVAL;
    for (int i = 0; i < breakSignalCount; ++i) sigaction(breakSignals[i].number, &keptActions[i], nullptr);
    registered = registration->prev_structure;
    return NO_ERROR;
}

APIRET DosAcknowledgeSignalException(ULONG)
{
    // POSIX delivers each signal once and needs no acknowledgement.
    return NO_ERROR;
}
