// The counting kernel 16 bytes at a time, with the SSE2 every x86-64 CPU has.
#include "linecount.h"

#if defined(RANDVEEG_X86_KERNELS)

#include <emmintrin.h>

namespace {

// Each step adds at most 1 to every 8-bit lane of the tallies, so they are
// summed into the 64-bit counts before the 256th step would wrap them.
constexpr std::size_t stepsPerFlush = 255;
constexpr std::size_t vectorBytes = 16;

std::uint64_t laneSum(__m128i tally)
{
    const __m128i sums = _mm_sad_epu8(tally, _mm_setzero_si128());
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
}

}  // namespace

void countLineEndsSse2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    if (length < 1 + vectorBytes) {
        countLineEndsScalar(bytes, length, counts);
        return;
    }
    // The first byte pairs with the byte carried in from the previous block;
    // from then on a vector's predecessors are the 16 bytes one before it.
    countLineEndsScalar(bytes, 1, counts);
    const __m128i cr = _mm_set1_epi8(0x0D);
    const __m128i lf = _mm_set1_epi8(0x0A);
    std::size_t i = 1;
    while (length - i >= vectorBytes) {
        std::size_t steps = (length - i) / vectorBytes;
        if (steps > stepsPerFlush) steps = stepsPerFlush;
        __m128i crTally = _mm_setzero_si128();
        __m128i lfTally = _mm_setzero_si128();
        __m128i pairTally = _mm_setzero_si128();
        for (std::size_t s = 0; s < steps; ++s, i += vectorBytes) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i - 1));
            const __m128i isCr = _mm_cmpeq_epi8(here, cr);
            const __m128i isLf = _mm_cmpeq_epi8(here, lf);
            const __m128i isPair = _mm_and_si128(isLf, _mm_cmpeq_epi8(before, cr));
            // A true lane is 0xFF, that is -1: subtracting it counts one.
            crTally = _mm_sub_epi8(crTally, isCr);
            lfTally = _mm_sub_epi8(lfTally, isLf);
            pairTally = _mm_sub_epi8(pairTally, isPair);
        }
        counts->crCount += laneSum(crTally);
        counts->lfCount += laneSum(lfTally);
        counts->crlfCount += laneSum(pairTally);
    }
    // The scalar loop finishes the left-over bytes from the last vector's byte on.
    counts->previousByte = bytes[i - 1];
    countLineEndsScalar(bytes + i, length - i, counts);
}

#endif
