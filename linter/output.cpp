/*
 * Writes report bytes to a descriptor in pieces, looking for a break before each, so that output
 * cut by a break can still end with its line. All Outputs share one lock, held through a whole
 * write call; closeOutputs takes it and does not give it back. A lost reader or failed write is
 * remembered, and later writes return false at once.
 */
#include "linter/output.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>

#include "linter/system_calls.h"
#include "platform/breaks.h"

namespace {

constexpr int waitStepMs = 50;

// Held by each write while it goes, and by closeOutputs for good.
std::timed_mutex writing;

}  // namespace

bool closeOutputs(std::chrono::milliseconds within)
{
    return writing.try_lock_for(within);
}

Output::Output(int fd) : fd_(fd)
{
    struct stat st;
    // A descriptor that fstat cannot describe is polled like a pipe.
    waits_ = fstat(fd, &st) != 0 || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool Output::write(std::string_view bytes, bool closing)
{
    const std::lock_guard<std::timed_mutex> held(writing);
    if (readerGone_ || error_ != 0) return false;
    if (dropFirst_ != '\0' && !bytes.empty()) {
        if (bytes.front() == dropFirst_) bytes.remove_prefix(1);
        dropFirst_ = '\0';
    }
    std::chrono::steady_clock::time_point deadline = {};
    bool broken = false;
    while (!bytes.empty()) {
        if (!broken && breakTaken()) {
            broken = true;
            if (atLineStart_ && !closing) return false;
            deadline = std::chrono::steady_clock::now() + lineFinishTime;
            // With 10 bytes left and the line end third, only 3 still go; with no line end, all 10
            // do.
            if (const std::size_t end = bytes.find('\n'); end != std::string_view::npos && !closing)
                bytes = bytes.substr(0, end + 1);
        }
        std::size_t chunk = bytes.size();
        if (waits_) {
            pollfd ready = {fd_, POLLOUT, 0};
            const int got = poll(&ready, 1, waitStepMs);
            if (got == 0 || (got < 0 && errno == EINTR)) {
                if (broken && std::chrono::steady_clock::now() > deadline) return false;
                continue;
            }
            // Ready for at least PIPE_BUF bytes: a write of no more cannot block.
            if (chunk > PIPE_BUF) chunk = PIPE_BUF;
        }
        const ssize_t put = ::write(fd_, bytes.data(), chunk);
        if (put < 0) {
            // Goes back through the break test before trying again.
            if (errno == EINTR || errno == EAGAIN) continue;
            if (errno == EPIPE) readerGone_ = true;
            else error_ = errno;
            return false;
        }
        atLineStart_ = bytes[static_cast<std::size_t>(put) - 1] == '\n';
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    // A line finished after a break still gives false, as the bytes after it may have been
    // dropped.
    return !broken || closing;
}
