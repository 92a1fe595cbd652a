// The counting kernel 32 bytes at a time, with AVX2; this file alone is built with -mavx2.
#include "linecount.h"

#if defined(RANDVEEG_X86_KERNELS)

#include <immintrin.h>

namespace {

// Each step adds at most 1 to every 8-bit lane of the tallies, so they are
// summed into the 64-bit counts before the 256th step would wrap them.
constexpr std::size_t stepsPerFlush = 255;
constexpr std::size_t vectorBytes = 32;

std::uint64_t laneSum(__m256i tally)
{
    const __m256i sums = _mm256_sad_epu8(tally, _mm256_setzero_si256());
    const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) +
           static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
}

}  // namespace

void countLineEndsAvx2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    if (length < 1 + vectorBytes) {
        countLineEndsScalar(bytes, length, counts);
        return;
    }
    // The first byte pairs with the byte carried in from the previous block;
    // from then on a vector's predecessors are the 32 bytes one before it.
    countLineEndsScalar(bytes, 1, counts);
    const __m256i cr = _mm256_set1_epi8(0x0D);
    const __m256i lf = _mm256_set1_epi8(0x0A);
    std::size_t i = 1;
    while (length - i >= vectorBytes) {
        std::size_t steps = (length - i) / vectorBytes;
        if (steps > stepsPerFlush) steps = stepsPerFlush;
        __m256i crTally = _mm256_setzero_si256();
        __m256i lfTally = _mm256_setzero_si256();
        __m256i pairTally = _mm256_setzero_si256();
        for (std::size_t s = 0; s < steps; ++s, i += vectorBytes) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i));
            const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + i - 1));
            const __m256i isCr = _mm256_cmpeq_epi8(here, cr);
            const __m256i isLf = _mm256_cmpeq_epi8(here, lf);
            const __m256i isPair = _mm256_and_si256(isLf, _mm256_cmpeq_epi8(before, cr));
            // A true lane is 0xFF, that is -1: subtracting it counts one.
            crTally = _mm256_sub_epi8(crTally, isCr);
            lfTally = _mm256_sub_epi8(lfTally, isLf);
            pairTally = _mm256_sub_epi8(pairTally, isPair);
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
