#include "linter/file/character_count.h"

#include <cstring>
#include <string_view>

#include "linter/formats/plain_bytes.h"
#include "linter/formats/shown_text.h"

namespace {

std::string_view viewOf(const unsigned char* bytes, std::size_t length)
{
    return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

// The length a sequence that starts with this byte has; 0: no sequence
// starts with it.
std::size_t leadLength(unsigned char byte)
{
    if (byte < 0x80) return 1;
    if (byte >= 0xC2 && byte <= 0xDF) return 2;
    if (byte >= 0xE0 && byte <= 0xEF) return 3;
    if (byte >= 0xF0 && byte <= 0xF4) return 4;
    return 0;
}

// Whether bytes[0, length), shorter than their lead byte asks, can still
// become a well-formed sequence: finished with the lowest or the highest
// continuation byte, one of the two is in the range the lead byte allows.
bool openSequence(const unsigned char* bytes, std::size_t length)
{
    const std::size_t whole = leadLength(bytes[0]);
    if (whole <= length) return false;
    for (const unsigned char fill : {0x80, 0xBF}) {
        unsigned char trial[4];
        std::memcpy(trial, bytes, length);
        std::memset(trial + length, fill, whole - length);
        if (utf8SequenceLength(viewOf(trial, whole)) == whole) return true;
    }
    return false;
}

// Counts bytes[0, length) but for a sequence at their end that may still
// be finished, whose length goes to *open.
std::uint64_t countUpToOpen(const unsigned char* bytes, std::size_t length, std::size_t* open)
{
    std::uint64_t count = 0;
    std::size_t at = 0;
    *open = 0;
    while (at < length) {
        // fast path: most text is ASCII, counted a word at a time.
        while (length - at >= plainBytes::wordSize) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, plainBytes::wordSize);
            if ((word & plainBytes::highBits) != 0) break;
            at += plainBytes::wordSize;
            count += plainBytes::wordSize;
        }
        if (at == length) break;
        if (bytes[at] < 0x80) {
            ++at;
            ++count;
            continue;
        }
        const std::size_t sequence = utf8SequenceLength(viewOf(bytes + at, length - at));
        if (sequence == 0 && openSequence(bytes + at, length - at)) {
            *open = length - at;
            break;
        }
        at += sequence == 0 ? 1 : sequence;
        ++count;
    }
    return count;
}

// Whether no byte has its high bit set: the words or'ed together, the last
// one overlapping the one before it, with one test at the end.
bool asciiOnly(const unsigned char* bytes, std::size_t length)
{
    using plainBytes::wordSize;
    std::uint64_t seen = 0;
    if (length < wordSize) {
        for (std::size_t at = 0; at < length; ++at) seen |= bytes[at];
        return (seen & 0x80) == 0;
    }
    std::uint64_t word;
    for (std::size_t at = 0; at + wordSize < length; at += wordSize) {
        std::memcpy(&word, bytes + at, wordSize);
        seen |= word;
    }
    std::memcpy(&word, bytes + length - wordSize, wordSize);
    return ((seen | word) & plainBytes::highBits) == 0;
}

}  // namespace

std::uint64_t characterCount(const unsigned char* bytes, std::size_t length)
{
    // fast path: a line of ASCII, most lines, has a character per byte.
    if (asciiOnly(bytes, length)) return length;
    std::size_t open = 0;
    return countUpToOpen(bytes, length, &open) + open;
}

FindingPlace findingPlace(const Finding& finding)
{
    if (finding.column != 0) return FindingPlace{finding.column, finding.endColumn};
    if (finding.kind != FindingKind::trailingBlanks || finding.textCut || finding.line == 0) return {};
    const std::uint64_t column =
        characterCount(reinterpret_cast<const unsigned char*>(finding.text.data()), finding.text.size() - finding.blanks) + 1;
    return FindingPlace{column, column + finding.blanks};
}

void CharacterCounter::add(const unsigned char* bytes, std::size_t length)
{
    std::size_t at = 0;
    while (pendingSize_ != 0 && at < length) {
        pending_[pendingSize_++] = bytes[at++];
        settlePending();
    }
    if (at == length) return;
    std::size_t open = 0;
    counted_ += countUpToOpen(bytes + at, length - at, &open);
    std::memcpy(pending_, bytes + length - open, open);
    pendingSize_ = open;
}

void CharacterCounter::settlePending()
{
    // A finished sequence is one character; a lead byte that can no longer
    // start one is a character of its own, and the bytes after it are
    // judged again.
    while (pendingSize_ != 0) {
        if (openSequence(pending_, pendingSize_)) return;
        const std::size_t sequence = utf8SequenceLength(viewOf(pending_, pendingSize_));
        const std::size_t taken = sequence == 0 ? 1 : sequence;
        ++counted_;
        pendingSize_ -= taken;
        std::memmove(pending_, pending_ + taken, pendingSize_);
    }
}
