// The counting kernel's vector loop, written once for every vector width.
// Each kernel file instantiates it with the operations of its instruction
// set (and is built with the flags that set needs).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/linecount.h"

namespace lineEndVector {

inline unsigned countBits(std::uint64_t bits)
{
#if defined(__POPCNT__) || defined(__aarch64__)
    // One instruction (AArch64: NEON's CNT with an add across the lanes).
    return static_cast<unsigned>(__builtin_popcountll(bits));
#else
    // No population count instruction in the x86-64 baseline.
    bits -= bits >> 1 & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<unsigned>(bits * 0x0101010101010101u >> 56);
#endif
}

// The lanes of a line end that closes a loud line, or of a NUL.
template <typename Ops>
typename Ops::Mask loudLanes(const unsigned char* at, typename Ops::Mask isLf, typename Ops::Mask crBefore)
{
    using Vector = typename Ops::Vector;
    using Mask = typename Ops::Mask;
    // Two compares and an OR per blank test, not Ops::blank: in the
    // census's loop its table costs a register that the counting needs.
    const Vector space = Ops::splat(' ');
    const Vector tab = Ops::splat('\t');
    const Vector before = Ops::load(at - 1);
    const Vector beforeCr = Ops::load(at - 2);
    const Mask blankBefore = Ops::either(Ops::equal(before, space), Ops::equal(before, tab));
    const Mask blankBeforeCr = Ops::either(Ops::equal(beforeCr, space), Ops::equal(beforeCr, tab));
    const Mask endAfterBlank = Ops::both(isLf, Ops::either(blankBefore, Ops::both(crBefore, blankBeforeCr)));
    return Ops::either(endAfterBlank, Ops::equal(Ops::load(at), Ops::zero()));
}

// The pass over quiet lines takes its bytes in windows of this many: the
// mask of a window's lanes fits in one 64-bit word (see passQuietLinesVector).
constexpr std::size_t quietWindowBytes = 64;

// Whether no lane of the quietWindowBytes at `at` can be loud, with the mask of
// their LF lanes in *ends. A lane can be loud only if it is a NUL, or an LF
// with a blank one or two bytes before it: tested without the CR that the
// second needs, which changes nothing in a CR LF line, this costs fewer
// instructions than loudLanes, and a window that it takes for loud in vain
// (an LF line ending in a blank and one other character) is weighed again.
// *blanks holds the blank lanes of the window before: its top two bits tell
// whether the two bytes before `at` are blanks; it receives this window's.
template <typename Ops>
bool quietWindow(const unsigned char* at, std::uint64_t* ends, std::uint64_t* blanks)
{
    using Vector = typename Ops::Vector;
    using Mask = typename Ops::Mask;
    const Vector lf = Ops::splat(0x0A);
    if constexpr (Ops::bytes == quietWindowBytes) {
        // One vector is the window, and its compares answer in mask
        // registers: the blanks before each lane are this window's blank
        // mask moved on by one and by two lanes, with the window before's
        // last two filling in. The bytes are loaded once, not three times
        // at three offsets, two of which cross a cache line.
        const Vector here = Ops::load(at);
        const std::uint64_t lfLanes = Ops::lanes(Ops::equal(here, lf));
        const std::uint64_t blankLanes = Ops::lanes(Ops::blank(here));
        const std::uint64_t blankNear = blankLanes << 1 | blankLanes << 2 | *blanks >> 62;
        const std::uint64_t suspect = (lfLanes & (blankNear | *blanks >> 63)) | Ops::lanes(Ops::equal(here, Ops::zero()));
        *blanks = blankLanes;
        *ends = lfLanes;
        return suspect == 0;
    } else {
        Mask suspect = Ops::none();
        std::uint64_t lfLanes = 0;
        for (std::size_t v = 0; v < quietWindowBytes; v += Ops::bytes) {
            const Vector here = Ops::load(at + v);
            const Mask isLf = Ops::equal(here, lf);
            lfLanes |= Ops::lanes(isLf) << v;
            const Mask blankNear =
                Ops::either(Ops::blank(Ops::load(at + v - 1)), Ops::blank(Ops::load(at + v - 2)));
            suspect = Ops::either(suspect, Ops::either(Ops::both(isLf, blankNear), Ops::equal(here, Ops::zero())));
        }
        *ends = lfLanes;
        return !Ops::any(suspect);
    }
}

// The blank mask that quietWindow takes for the window before `at`: only
// its top two bits count, the two bytes before `at`.
inline std::uint64_t blanksBefore(const unsigned char* at)
{
    return static_cast<std::uint64_t>(isBlank(at[-1])) << 63 | static_cast<std::uint64_t>(isBlank(at[-2])) << 62;
}

// Where the line after a window starting at `at` starts, given the mask of
// the window's LF lanes: after its last LF, or where it started before
// when the window holds none. Without a branch on whether it holds one: in
// prose about one window in six holds none, too many to predict, and a
// compiler turns a plain choice here into a branch.
inline std::size_t afterLastEnd(std::size_t lineStart, std::size_t at, std::uint64_t ends)
{
    const std::size_t afterLast = at + static_cast<std::size_t>(64 - __builtin_clzll(ends | 1));
    const std::size_t keep = static_cast<std::size_t>(ends != 0) - 1;  // all ones when no LF
    return (lineStart & keep) | (afterLast & ~keep);
}

// The same after whole windows from `from` up to `at`, all passed: their
// last LF is looked for from the end, a window at a time, so that the
// windows passed need not track it (it is most often in the last one).
template <typename Ops>
std::size_t afterLastEndOfWindows(const unsigned char* bytes, std::size_t lineStart, std::size_t from,
                                  std::size_t at)
{
    for (std::size_t w = at; w > from; w -= quietWindowBytes) {
        std::uint64_t ends = 0;
        for (std::size_t v = 0; v < quietWindowBytes; v += Ops::bytes)
            ends |= Ops::lanes(Ops::equal(Ops::load(bytes + w - quietWindowBytes + v), Ops::splat(0x0A))) << v;
        if (ends != 0) return afterLastEnd(lineStart, w - quietWindowBytes, ends);
    }
    return lineStart;
}

// Bytes are taken in groups of at most stepsPerGroup vectors: each step adds
// at most 1 to every 8-bit lane of the tallies, so they are summed into the
// 64-bit counts before the 256th step would wrap them.
constexpr std::size_t stepsPerGroup = 255;

// While watching, after a group in which no byte made a line loud: moves the
// start of the current line to after the group's last LF, and finds a line
// that has grown past quietLineLimit. A group is shorter than the limit, so
// such a line starts before the group: only its first LF can end it.
inline void watchGroup(const unsigned char* group, std::size_t length, bool anyLf, LineEndCounts* counts)
{
    const std::uint64_t groupStart = counts->offset;
    std::uint64_t lineEnd = groupStart + length;  // the first LF, or past the group
    if (anyLf) lineEnd = groupStart + static_cast<std::size_t>(
                                          static_cast<const unsigned char*>(std::memchr(group, 0x0A, length)) - group);
    if (lineEnd - counts->lineStart > quietLineLimit) {
        counts->loudFound = true;
        counts->loudLineStart = counts->lineStart;
        counts->linesBeforeLoud = counts->lfCount;
        return;
    }
    if (!anyLf) return;
    std::size_t last = length - 1;
    while (group[last] != 0x0A) --last;
    counts->lineStart = groupStart + last + 1;
}

// One group of `steps` vectors from bytes[at] on, counted into counts.
// While watching, a group in which some byte may make a line loud is counted
// again by the scalar reference instead, which finds exactly where; a NUL
// makes a line loud, so a group passed while watching holds none. Once a
// loud line is found, NUL bytes are looked for on their own, if asked.
template <typename Ops, bool watching, bool lookForNul = false>
void countGroup(const unsigned char* bytes, std::size_t at, std::size_t steps, LineEndCounts* counts)
{
    using Vector = typename Ops::Vector;
    using Mask = typename Ops::Mask;
    const Vector cr = Ops::splat(0x0D);
    const Vector lf = Ops::splat(0x0A);
    Vector crTally = Ops::zero();
    Vector lfTally = Ops::zero();
    Vector pairTally = Ops::zero();
    Mask loud = Ops::none();
    Mask lfSeen = Ops::none();
    Mask nul = Ops::none();
    for (std::size_t s = 0, i = at; s < steps; ++s, i += Ops::bytes) {
        // A vector's predecessors are the bytes one and two before it.
        const Vector here = Ops::load(bytes + i);
        const Vector before = Ops::load(bytes + i - 1);
        const Mask isCr = Ops::equal(here, cr);
        const Mask isLf = Ops::equal(here, lf);
        const Mask crBefore = Ops::equal(before, cr);
        crTally = Ops::countIn(crTally, isCr);
        lfTally = Ops::countIn(lfTally, isLf);
        pairTally = Ops::countIn(pairTally, Ops::both(isLf, crBefore));
        if constexpr (watching) {
            loud = Ops::either(loud, loudLanes<Ops>(bytes + i, isLf, crBefore));
            lfSeen = Ops::either(lfSeen, isLf);
        } else if constexpr (lookForNul) {
            nul = Ops::either(nul, Ops::equal(here, Ops::zero()));
        }
    }
    const std::size_t length = steps * Ops::bytes;
    if constexpr (watching) {
        if (Ops::any(loud)) {
            counts->previousByte = bytes[at - 1];
            counts->byteBeforePrevious = bytes[at - 2];
            countLineEndsScalar(bytes + at, length, counts);
            return;
        }
        watchGroup(bytes + at, length, Ops::any(lfSeen), counts);
    } else if constexpr (lookForNul) {
        if (Ops::any(nul)) counts->nulFound = true;
    }
    counts->crCount += Ops::laneSum(crTally);
    counts->lfCount += Ops::laneSum(lfTally);
    counts->crlfCount += Ops::laneSum(pairTally);
    counts->offset += length;
}

}  // namespace lineEndVector

