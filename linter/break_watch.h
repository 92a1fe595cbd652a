// Breaks for the whole process: Ctrl+C, Ctrl+\, a request to end, a
// hang-up. One thread waits for them and takes the first as the process's
// break (platform/breaks.h): every file being checked winds down, and
// whoever waits for a break is woken. A further break, or a wind-down that
// takes longer than windDownTime, ends the process by the signal as soon as
// no line is being written.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "linter/system_calls.h"

// How long a run may take to wind down after a break. Its own work looks
// at the flag every block; this bounds what cannot.
inline constexpr auto windDownTime = std::chrono::seconds(1);

class BreakWatch {
public:
    // Blocks the break signals in the calling thread, so that the threads
    // started after it inherit the mask, and starts the waiting thread. A
    // signal ignored at the start (nohup, a background job) stays ignored.
    // When no thread can be started, the signals keep their default action.
    BreakWatch();
    ~BreakWatch();
    BreakWatch(const BreakWatch&) = delete;
    BreakWatch& operator=(const BreakWatch&) = delete;

    // The first break's signal, 0 while none came.
    int signal() const { return taken_.load(); }
    // After a break, ends the process by that signal, as its default
    // action does, so that a shell sees 128 + its number and stops a loop.
    void endBySignal();

#ifdef _WIN32
    // The console's handler: a break of the given signal's kind came.
    void taken(int number);
#endif

private:
    void wait();

    sigset_t watched_;
    int wakeSignal_ = 0;  // 0: every break signal is ignored, nothing to wait for
    std::atomic<int> taken_{0};
    std::atomic<bool> stopping_{false};
    std::thread waiter_;
};
