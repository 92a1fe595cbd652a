// What a document's files hold back until the run's end, in the order the
// files are written: in a file of its own that nobody else can open, so
// that the run's memory stays the same however many files it checks; in
// memory when no such file can be made.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

class HeldBack {
public:
    // wanted: the report holds parts back. Made before the run's threads
    // start: a check thread on a descriptor table of its own keeps this
    // file (fd) only when it is open by then.
    explicit HeldBack(bool wanted);
    ~HeldBack();
    HeldBack(const HeldBack&) = delete;
    HeldBack& operator=(const HeldBack&) = delete;

    // False when it could not be kept (the disk is full): error() says why.
    bool keep(std::string_view bytes);
    // Hands what was kept to `write` in pieces, the first byte left out
    // when it is `separator` ('\0': none). False when `write` failed or
    // the kept bytes could not be read back.
    bool pass(const std::function<bool(std::string_view)>& write, char separator);
    int error() const { return error_; }
    int fd() const { return file_ != nullptr ? fileno(file_) : -1; }

private:
    std::FILE* file_ = nullptr;
    std::string memory_;  // when no file could be made
    int error_ = 0;
};