// Ops supplies: using Vector (bytes) and Mask (a truth per lane: where
// compares answer in a vector of 0xFF and 0 lanes, Mask is Vector);
// static constexpr std::size_t bytes; for vectors load(p), splat(byte),
// zero(), and laneSum(v), the sum of v's 8-bit lanes; equal(a, b) and
// blank(v) (true where v's byte is a SPACE or a TAB), giving masks;
// for masks none(), both(a, b), either(a, b), any(m) (some lane is true)
// and lanes(m), a bit per lane (lane 0 the lowest); and countIn(tally, m),
// the tally with one added to each lane where m is true.
template <typename Ops>
void countLineEndsVector(const unsigned char* bytes, std::size_t length, LineEndCounts* counts)
{
    // The first two bytes pair with the bytes carried in from the previous
    // block; from then on a vector's predecessors are in this block.
    constexpr std::size_t carried = 2;
    if (length < carried + Ops::bytes) {
        countLineEndsScalar(bytes, length, counts);
        return;
    }
    countLineEndsScalar(bytes, carried, counts);
    std::size_t i = carried;
    while (length - i >= Ops::bytes) {
        std::size_t steps = (length - i) / Ops::bytes;
        if (steps > lineEndVector::stepsPerGroup) steps = lineEndVector::stepsPerGroup;
        if (counts->loudFound && counts->nulWanted && !counts->nulFound) {
            lineEndVector::countGroup<Ops, false, true>(bytes, i, steps, counts);
        } else if (counts->loudFound) {
            lineEndVector::countGroup<Ops, false>(bytes, i, steps, counts);
        } else {
            lineEndVector::countGroup<Ops, true>(bytes, i, steps, counts);
        }
        i += steps * Ops::bytes;
    }
    // The scalar loop finishes the left-over bytes from the last vector's bytes on.
    counts->previousByte = bytes[i - 1];
    counts->byteBeforePrevious = bytes[i - 2];
    countLineEndsScalar(bytes + i, length - i, counts);
}

