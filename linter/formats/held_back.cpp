/*
 * Appends bytes to a temporary file or a string and plays them back from the start. Once the file
 * has failed, error_ stays set, and both keep and pass return false at once.
 */
#include "linter/formats/held_back.h"

#include <cerrno>

HeldBack::HeldBack(bool wanted) : file_(wanted ? std::tmpfile() : nullptr) {}

HeldBack::~HeldBack()
{
    if (file_ != nullptr) std::fclose(file_);
}

bool HeldBack::keep(std::string_view bytes)
{
    if (error_ != 0) return false;
    if (file_ == nullptr) {
        memory_.append(bytes);
        return true;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size()) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool HeldBack::pass(const std::function<bool(std::string_view)>& write, char separator)
{
    if (error_ != 0) return false;
    if (file_ == nullptr) {
        std::string_view kept = memory_;
        if (separator != '\0' && !kept.empty() && kept.front() == separator) kept.remove_prefix(1);
        return kept.empty() || write(kept);
    }
    // A stream that was written to must be flushed or repositioned before it is read.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        error_ = errno;
        return false;
    }
    char block[64 * 1024];
    bool first = true;
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, file_);
        std::string_view piece(block, got);
        if (first && separator != '\0' && !piece.empty() && piece.front() == separator) piece.remove_prefix(1);
        first = first && got == 0;
        // A failed write leaves error_ at 0, which tells only of the file's own failures.
        if (!piece.empty() && !write(piece)) return false;
        if (got < sizeof block) break;
    }
    // A short block ends the loop at the file's end and on a read error alike; ferror tells them
    // apart.
    if (std::ferror(file_) != 0) {
        error_ = EIO;
        return false;
    }
    return true;
}
