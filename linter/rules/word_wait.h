// Sleeping on a word of memory until another thread changes it, and waking
// every thread that sleeps on it: a futex on Linux, WaitOnAddress on
// Windows. The sleeper is woken alone, by the word it sleeps on.
#pragma once

#include <atomic>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
#else
#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Sleeps while `word` holds `value`; may return early, for the caller to look again.
inline void sleepWhile(const std::atomic<int>& word, int value)
{
    int* address = const_cast<int*>(reinterpret_cast<const int*>(&word));
#ifdef _WIN32
    WaitOnAddress(address, &value, sizeof value, INFINITE);
#else
    syscall(SYS_futex, address, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
#endif
}

inline void wakeAllOn(const std::atomic<int>& word)
{
    int* address = const_cast<int*>(reinterpret_cast<const int*>(&word));
#ifdef _WIN32
    WakeByAddressAll(address);
#else
    syscall(SYS_futex, address, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#endif
}
