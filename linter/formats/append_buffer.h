// A report's many small pieces (a name, a colon, a number, a message, the
// line's text) gathered on the stack and added to the file's buffer in few
// appends: on a file with a finding on every tenth line, a string append
// per piece was a fifth of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/decimal.h"

class AppendBuffer {
public:
    explicit AppendBuffer(std::string& out) : out_(out) {}
    ~AppendBuffer() { flush(); }
    AppendBuffer(const AppendBuffer&) = delete;
    AppendBuffer& operator=(const AppendBuffer&) = delete;

    // Inlined wherever it is called: most pieces are literals, whose
    // copies then need no call. A JSON finding has some twenty pieces.
    [[gnu::always_inline]] void add(char c)
    {
        if (used_ == capacity) flush();
        bytes_[used_++] = c;
    }

    [[gnu::always_inline]] void add(std::string_view piece)
    {
        if (piece.size() > capacity - used_) return addLong(piece);
        std::memcpy(bytes_ + used_, piece.data(), piece.size());
        used_ += piece.size();
    }

    // In decimal, as printf's %lu (platform/decimal.h): every finding has a
    // line number, and std::to_chars found the length in a loop.
    void addNumber(std::uint64_t value)
    {
        char* const at = room(decimalDigitsMost);
        const std::size_t length = decimalLength(value);
        writeDecimal(value, at + length);
        filled(length);
    }

    // Room for at least `size` bytes (at most capacity), to be filled
    // through `room()` and then counted with `filled`.
    char* room(std::size_t size)
    {
        if (capacity - used_ < size) flush();
        return bytes_ + used_;
    }
    void filled(std::size_t size) { used_ += size; }

    // Each blank (SPACE or TAB) as its entry of `shown[2]` (SPACE first), from
    // a table indexed by the blank, with no branch that a processor could
    // guess wrong. Entry: `bytes` (a fixed array) and `size`, its used part.
    template <typename Entry>
    void addBlanksAs(std::string_view blanks, const Entry* shown)
    {
        constexpr std::size_t blanksAtOnce = capacity / sizeof(Entry::bytes);
        for (std::size_t from = 0; from < blanks.size(); from += blanksAtOnce) {
            const std::string_view some = blanks.substr(from, blanksAtOnce);
            char* const start = room(some.size() * sizeof(Entry::bytes));
            char* at = start;
            for (const char blank : some) {
                const Entry& entry = shown[blank == '\t' ? 1 : 0];
                std::memcpy(at, entry.bytes, sizeof entry.bytes);
                at += entry.size;
            }
            filled(static_cast<std::size_t>(at - start));
        }
    }

    void flush()
    {
        out_.append(bytes_, used_);
        used_ = 0;
    }

    // Enough for a finding's fixed parts and a common line's text at once.
    static constexpr std::size_t capacity = 512;

private:
    void addLong(std::string_view piece)
    {
        flush();
        // A piece too long for the buffer goes in as it is.
        if (piece.size() > capacity) {
            out_.append(piece);
            return;
        }
        std::memcpy(bytes_, piece.data(), piece.size());
        used_ = piece.size();
    }

    std::string& out_;
    std::size_t used_ = 0;  // used_ <= capacity; bytes_[0, used_) not yet in out_
    char bytes_[capacity];
};
