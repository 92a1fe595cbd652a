// The counting kernel's vector loop, written once for every vector width.
// Each kernel file instantiates it with the operations of its instruction
// set (and is built with the flags that set needs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "linecount.h"

// Ops supplies: using Vector; static constexpr std::size_t bytes;
// load(p), splat(byte), zero(), equal(a, b), both(a, b), minus(a, b), and
// laneSum(v), the sum of v's 8-bit lanes.
template <typename Ops>
void countLineEndsVector(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    using Vector = typename Ops::Vector;
    // Each step adds at most 1 to every 8-bit lane of the tallies, so they are
    // summed into the 64-bit counts before the 256th step would wrap them.
    constexpr std::size_t stepsPerFlush = 255;

    if (length < 1 + Ops::bytes) {
        countLineEndsScalar(bytes, length, counts);
        return;
    }
    // The first byte pairs with the byte carried in from the previous block;
    // from then on a vector's predecessors are the bytes one before it.
    countLineEndsScalar(bytes, 1, counts);
    const Vector cr = Ops::splat(0x0D);
    const Vector lf = Ops::splat(0x0A);
    std::size_t i = 1;
    while (length - i >= Ops::bytes) {
        std::size_t steps = (length - i) / Ops::bytes;
        if (steps > stepsPerFlush) steps = stepsPerFlush;
        Vector crTally = Ops::zero();
        Vector lfTally = Ops::zero();
        Vector pairTally = Ops::zero();
        for (std::size_t s = 0; s < steps; ++s, i += Ops::bytes) {
            const Vector here = Ops::load(bytes + i);
            const Vector before = Ops::load(bytes + i - 1);
            const Vector isCr = Ops::equal(here, cr);
            const Vector isLf = Ops::equal(here, lf);
            const Vector isPair = Ops::both(isLf, Ops::equal(before, cr));
            // A true lane is 0xFF, that is -1: subtracting it counts one.
            crTally = Ops::minus(crTally, isCr);
            lfTally = Ops::minus(lfTally, isLf);
            pairTally = Ops::minus(pairTally, isPair);
        }
        counts->crCount += Ops::laneSum(crTally);
        counts->lfCount += Ops::laneSum(lfTally);
        counts->crlfCount += Ops::laneSum(pairTally);
    }
    // The scalar loop finishes the left-over bytes from the last vector's byte on.
    counts->previousByte = bytes[i - 1];
    countLineEndsScalar(bytes + i, length - i, counts);
}
