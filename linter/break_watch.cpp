#include "linter/break_watch.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <pthread.h>
#include <system_error>

#include "linter/fix/new_file.h"
#include "linter/output.h"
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
    // Before any break: a wait without end.
    while (taken_.load() == 0) {
        const int number = sigwaitinfo(&watched_, nullptr);
        if (stopping_) return;
        if (number <= 0) continue;
        taken_ = number;
        requestBreak();
    }
    // The run winds down. What cannot look at the flag (a read of the names
    // from a pipe that sends nothing) must not keep it going: past
    // windDownTime, or at a further break, the process ends, once the line
    // being written is finished.
    const auto deadline = std::chrono::steady_clock::now() + windDownTime;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) break;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec wait = {static_cast<time_t>(seconds.count()),
                               static_cast<long>(std::chrono::nanoseconds(left - seconds).count())};
        const int number = sigtimedwait(&watched_, nullptr, &wait);
        if (stopping_) return;
        if (number > 0) {
            taken_ = number;
            break;
        }
        if (errno == EAGAIN) break;
    }
    closeOutputs(lineFinishTime + std::chrono::milliseconds(200));
    endBySignal();
}

void BreakWatch::endBySignal()
{
    const int number = taken_.load();
    if (number == 0) return;
    // A copy of --fix that is being written under a name of its own goes
    // first: the signal leaves no chance to.
    removeCopiesLeft();
    std::signal(number, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    // Raised at this thread, whose mask then lets it through; SIGQUIT's
    // default is a core dump where the limits allow one, as for any program.
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
}
