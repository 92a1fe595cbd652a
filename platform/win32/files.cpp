// The examined file on Windows: opening, sizing, positioning, reading and
// closing, and the existence test of a name. The layer's codes are the
// system's (GetLastError): ERROR_ACCESS_DENIED (5) for a directory,
// ERROR_SHARING_VIOLATION (32) for a file another program writes.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/doscalls.h"
#include "platform/line_rules.h"
#include "platform/posix/open_below.h"
#include "platform/win32/handles_below.h"
#include "platform/win32/posix_calls.h"
#include "platform/win32/win32_breaks.h"
#include "platform/win32/wide_names.h"

namespace {

// A handle of the system in the layer's 32 bits: the system keeps its
// handles within them, so that they may be cut to 32 bits and extended
// again by their sign.
HFILE fileOf(HANDLE handle)
{
    return static_cast<HFILE>(reinterpret_cast<std::uintptr_t>(handle));
}

HANDLE handleOf(HFILE file)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(static_cast<std::int32_t>(file)));
}

// The code a failure is told by: the system's, but on a thread of
// randveeg-check's, which set its open rules and tells errno's codes, as
// on POSIX.
APIRET codeOf(DWORD error)
{
    return threadOpenRules() != nullptr ? static_cast<APIRET>(errnoOf(error)) : error;
}

// The name a walk gives a file it holds open of its own (standard input's
// copy): "/proc/self/fd/N". A new handle on the same file, with a read
// position of its own.
constexpr std::string_view heldFilePrefix = "/proc/self/fd/";

APIRET openHeld(PCSZ fileName, HANDLE* handle)
{
    const HANDLE held = handleOfDescriptor(std::atoi(fileName + heldFilePrefix.size()));
    if (held == INVALID_HANDLE_VALUE) return codeOf(ERROR_INVALID_HANDLE);
    *handle = ReOpenFile(held, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    return *handle != INVALID_HANDLE_VALUE ? NO_ERROR : codeOf(GetLastError());
}

// A file on a thread of randveeg-check's: one that a walk found is opened
// below the walk's top, no part of its name a link or junction; and a
// writer that holds it keeps it from being read (EBUSY), as for any
// examined file. Out of descriptors it may wait for one.
APIRET openByRules(const ThreadOpenRules& rules, PCSZ fileName, HANDLE* handle)
{
    if (std::strncmp(fileName, heldFilePrefix.data(), heldFilePrefix.size()) == 0)
        return openHeld(fileName, handle);
    const bool walked = (rules.walkTop >= 0 || rules.walkTopFailure != 0) &&
                        std::string_view(fileName).starts_with(rules.walkPrefix);
    if (walked && rules.walkTopFailure != 0) return static_cast<APIRET>(rules.walkTopFailure);
    for (;;) {
        DWORD error = NO_ERROR;
        *handle = walked ? openHandleBelow(handleOfDescriptor(rules.walkTop),
                                           fileName + rules.walkPrefix.size(), O_RDONLY, true, &error)
                         : openHandleByName(fileName, O_RDONLY, true, &error);
        if (*handle != INVALID_HANDLE_VALUE) break;
        const bool outOfHandles = error == ERROR_TOO_MANY_OPEN_FILES || error == ERROR_NO_SYSTEM_RESOURCES;
        if (!outOfHandles || !rules.waitForDescriptor || !rules.waitForDescriptor()) return codeOf(error);
    }
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(*handle) == FILE_TYPE_DISK && GetFileInformationByHandle(*handle, &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(*handle);
        return EISDIR;
    }
    return NO_ERROR;
}

}  // namespace

APIRET DosOpen(PCSZ fileName, HFILE* fileHandle, ULONG openFlags)
{
    if (const ThreadOpenRules* rules = threadOpenRules(); rules != nullptr) {
        HANDLE handle;
        const APIRET rc = openByRules(*rules, fileName, &handle);
        if (rc == NO_ERROR) *fileHandle = fileOf(handle);
        return rc;
    }
    WideName wide;
    const APIRET rc = wideName(fileName, &wide);
    if (rc != NO_ERROR) return rc;
    // Read-only, and others may read but not write it (nor delete or
    // rename it) while it is open: a writer that holds it makes the open
    // fail with ERROR_SHARING_VIOLATION. Not inherited by any child. A
    // directory cannot be opened this way (ERROR_ACCESS_DENIED), as the
    // census expects; a pipe without a server fails at once rather than
    // waiting. Read-ahead pays only for a file read from front to back.
    const DWORD attributes =
        FILE_ATTRIBUTE_NORMAL | ((openFlags & OPEN_FLAGS_SEQUENTIAL) != 0 ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    const HANDLE handle = CreateFileW(wide.text, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, attributes,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) return GetLastError();
    *fileHandle = fileOf(handle);
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE fileHandle, FILESTATUS3* status)
{
    const HANDLE handle = handleOf(fileHandle);
    BY_HANDLE_FILE_INFORMATION information;
    // A pipe or a console has no size to read: it counts as empty.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        *status = FILESTATUS3{0, false, FileIdentity{0, reinterpret_cast<std::uintptr_t>(handle)}};
        return NO_ERROR;
    }
    if (!GetFileInformationByHandle(handle, &information)) return codeOf(GetLastError());
    status->regularFile = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    const ULONGLONG size = (static_cast<ULONGLONG>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    status->cbFile = status->regularFile ? size : 0;
    // The volume and the file's index on it: the same file by whatever name.
    status->identity = FileIdentity{information.dwVolumeSerialNumber,
                                    (static_cast<ULONGLONG>(information.nFileIndexHigh) << 32) |
                                        information.nFileIndexLow};
    return NO_ERROR;
}

APIRET DosSetFilePtr(HFILE fileHandle, ULONGLONG offset)
{
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    const bool moved = SetFilePointerEx(handleOf(fileHandle), position, nullptr, FILE_BEGIN);
    return moved ? NO_ERROR : codeOf(GetLastError());
}

APIRET DosRead(HFILE fileHandle, void* buffer, ULONG bufferLength, ULONG* bytesRead)
{
    DWORD got = 0;
    waitingCallBegins(WaitingCall::read);
    const BOOL read = ReadFile(handleOf(fileHandle), buffer, bufferLength, &got, nullptr);
    waitingCallEnds();
    if (read) {
        *bytesRead = got;
        return NO_ERROR;
    }
    const DWORD error = GetLastError();
    // The end of the file, or of a pipe whose writer has gone.
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) {
        *bytesRead = 0;
        return NO_ERROR;
    }
    // A break cancelled a read that waited.
    if (error == ERROR_OPERATION_ABORTED && breakTaken()) return ERROR_INTERRUPT;
    return codeOf(error);
}

APIRET DosClose(HFILE fileHandle)
{
    return CloseHandle(handleOf(fileHandle)) ? NO_ERROR : GetLastError();
}

APIRET DosQueryPathInfo(PCSZ pathName)
{
    WideName wide;
    const APIRET rc = wideName(pathName, &wide);
    if (rc != NO_ERROR) return rc;
    return GetFileAttributesW(wide.text) != INVALID_FILE_ATTRIBUTES ? NO_ERROR : GetLastError();
}
