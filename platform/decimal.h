// Numbers in decimal, as printf's %lu writes them, for randveeg's messages
// and randveeg-check's reports alike: each report line has one or two.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The most digits a 64-bit number has: the 20 of 2^64 - 1.
inline constexpr std::size_t decimalDigitsMost = 20;

// How many decimal digits value has. They follow from its highest bit,
// give or take one that a compare settles (1233 / 4096 is just above
// log10 2): no chain of multiplications or divisions.
inline std::size_t decimalLength(std::uint64_t value)
{
    static constexpr std::uint64_t powersOfTen[decimalDigitsMost] = {
        1u,           10u,           100u,           1000u,           10000u,
        100000u,      1000000u,      10000000u,      100000000u,      1000000000u,
        10000000000u, 100000000000u, 1000000000000u, 10000000000000u, 100000000000000u,
        1000000000000000u, 10000000000000000u, 100000000000000000u, 1000000000000000000u,
        10000000000000000000u};
    const int bits = 64 - __builtin_clzll(value | 1);
    const std::size_t estimate = static_cast<std::size_t>(bits * 1233 >> 12);  // 0 to 19
    return value == 0 ? 1 : estimate + (value >= powersOfTen[estimate] ? 1 : 0);
}

// The decimal digits of value, written so that they end just before `end`
// (decimalLength(value) bytes). Four digits a division, in two pairs that do
// not wait for the next division: a line number of seven digits has one
// division in its chain instead of three.
inline void writeDecimal(std::uint64_t value, char* end)
{
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    for (; value >= 10000; value /= 10000) {
        const std::uint64_t four = value % 10000;
        end -= 4;
        std::memcpy(end, pairs + four / 100 * 2, 2);
        std::memcpy(end + 2, pairs + four % 100 * 2, 2);
    }
    if (value >= 100) {
        end -= 2;
        std::memcpy(end, pairs + value % 100 * 2, 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(end - 2, pairs + value * 2, 2);
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}
