#include "linecount.h"

#include <atomic>

#if defined(RANDVEEG_X86_KERNELS)

bool cpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

LineEndCounter lineEndCounter()
{
    // The CPU does not change while the program runs: ask it once. Threads
    // that ask at the same time get the same answer, so a relaxed atomic
    // does (a guarded static would pull in the C++ run-time library for its
    // lock).
    static std::atomic<LineEndCounter> chosen{nullptr};
    LineEndCounter counter = chosen.load(std::memory_order_relaxed);
    if (counter == nullptr) {
        counter = cpuHasAvx2() ? countLineEndsAvx2 : countLineEndsSse2;
        chosen.store(counter, std::memory_order_relaxed);
    }
    return counter;
}

QuietLinePass quietLinePass()
{
    static std::atomic<QuietLinePass> chosen{nullptr};
    QuietLinePass pass = chosen.load(std::memory_order_relaxed);
    if (pass == nullptr) {
        pass = cpuHasAvx2() ? passQuietLinesAvx2 : passQuietLinesSse2;
        chosen.store(pass, std::memory_order_relaxed);
    }
    return pass;
}

#elif defined(RANDVEEG_NEON_KERNELS) && defined(__aarch64__)

LineEndCounter lineEndCounter()
{
    return countLineEndsNeon;
}

QuietLinePass quietLinePass()
{
    return passQuietLinesNeon;
}

#else

LineEndCounter lineEndCounter()
{
    return countLineEndsScalar;
}

QuietLinePass quietLinePass()
{
    return passQuietLinesScalar;
}

#endif
