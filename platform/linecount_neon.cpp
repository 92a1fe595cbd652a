// The counting kernel 16 bytes at a time, with the NEON (Advanced SIMD) that
// every AArch64 CPU has.
#include "platform/linecount.h"

#if defined(RANDVEEG_NEON_KERNELS)

#if defined(__aarch64__)
#include <arm_neon.h>
#else
// SIMDe's NEON under the names of arm_neon.h (see linecount.h).
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#endif

#include "platform/linecount_vector.h"

namespace {

struct Neon {
    using Vector = uint8x16_t;
    static constexpr std::size_t bytes = 16;
    // Lane i is the byte at p + i whatever the byte order: a vector load of
    // bytes has none.
    static Vector load(const unsigned char* p) { return vld1q_u8(p); }
    static Vector splat(unsigned char byte) { return vdupq_n_u8(byte); }
    // A compare's answer is a vector: 0xFF where true, 0 elsewhere.
    using Mask = Vector;
    static Vector zero() { return vdupq_n_u8(0); }
    static Mask none() { return zero(); }
    // A true lane is 0xFF, that is -1: subtracting it counts one.
    static Vector countIn(Vector tally, Mask m) { return vsubq_u8(tally, m); }
    static Vector equal(Vector a, Vector b) { return vceqq_u8(a, b); }
    static Vector both(Vector a, Vector b) { return vandq_u8(a, b); }
    static Vector either(Vector a, Vector b) { return vorrq_u8(a, b); }
    static Vector blank(Vector v) { return either(equal(v, splat(' ')), equal(v, splat('\t'))); }
    static bool any(Vector v) { return vmaxvq_u8(v) != 0; }
    // NEON has no movemask: each true lane (0xFF) keeps its own bit of
    // 1, 2, ..., 128 within its half, and the eight distinct bits of a half
    // add up without carries to that half's byte of the mask.
    static std::uint64_t lanes(Vector v)
    {
        static constexpr std::uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t bits = vandq_u8(v, vld1q_u8(weights));
        return std::uint64_t{vaddv_u8(vget_low_u8(bits))} | std::uint64_t{vaddv_u8(vget_high_u8(bits))} << 8;
    }
    // Widening: 16 lanes of at most 255 sum to at most 4,080, past 8 bits.
    static std::uint64_t laneSum(Vector tally) { return vaddlvq_u8(tally); }
};

}  // namespace

void countLineEndsNeon(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    countLineEndsVector<Neon>(bytes, length, counts);
}

std::size_t passQuietLinesNeon(const unsigned char* bytes, std::size_t from, std::size_t end,
                               std::size_t maxChars, QuietStop* stop)
{
    return passQuietLinesVector<Neon>(bytes, from, end, maxChars, stop);
}

#endif
