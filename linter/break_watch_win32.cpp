// Breaks on Windows (linter/break_watch.h): the console's Ctrl+C,
// Ctrl+Break, close, logoff and shutdown events, which the system hands to
// a thread of its own for each. The first is the run's break; a further
// one, or a wind-down longer than windDownTime, ends the process as soon
// as no line is being written, as a Ctrl+C ends a console program:
// STATUS_CONTROL_C_EXIT. A close, logoff or shutdown ends the process
// once its handler returns, so the handler waits for the wind-down.
#include "linter/break_watch.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "linter/fix/new_file.h"
#include "linter/output.h"
#include "platform/breaks.h"
#include "platform/win32/windows_api.h"

namespace {

std::atomic<BreakWatch*> watching{nullptr};
std::atomic<bool> ending{false};

// The signal whose default a break stands for: the run says so as on POSIX.
int signalOf(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
}

BOOL WINAPI consoleEvent(DWORD event)
{
    if (!isBreakEvent(event)) return FALSE;
    BreakWatch* watch = watching.load();
    if (watch == nullptr) return FALSE;
    watch->taken(signalOf(event));
    return TRUE;
}

}  // namespace

BreakWatch::BreakWatch()
{
    watching = this;
    // A Ctrl+C that the process was started to ignore never comes here: the
    // system keeps it from every handler.
    if (!SetConsoleCtrlHandler(consoleEvent, TRUE)) watching = nullptr;
}

BreakWatch::~BreakWatch()
{
    stopping_ = true;
    SetConsoleCtrlHandler(consoleEvent, FALSE);
    watching = nullptr;
}

void BreakWatch::taken(int number)
{
    int none = 0;
    if (!taken_.compare_exchange_strong(none, number)) {
        // A further break: the end comes now, once the line is written.
        closeOutputs(lineFinishTime);
        endBySignal();
        return;
    }
    requestBreak();
    // The run winds down; what cannot look at the flag must not keep it
    // going past windDownTime.
    const auto deadline = std::chrono::steady_clock::now() + windDownTime;
    while (!stopping_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stopping_) {
        // The run is over and ends by the break itself; a close event's
        // handler waits for that, as the process ends when it returns.
        while (!ending.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    closeOutputs(lineFinishTime + std::chrono::milliseconds(200));
    endBySignal();
}

void BreakWatch::endBySignal()
{
    if (taken_.load() == 0) return;
    ending = true;
    // A copy of --fix that is being written under a name of its own goes
    // first.
    removeCopiesLeft();
    std::fflush(stderr);
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}
