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

// The fastest kernel this CPU runs, chosen on the first call and kept.
LineEndCounter lineEndCounter();
