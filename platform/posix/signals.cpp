// Breaks on POSIX: while a registration is in force, SIGINT, SIGQUIT,
// SIGTERM and SIGHUP are raised to the registered handler as signal
// exceptions; before and after, they have the effect they had before.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/doscalls.h"
#include "platform/posix/posix_breaks.h"

namespace {

constexpr int breakSignalCount = sizeof breakSignals / sizeof breakSignals[0];

// The actions a registration replaced, and which signals it took over: one
// that was ignored when the program started stays ignored (nohup, a script's
// background job), as the user who ignored it meant.
struct sigaction keptActions[breakSignalCount];
bool takenOver[breakSignalCount];
PEXCEPTIONREGISTRATIONRECORD volatile registered = nullptr;

// A further break: one taken when standard output, after a break, has
// waited for its reader for furtherBreakAfterNs. Breaks sent together (a
// supervisor's SIGTERM and SIGHUP, a hang-up of a stopped job) are the one
// break they stand for, also when the first wakes the run and its wait
// begins before the next lands; a user who sees the run wait and breaks
// again means the wait to end.
volatile sig_atomic_t furtherBreak = 0;
constexpr long long furtherBreakAfterNs = 100 * 1000 * 1000;
// CLOCK_MONOTONIC when output first waited after a break; 0: not yet. Set by
// the run, read by the handler: lock-free, so safe in signal context.
std::atomic<long long> outputWaitBeganNs{0};
static_assert(std::atomic<long long>::is_always_lock_free);

long long monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
    return static_cast<long long>(now.tv_sec) * 1000 * 1000 * 1000 + now.tv_nsec;
}

bool outputWaitedLongEnough()
{
    const long long began = outputWaitBeganNs.load();
    return began != 0 && monotonicNs() - began >= furtherBreakAfterNs;
}

// After a break, SIGALRM every watchdogPeriodNs until the registration goes:
// a call that blocks although a break is pending (it came just before the
// call began) is interrupted within that time and gives up.
constexpr long watchdogPeriodNs = 20 * 1000 * 1000;
timer_t watchdog;
bool watchdogReady = false;
struct sigaction keptAlarmAction;

void interruptOnly(int) {}

void armWatchdog()
{
    if (!watchdogReady) return;
    const itimerspec period = {{0, watchdogPeriodNs}, {0, watchdogPeriodNs}};
    timer_settime(watchdog, 0, &period, nullptr);  // async-signal-safe
}

int indexOf(int number)
{
    for (int i = 0; i < breakSignalCount; ++i)
        if (breakSignals[i] == number) return i;
    return -1;
}

// Raises a break to the registered handler. Safe in signal context: the
// handler only stores. Answers what the handler answered.
ULONG raiseBreak()
{
    PEXCEPTIONREGISTRATIONRECORD registration = registered;
    if (registration == nullptr) return XCPT_CONTINUE_SEARCH;
    const bool breakBefore = breakTaken();
    EXCEPTIONREPORTRECORD report = {XCPT_SIGNAL};
    const ULONG answer = registration->ExceptionHandler(&report);
    // The handler took it (and set the break flag): from now on no call waits.
    if (answer == XCPT_CONTINUE_EXECUTION) {
        if (breakBefore && outputWaitedLongEnough()) furtherBreak = 1;
        armWatchdog();
    }
    return answer;
}

void dispatchSignal(int number)
{
    const int saved = errno;  // the interrupted code may be about to read it
    const int index = indexOf(number);
    if (index < 0) return;
    if (raiseBreak() == XCPT_CONTINUE_SEARCH) {
        // Nobody took it: the effect it had before the registration.
        sigaction(number, &keptActions[index], nullptr);
        raise(number);
    }
    errno = saved;
}

void startWatchdog(const sigset_t& breakMask)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = interruptOnly;
    action.sa_mask = breakMask;
    if (sigaction(SIGALRM, &action, &keptAlarmAction) != 0) return;
    sigevent event;
    std::memset(&event, 0, sizeof event);
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    watchdogReady = timer_create(CLOCK_MONOTONIC, &event, &watchdog) == 0;
    if (!watchdogReady) sigaction(SIGALRM, &keptAlarmAction, nullptr);
}

void stopWatchdog()
{
    if (!watchdogReady) return;
    timer_delete(watchdog);  // disarmed first: no SIGALRM may meet the old action
    watchdogReady = false;
    sigaction(SIGALRM, &keptAlarmAction, nullptr);
}

}  // namespace

bool furtherBreakTaken()
{
    return furtherBreak != 0;
}

void outputWaitsAfterBreak()
{
    if (outputWaitBeganNs.load() == 0) {
        const long long now = monotonicNs();
        outputWaitBeganNs.store(now != 0 ? now : 1);
    }
}

void raiseReaderGone()
{
    raiseBreak();
}

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    if (registered != nullptr) return EBUSY;  // one registration at a time
    registered = registration;
    sigset_t breakMask;
    sigemptyset(&breakMask);
    for (const int number : breakSignals) sigaddset(&breakMask, number);
    startWatchdog(breakMask);

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = dispatchSignal;
    // No SA_RESTART: a break must cut short a read or a write that waits,
    // or Ctrl+C on a run piped into a pager would wait for the pager.
    action.sa_flags = 0;
    action.sa_mask = breakMask;
    for (int i = 0; i < breakSignalCount; ++i) {
        takenOver[i] = false;
        if (sigaction(breakSignals[i], nullptr, &keptActions[i]) != 0) continue;
        if (keptActions[i].sa_handler == SIG_IGN) continue;
        takenOver[i] = sigaction(breakSignals[i], &action, nullptr) == 0;
    }
    return NO_ERROR;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    if (registered != registration) return EINVAL;
    for (int i = 0; i < breakSignalCount; ++i)
        if (takenOver[i]) sigaction(breakSignals[i], &keptActions[i], nullptr);
    stopWatchdog();
    registered = nullptr;
    return NO_ERROR;
}
