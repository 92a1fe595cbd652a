// The counting kernel 32 bytes at a time, with AVX2; this file alone is built with -mavx2.
#include "platform/linecount.h"

#if defined(RANDVEEG_X86_KERNELS)

#include <immintrin.h>

#include "platform/linecount_vector.h"

namespace {

struct Avx2 {
    using Vector = __m256i;
    static constexpr std::size_t bytes = 32;
    static Vector load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Vector splat(char byte) { return _mm256_set1_epi8(byte); }
    // A compare's answer is a vector: 0xFF where true, 0 elsewhere.
    using Mask = Vector;
    static Vector zero() { return _mm256_setzero_si256(); }
    static Mask none() { return zero(); }
    // A true lane is 0xFF, that is -1: subtracting it counts one.
    static Vector countIn(Vector tally, Mask m) { return _mm256_sub_epi8(tally, m); }
    static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
    static Vector both(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    static Vector either(Vector a, Vector b) { return _mm256_or_si256(a, b); }
    // One look-up by the low four bits and one compare instead of two
    // compares and an OR: the table holds SPACE (0x20) at 0 and TAB (0x09)
    // at 9, so a byte equals its entry only if it is one of them; every
    // other entry is 0xFF, which no byte below 0x80 equals, and a byte of
    // 0x80 or more looks up 0, which it does not equal either.
    static Vector blank(Vector v)
    {
        const Vector table = _mm256_setr_epi8(0x20, -1, -1, -1, -1, -1, -1, -1, -1, 0x09, -1, -1, -1, -1, -1, -1,
                                              0x20, -1, -1, -1, -1, -1, -1, -1, -1, 0x09, -1, -1, -1, -1, -1, -1);
        return equal(_mm256_shuffle_epi8(table, v), v);
    }
    static bool any(Vector v) { return _mm256_testz_si256(v, v) == 0; }
    static std::uint64_t lanes(Vector v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); }
    static std::uint64_t laneSum(Vector tally)
    {
        const __m256i sums = _mm256_sad_epu8(tally, _mm256_setzero_si256());
        const __m128i halves = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(halves)) +
               static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(halves, halves)));
    }
};

}  // namespace

void countLineEndsAvx2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    countLineEndsVector<Avx2>(bytes, length, counts);
}

std::size_t passQuietLinesAvx2(const unsigned char* bytes, std::size_t from, std::size_t end,
                               std::size_t maxChars, QuietStop* stop)
{
    return passQuietLinesVector<Avx2>(bytes, from, end, maxChars, stop);
}

#endif
