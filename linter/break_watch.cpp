#include "linter/break_watch.h"

#include <pthread.h>
#include <system_error>

#include "platform/breaks.h"

BreakWatch::BreakWatch()
{
    sigemptyset(&watched_);
    for (const int number : breakSignals) {
        struct sigaction old = {};
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaddset(&watched_, number);
    }
    pthread_sigmask(SIG_BLOCK, &watched_, nullptr);
    for (const int number : breakSignals)
        if (sigismember(&watched_, number) == 1) wakeSignal_ = number;
    if (wakeSignal_ == 0) return;
    try {
        waiter_ = std::thread([this] { wait(); });
    } catch (const std::system_error&) {
        // No thread to wait for them: the break signals keep their default
        // action, which ends the run at once by the same signal.
        pthread_sigmask(SIG_UNBLOCK, &watched_, nullptr);
    }
}

BreakWatch::~BreakWatch()
{
    if (!waiter_.joinable()) return;
    // One of the watched signals, sent to the waiting thread alone, ends
    // its wait; it finds stopping_ set and takes no break.
    stopping_ = true;
    pthread_kill(waiter_.native_handle(), wakeSignal_);
    waiter_.join();
}

void BreakWatch::wait()
{
    for (;;) {
        const int number = sigwaitinfo(&watched_, nullptr);
        if (stopping_) return;
        if (number <= 0) continue;
        if (taken_.load() != 0) {
            // A second break while the run winds down: it ends at once.
            taken_ = number;
            endBySignal();
        }
        taken_ = number;
        requestBreak();
    }
}

void BreakWatch::endBySignal()
{
    const int number = taken_.load();
    if (number == 0) return;
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    // Raised at this thread, whose mask then lets it through; SIGQUIT's
    // default is a core dump where the limits allow one, as for any program.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}
