#include "linecount.h"

void countLineEndsScalar(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    unsigned char previous = counts->previousByte;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char b = bytes[i];
        if (b == 0x0D) {
            ++counts->crCount;
        } else if (b == 0x0A) {
            ++counts->lfCount;
            if (previous == 0x0D) ++counts->crlfCount;
        }
        previous = b;
    }
    counts->previousByte = previous;
}
