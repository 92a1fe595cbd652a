// The examined file on POSIX: opening, sizing, positioning, reading and
// closing, and the existence test of a name.
#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/doscalls.h"
#include "platform/line_rules.h"
#include "platform/posix/open_below.h"
#include "platform/posix/posix_breaks.h"

namespace {

// The status the last DosOpen on this thread took, while the first query of
// its handle may still use it: nothing else has been done with the handle.
// Only a thread with open rules touches it: randveeg, which sets none, pays
// nothing for it (a thread's handles are opened and closed while its rules
// stay the same).
struct OpenStatus {
    bool kept;
    int fd;
    struct stat st;
};

thread_local OpenStatus openStatus = {};

void forgetOpenStatus()
{
    if (threadOpenRules() != nullptr) openStatus.kept = false;
}

}  // namespace

APIRET DosOpen(PCSZ fileName, HFILE* fileHandle, ULONG openFlags)
{
    // Non-blocking, so that opening a FIFO without a writer cannot hang the
    // run; only a regular file is ever read, and for it the flag changes
    // nothing. An open that a signal cut short is tried again, unless it
    // was a break. On a thread of randveeg-check's that set its rules, a
    // name a walk found is opened below the walk's top without following a
    // link, and an open out of descriptors may wait for one.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const ThreadOpenRules* rules = threadOpenRules();
    const bool walked = rules != nullptr && (rules->walkTop >= 0 || rules->walkTopFailure != 0) &&
                        std::string_view(fileName).starts_with(rules->walkPrefix);
    if (walked && rules->walkTopFailure != 0) return static_cast<APIRET>(rules->walkTopFailure);
    int fd;
    for (;;) {
        fd = walked ? openBelow(rules->walkTop, fileName + rules->walkPrefix.size(), flags) : open(fileName, flags);
        if (fd >= 0) break;
        if (errno == EINTR && !breakTaken()) continue;
        const bool outOfDescriptors = errno == EMFILE || errno == ENFILE;
        if (!outOfDescriptors || rules == nullptr || !rules->waitForDescriptor) break;
        const int failed = errno;
        if (!rules->waitForDescriptor()) {
            errno = failed;
            break;
        }
    }
    if (fd < 0) return errno == EINTR ? ERROR_INTERRUPT : static_cast<APIRET>(errno);
    struct stat st;
    // A directory cannot be read as a file: refuse it at the open, as the
    // census expects.
    const int code = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    if (code != 0) {
        close(fd);
        return static_cast<APIRET>(code);
    }
    // Read-ahead pays only beyond the first read: a smaller file is read
    // whole by it, and the call would cost more than it saves.
    if ((openFlags & OPEN_FLAGS_SEQUENTIAL) != 0 && st.st_size > static_cast<off_t>(fileReadSize))
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (rules != nullptr) openStatus = OpenStatus{rules->reuseOpenStatus, fd, st};
    *fileHandle = static_cast<HFILE>(fd);
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE fileHandle, FILESTATUS3* status)
{
    const int fd = static_cast<int>(fileHandle);
    struct stat st;
    // The open's status is as good an answer as a second fstat would give:
    // an open descriptor's file keeps its type, device and inode, and
    // nothing was done with the handle since, so only another process can
    // have changed the file meanwhile (its size), which it can as well
    // right after this query, before the first read. The census counts what
    // its reads deliver, whichever size it was told.
    if (threadOpenRules() != nullptr && openStatus.kept && openStatus.fd == fd) {
        openStatus.kept = false;
        st = openStatus.st;
    } else if (fstat(fd, &st) != 0) {
        return static_cast<APIRET>(errno);
    }
    status->regularFile = S_ISREG(st.st_mode);
    // Only a regular file has a size to read; a FIFO or a device counts as empty.
    status->cbFile = status->regularFile ? static_cast<ULONGLONG>(st.st_size) : 0;
    status->identity = FileIdentity{static_cast<ULONGLONG>(st.st_dev), static_cast<ULONGLONG>(st.st_ino)};
    return NO_ERROR;
}

APIRET DosSetFilePtr(HFILE fileHandle, ULONGLONG offset)
{
    forgetOpenStatus();
    return lseek(static_cast<int>(fileHandle), static_cast<off_t>(offset), SEEK_SET) >= 0
               ? NO_ERROR
               : static_cast<APIRET>(errno);
}

APIRET DosRead(HFILE fileHandle, void* buffer, ULONG bufferLength, ULONG* bytesRead)
{
    forgetOpenStatus();
    for (;;) {
        const ssize_t got = read(static_cast<int>(fileHandle), buffer, bufferLength);
        if (got >= 0) {
            *bytesRead = static_cast<ULONG>(got);
            return NO_ERROR;
        }
        // A signal mid-read must never look like a read error; a break ends
        // the wait.
        if (errno != EINTR) return static_cast<APIRET>(errno);
        if (breakTaken()) return ERROR_INTERRUPT;
    }
}

APIRET DosClose(HFILE fileHandle)
{
    forgetOpenStatus();
    return close(static_cast<int>(fileHandle)) == 0 ? NO_ERROR : static_cast<APIRET>(errno);
}

APIRET DosQueryPathInfo(PCSZ pathName)
{
    struct stat st;
    return stat(pathName, &st) == 0 ? NO_ERROR : static_cast<APIRET>(errno);
}
