#include "linecount.h"

#if defined(RANDVEEG_X86_KERNELS)

bool cpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

LineEndCounter lineEndCounter()
{
    // The CPU does not change while the program runs: ask it once. The
    // program has one thread, so a plain variable does (a guarded static
    // would pull in the C++ run-time library for its lock).
    static LineEndCounter chosen = nullptr;
    if (chosen == nullptr) chosen = cpuHasAvx2() ? countLineEndsAvx2 : countLineEndsSse2;
    return chosen;
}

QuietLinePass quietLinePass()
{
    static QuietLinePass chosen = nullptr;
    if (chosen == nullptr) chosen = cpuHasAvx2() ? passQuietLinesAvx2 : passQuietLinesSse2;
    return chosen;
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
