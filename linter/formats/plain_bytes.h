// Whether bytes of a report's text can go out as they are: printable ASCII
// (0x20 to 0x7E), and none of the few bytes that a format escapes besides.
// Most of a line's text is such bytes, and each finding quotes a line: they
// are tested a word, or with SSE2 sixteen bytes, at a time. The word test is
// the reference and the fallback; both answer exactly, for any bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(RANDVEEG_PORTABLE)
#include <emmintrin.h>
#define RANDVEEG_PLAIN_SSE2 1
#endif

namespace plainBytes {

constexpr std::uint64_t eachByte = 0x0101010101010101;
constexpr std::uint64_t highBits = 0x8080808080808080;

// The high bit of a byte is set where the byte is 0, and maybe beyond it
// (a borrow): exact about whether the word holds a 0 at all.
constexpr std::uint64_t zeroMarks(std::uint64_t word)
{
    return (word - eachByte) & ~word;
}

// Eight printable ASCII bytes, none of them one of `except`, in one
// expression without a branch. Each term marks with a high bit: a high
// byte; DEL (once no byte is high, adding one carries into no other byte
// and makes a high bit only from 0x7F); a byte below 0x20 (exact about
// whether there is one, whatever the byte order); each excepted byte.
// A word with a high byte may be marked more than that: it is not plain
// either way.
template <char... except>
constexpr bool plainWord(std::uint64_t word)
{
    std::uint64_t marks = word | (word + eachByte) | ((word - eachByte * 0x20) & ~word);
    ((marks |= zeroMarks(word ^ (eachByte * static_cast<unsigned char>(except)))), ...);
    return (marks & highBits) == 0;
}

constexpr std::size_t wordSize = sizeof(std::uint64_t);

template <char... except>
bool plainWordAt(const char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, wordSize);
    return plainWord<except...>(word);
}

#ifdef RANDVEEG_PLAIN_SSE2
// Sixteen bytes: compared as signed bytes, the high ones are below 0x20
// with the controls. SSE2 is in every x86-64 processor: no choice at run
// time is needed.
constexpr std::size_t blockSize = 16;

template <char... except>
bool plainBlockAt(const char* bytes)
{
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i marks = _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)),
                                 _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F)));
    ((marks = _mm_or_si128(marks, _mm_cmpeq_epi8(block, _mm_set1_epi8(except)))), ...);
    return _mm_movemask_epi8(marks) == 0;
}
#else
constexpr std::size_t blockSize = wordSize;

template <char... except>
bool plainBlockAt(const char* bytes)
{
    return plainWordAt<except...>(bytes);
}
#endif

}  // namespace plainBytes
