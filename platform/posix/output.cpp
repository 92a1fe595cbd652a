// Standard output on POSIX: the writes that deliver what the messages put
// in the buffer (platform/message_output.cpp). A break stops the run's work,
// not the delivery of what it printed; a further break once that output
// waits for its reader, a reader that went away or a failing device ends
// it, and nothing here kills the run or hangs it past a further break.
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#include "platform/message_output.h"
#include "platform/posix/posix_breaks.h"
#include "platform/runtime.h"

namespace {

void stopOutput(int error)
{
    outputStopped = true;
    if (error == EPIPE) raiseReaderGone();
}

// Whether standard output takes a write now or within timeoutMs (-1: no
// limit); false also when a signal cut the wait short.
bool outputWritable(int timeoutMs)
{
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, timeoutMs) > 0;
}

// Whether a write to standard output would have to wait now. When poll
// cannot tell, the write is made and tells.
bool outputWouldWait()
{
    pollfd out = {STDOUT_FILENO, POLLOUT, 0};
    const int ready = poll(&out, 1, 0);
    return ready == 0 || (ready < 0 && errno == EINTR);
}

// Output after a break waits for its reader, or has waited until a signal
// came: from now on a break may be a further one. True when one has come:
// nothing more is delivered.
bool waitEndedByBreak()
{
    outputWaitsAfterBreak();
    if (furtherBreakTaken()) outputStopped = true;
    return outputStopped;
}

// After a break: every byte is delivered, however long the reader takes,
// unless a further break comes once they wait (furtherBreakTaken). While
// breaks are taken, a write never blocks here with a break unseen: a pipe
// that polls writable takes PIPE_BUF bytes at once, and any other wait is
// cut short by the break watchdog's signal.
void deliverAfterBreak(const char* bytes, std::size_t count)
{
    while (count > 0) {
        if (outputWouldWait()) {
            if (waitEndedByBreak()) return;
            outputWritable(-1);  // until there is room, or a signal comes
            continue;
        }
        const ssize_t put = write(STDOUT_FILENO, bytes, count < PIPE_BUF ? count : PIPE_BUF);
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            if (waitEndedByBreak()) return;  // the write waited
        } else if (put == 0 || errno != EAGAIN) {
            stopOutput(put == 0 ? EIO : errno);
            return;
        }
    }
}

}  // namespace

void deliverOutput(const char* bytes, std::size_t count)
{
    while (count > 0 && !outputStopped) {
        if (breakTaken()) {
            deliverAfterBreak(bytes, count);
            return;
        }
        const ssize_t put = write(STDOUT_FILENO, bytes, count);
        if (put > 0) {
            bytes += put;
            count -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EAGAIN) {
            // Someone left standard output non-blocking: wait as a blocking write would.
            outputWritable(-1);
        } else if (put == 0 || errno != EINTR) {
            stopOutput(put == 0 ? EIO : errno);
        }
        // EINTR: the loop looks at the break before it writes again.
    }
}

void processStart()
{
    outputToTerminal = isatty(STDOUT_FILENO) != 0;
    // A write past a closed pipe or the file size limit fails with EPIPE or
    // EFBIG instead; the run still ends with its own status.
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGXFSZ, &ignore, nullptr);
}