// The scan's pass over quiet lines (see passQuietLinesScalar, which it
// equals), 64 bytes at a time: the line ends before the first loud lane are
// counted at once. A window is shorter than a line may be, so of its line
// ends only the first can close a line that has grown too long. Windows of
// 64 bytes hold a line end or two of prose each: fewer, longer steps than
// one per vector, and the mask of a window's line ends fits in one word.
template <typename Ops>
std::size_t passQuietLinesVector(const unsigned char* bytes, std::size_t from, std::size_t end,
                                 std::size_t maxChars, QuietStop* stop)
{
    constexpr std::size_t window = lineEndVector::quietWindowBytes;
    static_assert(window % Ops::bytes == 0, "a window is whole vectors");
    // A line that ends after another in the same window has at most
    // window - 2 bytes before its LF, so only a limit of window - 2 or less
    // can make it too long; such a limit gets the scalar pass, which weighs
    // every line end.
    if (maxChars <= window - 2) return passQuietLinesScalar(bytes, from, end, maxChars, stop);
    using Vector = typename Ops::Vector;
    const Vector cr = Ops::splat(0x0D);
    const Vector lf = Ops::splat(0x0A);
    std::size_t passed = 0;
    std::size_t lineStart = from;
    std::size_t stoppedAt = end;
    std::size_t i = from;
    while (i < end) {
        // fast path: whole windows in which no line can have grown too long
        // (their last byte is fewer than maxChars bytes past the current
        // line's start; the start only moves on, so the bound taken here
        // holds for every window up to it) and no lane can be loud
        // (quietWindow) pass all their line ends. In the scan of a
        // report-heavy file nine windows in ten pass here.
        const std::size_t fastLimit = end < lineStart + maxChars ? end : lineStart + maxChars;
        const std::size_t fastFrom = i;
        std::uint64_t blanks = lineEndVector::blanksBefore(bytes + i);
        for (; i + window <= fastLimit; i += window) {
            std::uint64_t ends = 0;
            if (!lineEndVector::quietWindow<Ops>(bytes + i, &ends, &blanks)) break;
            passed += lineEndVector::countBits(ends);
        }
        lineStart = lineEndVector::afterLastEndOfWindows<Ops>(bytes, lineStart, fastFrom, i);
        if (i >= end) break;
        // The window where the pass may stop: its loud lanes are gathered
        // again, lane by lane this time, and each line end weighed.
        std::uint64_t ends = 0;
        std::uint64_t loud = 0;
        for (std::size_t v = 0; v < window; v += Ops::bytes) {
            const typename Ops::Mask isLf = Ops::equal(Ops::load(bytes + i + v), lf);
            const typename Ops::Mask crBefore = Ops::equal(Ops::load(bytes + i + v - 1), cr);
            ends |= Ops::lanes(isLf) << v;
            loud |= Ops::lanes(lineEndVector::loudLanes<Ops>(bytes + i + v, isLf, crBefore)) << v;
        }
        if (end - i < window) {
            const std::uint64_t within = (std::uint64_t{1} << (end - i)) - 1;
            ends &= within;
            loud &= within;
        }
        // The line ends before the first loud lane (all of them when none is).
        ends &= (loud & (~loud + 1)) - 1;
        const std::size_t first = i + static_cast<std::size_t>(__builtin_ctzll(ends | std::uint64_t{1} << 63));
        if (ends != 0 && first - lineStart >= maxChars) {
            stoppedAt = first;
            break;
        }
        passed += lineEndVector::countBits(ends);
        lineStart = lineEndVector::afterLastEnd(lineStart, i, ends);
        if (loud != 0) {
            stoppedAt = i + static_cast<std::size_t>(__builtin_ctzll(loud));
            break;
        }
        i += window;
    }
    *stop = QuietStop{lineStart, stoppedAt};
    return passed;
}
