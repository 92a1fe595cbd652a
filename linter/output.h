// Standard output and standard error, written by the one thread that
// writes the reports in order. A break must never leave half a line, and
// never wait on a reader that does not read: writes wait in short steps.
#pragma once

#include <chrono>
#include <string_view>

// How long a break lets the line that was begun be finished.
inline constexpr auto lineFinishTime = std::chrono::milliseconds(300);

// Waits until no write of any Output is under way, at most `within`, and
// keeps every later write from starting: the process is about to end, and
// must not end inside a line. False when a write still went on.
bool closeOutputs(std::chrono::milliseconds within);

class Output {
public:
    explicit Output(int fd);

    // Writes all of bytes. After a break only as far as the end of the
    // line begun, and not longer than a moment. False when not all was
    // written: a break, or the output is gone (readerGone(), error()).
    // closing: the last lines of a document, which after a break are
    // written whole all the same, within that moment.
    bool write(std::string_view bytes, bool closing = false);

    // The first byte of the next bytes written goes when it is this one: a
    // document's first element, which needs no separator before it.
    void dropFirst(char separator) { dropFirst_ = separator; }

    bool readerGone() const { return readerGone_; }
    int fd() const { return fd_; }
    int error() const { return error_; }

private:
    int fd_;
    bool waits_;        // a pipe or socket: its reader decides when a write ends
    bool atLineStart_ = true;
    char dropFirst_ = '\0';
    bool readerGone_ = false;
    int error_ = 0;
};
