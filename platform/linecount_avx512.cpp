// The counting kernel 64 bytes at a time, with AVX-512BW; this file alone is
// built with its flags. A compare answers in a mask register, a bit per lane:
// a window of the quiet pass is one vector, and its masks need no gathering.
#include "platform/linecount.h"

#if defined(RANDVEEG_X86_KERNELS)

#include <immintrin.h>

#include "platform/linecount_vector.h"

namespace {

struct Avx512 {
    using Vector = __m512i;
    using Mask = __mmask64;
    static constexpr std::size_t bytes = 64;
    static Vector load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    static Vector splat(char byte) { return _mm512_set1_epi8(byte); }
    static Vector zero() { return _mm512_setzero_si512(); }
    static Mask none() { return 0; }
    static Mask equal(Vector a, Vector b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static Mask both(Mask a, Mask b) { return a & b; }
    static Mask either(Mask a, Mask b) { return a | b; }
    static Vector countIn(Vector tally, Mask m) { return _mm512_mask_sub_epi8(tally, m, tally, splat(-1)); }
    // The look-up of the AVX2 kernel (see linecount_avx2.cpp), in each of the
    // four 16-byte lanes. The table and the sums below go through memory:
    // GCC 12 warns of an uninitialised value inside its broadcast and
    // extract intrinsics, and neither runs more than once per group.
    static Mask blank(Vector v)
    {
        static constexpr unsigned char lookup[64] = {
            0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
            0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        return equal(_mm512_shuffle_epi8(load(lookup), v), v);
    }
    static bool any(Mask m) { return m != 0; }
    static std::uint64_t lanes(Mask m) { return m; }
    static std::uint64_t laneSum(Vector tally)
    {
        std::uint64_t sums[8];
        _mm512_storeu_si512(sums, _mm512_sad_epu8(tally, zero()));
        std::uint64_t sum = 0;
        for (const std::uint64_t part : sums) sum += part;
        return sum;
    }
};

}  // namespace

void countLineEndsAvx512(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    countLineEndsVector<Avx512>(bytes, length, counts);
}

std::size_t passQuietLinesAvx512(const unsigned char* bytes, std::size_t from, std::size_t end,
                                 std::size_t maxChars, QuietStop* stop)
{
    return passQuietLinesVector<Avx512>(bytes, from, end, maxChars, stop);
}

#endif
