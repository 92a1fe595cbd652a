// The census's counting kernel: CR bytes, LF bytes, and LF bytes directly
// after a CR, over consecutive blocks of one file. Until it first meets one,
// it also watches for the first loud line: a line that a trailing-blank scan
// would have to read, because it could report it or because a special rule
// of the line source applies to it. Every other line is quiet: it ends in an
// LF, holds no NUL, has at most quietLineLimit bytes before its LF, and
// neither its last byte before the LF nor, when that is a CR, the byte
// before the CR is a SPACE or a TAB. A file whose lines are all quiet ends
// in an LF; otherwise its last line is loud (watchFileEnd).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line_rules.h"

// More raw bytes before a line's LF, and the line could come back from the
// text stream in pieces.
inline constexpr std::uint64_t quietLineLimit = linePieceLimit;

struct LineEndCounts {
    std::uint64_t crCount;
    std::uint64_t lfCount;
    std::uint64_t crlfCount;
    // The two bytes before the next block's first byte (0 before the first
    // block), so that a CR ending one block pairs with an LF starting the
    // next, and a blank before a CR LF is seen across blocks.
    unsigned char previousByte;
    unsigned char byteBeforePrevious;
    std::uint64_t offset;     // bytes counted so far: the next block's offset in the file
    std::uint64_t lineStart;  // the offset of the first byte after the last LF, while watching
    bool loudFound;
    std::uint64_t loudLineStart;    // once loudFound: the offset of the first loud line,
    std::uint64_t linesBeforeLoud;  // and the number of lines before it
    // Some byte counted so far is a NUL: a linter takes such a file for
    // binary, whatever its line ends. Past the first loud line the vector
    // kernels look for one only while nulWanted is set (it costs the
    // counting loop a compare per vector that randveeg has no use for).
    bool nulFound;
    bool nulWanted;
};

using LineEndCounter = void (*)(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);

// The reference: one byte at a time. Every faster kernel must agree with it.
void countLineEndsScalar(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);

// After the last block: a file that does not end in an LF has a loud last line.
void watchFileEnd(LineEndCounts* counts);

// Where a pass over quiet lines stopped.
struct QuietStop {
    std::size_t next;  // the start of the first line it did not pass
    // The byte that stopped it: a NUL, or the LF of a line that ends in a
    // blank or has maxChars or more bytes before it; `end` when the data
    // ran out first. No NUL lies between next and it.
    std::size_t at;
};

// The scan's pass over quiet lines in its buffer: from bytes[from] on, the
// start of the next line read, counts the lines that end in an LF before
// bytes[end] and are surely quiet (loud by the same rule as above, and one
// with maxChars or more bytes before its LF counts as loud), and stops before
// the first other one, telling in *stop where. The two bytes
// before `from` are looked at as a line's predecessors may be, and the loads
// may reach up to 63 bytes past `end`: both must lie within the buffer. A
// byte before `from` can only make a line loud, never quiet, so a line read
// that begins mid-line (after a piece of a long line) is still judged right.
using QuietLinePass = std::size_t (*)(const unsigned char* bytes, std::size_t from, std::size_t end,
                                      std::size_t maxChars, QuietStop* stop);
std::size_t passQuietLinesScalar(const unsigned char* bytes, std::size_t from, std::size_t end,
                                 std::size_t maxChars, QuietStop* stop);

// On x86-64 the vector kernels are built too (linecount_sse2.cpp,
// linecount_avx2.cpp and linecount_avx512.cpp, the latter two alone with
// their flags), unless the build asks for the portable code alone.
#if defined(__x86_64__) && !defined(RANDVEEG_PORTABLE)
#define RANDVEEG_X86_KERNELS 1
#endif

#if defined(RANDVEEG_X86_KERNELS)
// 16 bytes a step; every x86-64 CPU has SSE2.
void countLineEndsSse2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);
// 32 bytes a step; only to be called when the CPU has AVX2.
void countLineEndsAvx2(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);
std::size_t passQuietLinesSse2(const unsigned char* bytes, std::size_t from, std::size_t end,
                               std::size_t maxChars, QuietStop* stop);
std::size_t passQuietLinesAvx2(const unsigned char* bytes, std::size_t from, std::size_t end,
                               std::size_t maxChars, QuietStop* stop);
// 64 bytes a step; only to be called when the CPU has AVX-512BW.
void countLineEndsAvx512(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);
std::size_t passQuietLinesAvx512(const unsigned char* bytes, std::size_t from, std::size_t end,
                                 std::size_t maxChars, QuietStop* stop);
// Whether this CPU runs countLineEndsAvx2, and countLineEndsAvx512.
bool cpuHasAvx2();
bool cpuHasAvx512();
#endif

// On AArch64 the NEON kernels are built too (linecount_neon.cpp), unless the
// build asks for the portable code alone. NEON is part of every AArch64 CPU,
// so they need neither flags nor a question to the CPU. Elsewhere a build
// may ask for the same kernels on SIMDe's portable NEON
// (RANDVEEG_NEON_ON_SIMDE): never picked by the program there, they let the
// tests and fuzzers run the NEON code natively and under the sanitizers.
#if (defined(__aarch64__) || defined(RANDVEEG_NEON_ON_SIMDE)) && !defined(RANDVEEG_PORTABLE)
#define RANDVEEG_NEON_KERNELS 1
#endif

#if defined(RANDVEEG_NEON_KERNELS)
// 16 bytes a step; callable on any CPU that the build targets.
void countLineEndsNeon(const unsigned char* bytes, std::size_t length, LineEndCounts* counts);
std::size_t passQuietLinesNeon(const unsigned char* bytes, std::size_t from, std::size_t end,
                               std::size_t maxChars, QuietStop* stop);
#endif

// The fastest kernels this CPU runs, chosen on the first call and kept.
LineEndCounter lineEndCounter();
QuietLinePass quietLinePass();
