// The examined file on POSIX: opening, sizing, reading and closing, and the
// existence test of a name.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../doscalls.h"
#include "posix_breaks.h"
#include "posix_open.h"

namespace {

FileIdentity identityOf(const struct stat& st)
{
    return FileIdentity{static_cast<ULONGLONG>(st.st_dev), static_cast<ULONGLONG>(st.st_ino)};
}

}  // namespace

int openForReading(const char* fileName, bool sequential, const FileIdentity* expected)
{
    // Non-blocking, so that opening a FIFO without a writer cannot hang the
    // run; reads block as usual once the file is open.
    int fd;
    do {
        fd = open(fileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR && !breakTaken());
    if (fd < 0) return -errno;
    struct stat st;
    int code = fstat(fd, &st) != 0 ? errno : 0;
    // A directory cannot be read as a file: refuse it at the open, as the
    // census expects.
    if (code == 0 && S_ISDIR(st.st_mode)) code = EISDIR;
    // Swapped since it was counted (for a FIFO, a device, another file): its
    // lines would be listed as if they had passed the census.
    if (code == 0 && expected != nullptr) {
        const FileIdentity seen = identityOf(st);
        if (!S_ISREG(st.st_mode) || seen.device != expected->device || seen.inode != expected->inode)
            code = ESTALE;
    }
    if (code != 0) {
        close(fd);
        return -code;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (sequential) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

APIRET DosOpen(PCSZ fileName, HFILE* fileHandle, ULONG* action, ULONG, ULONG, ULONG openFlags,
               ULONG openMode, PVOID)
{
    // Only opening an existing file for reading is supported: the checker
    // never creates or writes. Linux has no share mode that denies writers.
    if ((openFlags & OPEN_ACTION_OPEN_IF_EXISTS) == 0 || (openMode & 0x7) != OPEN_ACCESS_READONLY)
        return EINVAL;
    const int fd = openForReading(fileName, (openMode & OPEN_FLAGS_SEQUENTIAL) != 0, nullptr);
    if (fd < 0) return static_cast<APIRET>(-fd);
    *fileHandle = static_cast<HFILE>(fd);
    *action = 1;  // the file existed
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE fileHandle, ULONG infoLevel, PVOID infoBuffer, ULONG infoBufferLength)
{
    if (infoLevel != FIL_STANDARD || infoBufferLength < sizeof(FILESTATUS3)) return EINVAL;
    struct stat st;
    if (fstat(static_cast<int>(fileHandle), &st) != 0) return static_cast<APIRET>(errno);
    auto* status = static_cast<FILESTATUS3*>(infoBuffer);
    // Only a regular file has a size to read; a FIFO or a device counts as empty.
    status->cbFile = S_ISREG(st.st_mode) ? static_cast<ULONGLONG>(st.st_size) : 0;
    status->cbFileAlloc = static_cast<ULONGLONG>(st.st_blocks) * 512;
    status->attrFile = FILE_NORMAL;
    status->identity = identityOf(st);
    return NO_ERROR;
}

APIRET DosRead(HFILE fileHandle, PVOID buffer, ULONG bufferLength, ULONG* bytesRead)
{
    for (;;) {
        const ssize_t got = read(static_cast<int>(fileHandle), buffer, bufferLength);
        if (got >= 0) {
            *bytesRead = static_cast<ULONG>(got);
            return NO_ERROR;
        }
        // A break arriving mid-read must never look like a read error. Once
        // one is taken, the read delivers nothing: the checkpoint after it
        // winds the run down.
        if (errno != EINTR) return static_cast<APIRET>(errno);
        if (breakTaken()) {
            *bytesRead = 0;
            return NO_ERROR;
        }
    }
}

APIRET DosClose(HFILE fileHandle)
{
    return close(static_cast<int>(fileHandle)) == 0 ? NO_ERROR : static_cast<APIRET>(errno);
}

APIRET DosQueryPathInfo(PCSZ pathName, ULONG infoLevel, PVOID infoBuffer, ULONG infoBufferLength)
{
    if (infoLevel != FIL_STANDARD || infoBufferLength < sizeof(FILESTATUS3)) return EINVAL;
    struct stat st;
    if (stat(pathName, &st) != 0) return static_cast<APIRET>(errno);
    auto* status = static_cast<FILESTATUS3*>(infoBuffer);
    status->cbFile = static_cast<ULONGLONG>(st.st_size);
    status->cbFileAlloc = static_cast<ULONGLONG>(st.st_blocks) * 512;
    status->attrFile = FILE_NORMAL;
    return NO_ERROR;
}
