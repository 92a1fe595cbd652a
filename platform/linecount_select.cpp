#include "platform/linecount.h"

#include <atomic>

#if defined(RANDVEEG_X86_KERNELS)

bool cpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

bool cpuHasAvx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0;
}

namespace {

// The CPU does not change while the program runs: ask it once. Threads that
// ask at the same time get the same answer, so a relaxed atomic does (a
// guarded static would pull in the C++ run-time library for its lock).
template <typename Kernel>
Kernel chosenOnce(std::atomic<Kernel>& chosen, Kernel withAvx512, Kernel withAvx2, Kernel withSse2)
{
    Kernel kernel = chosen.load(std::memory_order_relaxed);
    if (kernel == nullptr) {
        kernel = cpuHasAvx512() ? withAvx512 : cpuHasAvx2() ? withAvx2 : withSse2;
        chosen.store(kernel, std::memory_order_relaxed);
    }
    return kernel;
}

}  // namespace

LineEndCounter lineEndCounter()
{
    static std::atomic<LineEndCounter> chosen{nullptr};
    return chosenOnce(chosen, countLineEndsAvx512, countLineEndsAvx2, countLineEndsSse2);
}

QuietLinePass quietLinePass()
{
    static std::atomic<QuietLinePass> chosen{nullptr};
    return chosenOnce(chosen, passQuietLinesAvx512, passQuietLinesAvx2, passQuietLinesSse2);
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
