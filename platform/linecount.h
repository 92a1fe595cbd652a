// The census's counting kernel: CR bytes, LF bytes, and LF bytes directly
// after a CR, over consecutive blocks of one file.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineEndCounts {
    std::uint64_t crCount;
    std::uint64_t lfCount;
    std::uint64_t crlfCount;
    // The byte before the next block's first byte (0 before the first block),
    // so that a CR ending one block pairs with an LF starting the next.
    unsigned char previousByte;
};

using LineEndCounter = void (*)(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);

// The reference: one byte at a time. Every faster kernel must agree with it.
void countLineEndsScalar(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);

// On x86-64 the vector kernels are built too (linecount_sse2.cpp and
// linecount_avx2.cpp, the latter alone with -mavx2).
#if defined(__x86_64__)
#define RANDVEEG_X86_KERNELS 1
#endif

#if defined(RANDVEEG_X86_KERNELS)
// 16 bytes a step; every x86-64 CPU has SSE2.
void countLineEndsSse2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);
// 32 bytes a step; only to be called when the CPU has AVX2.
void countLineEndsAvx2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);
// Whether this CPU runs countLineEndsAvx2.
bool cpuHasAvx2();
#endif

// The fastest kernel this CPU runs, chosen on the first call and kept.
LineEndCounter lineEndCounter();
