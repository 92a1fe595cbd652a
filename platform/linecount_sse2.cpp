// The counting kernel 16 bytes at a time, with the SSE2 every x86-64 CPU has.
#include "platform/linecount.h"

#if defined(RANDVEEG_X86_KERNELS)

#include <emmintrin.h>

#include "platform/linecount_vector.h"

namespace {

struct Sse2 {
    using Vector = __m128i;
    static constexpr std::size_t bytes = 16;
    static Vector load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Vector splat(char byte) { return _mm_set1_epi8(byte); }
    // A compare's answer is a vector: 0xFF where true, 0 elsewhere.
    using Mask = Vector;
    static Vector zero() { return _mm_setzero_si128(); }
    static Mask none() { return zero(); }
    // A true lane is 0xFF, that is -1: subtracting it counts one.
    static Vector countIn(Vector tally, Mask m) { return _mm_sub_epi8(tally, m); }
    static Vector equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
    static Vector both(Vector a, Vector b) { return _mm_and_si128(a, b); }
    static Vector either(Vector a, Vector b) { return _mm_or_si128(a, b); }
    static Vector blank(Vector v) { return either(equal(v, splat(' ')), equal(v, splat('\t'))); }
    static bool any(Vector v) { return _mm_movemask_epi8(v) != 0; }
    static std::uint64_t lanes(Vector v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
    static std::uint64_t laneSum(Vector tally)
    {
        const __m128i sums = _mm_sad_epu8(tally, _mm_setzero_si128());
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
};

}  // namespace

void countLineEndsSse2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    countLineEndsVector<Sse2>(bytes, length, counts);
}

std::size_t passQuietLinesSse2(const unsigned char* bytes, std::size_t from, std::size_t end,
                               std::size_t maxChars, QuietStop* stop)
{
    return passQuietLinesVector<Sse2>(bytes, from, end, maxChars, stop);
}

#endif
