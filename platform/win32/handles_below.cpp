#include "platform/win32/handles_below.h"

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>
#include <winternl.h>

#include "platform/win32/posix_calls.h"
#include "platform/win32/wide_names.h"

namespace {

// What the handle may do: a name alone (O_PATH) asks only for its
// attributes; a directory is read for its listing.
ACCESS_MASK accessFor(int flags)
{
    if ((flags & openForRemoval) != 0) return DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    if ((flags & O_PATH) != 0) return FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    // A file made here is given its access control list, and may be
    // removed again.
    if ((flags & O_CREAT) != 0) return FILE_GENERIC_WRITE | READ_CONTROL | WRITE_DAC | DELETE | SYNCHRONIZE;
    switch (flags & (O_RDONLY | O_WRONLY | O_RDWR)) {
    case O_WRONLY:
        return FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    case O_RDWR:
        return FILE_GENERIC_READ | FILE_GENERIC_WRITE | SYNCHRONIZE;
    default:
        return FILE_GENERIC_READ | SYNCHRONIZE;
    }
}

// A directory held is not renamed or removed from under what is opened
// below it; a file is shared as asked.
DWORD sharingFor(bool directory, bool denyWriters)
{
    if (directory) return FILE_SHARE_READ | FILE_SHARE_WRITE;
    return denyWriters ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
}

// What the open found: a reparse point not to be followed, or a file
// where a directory was asked for, is closed and refused.
HANDLE checked(HANDLE handle, int flags, DWORD* error)
{
    FILE_ATTRIBUTE_TAG_INFO tag = {};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag)) {
        *error = GetLastError();
        CloseHandle(handle);
        return INVALID_HANDLE_VALUE;
    }
    DWORD refused = NO_ERROR;
    if ((flags & O_NOFOLLOW) != 0 && (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        refused = ERROR_CANT_ACCESS_FILE;
    else if ((flags & O_DIRECTORY) != 0 && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        refused = ERROR_DIRECTORY;
    if (refused == NO_ERROR) return handle;
    CloseHandle(handle);
    *error = refused;
    return INVALID_HANDLE_VALUE;
}

bool isDirectoryOnly(int flags)
{
    return (flags & (O_DIRECTORY | O_PATH)) != 0;
}

}  // namespace

HANDLE openHandleIn(HANDLE directory, const wchar_t* name, int flags, bool denyWriters, DWORD* error)
{
    // "." is the directory itself, opened anew with the access asked for.
    const bool itself = std::wcscmp(name, L".") == 0;
    UNICODE_STRING objectName;
    objectName.Buffer = const_cast<wchar_t*>(itself ? L"" : name);
    objectName.Length = static_cast<USHORT>(itself ? 0 : std::wcslen(name) * sizeof(wchar_t));
    objectName.MaximumLength = objectName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    IO_STATUS_BLOCK status = {};
    WINDOWS_ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
    if ((flags & O_NOFOLLOW) != 0) options |= FILE_OPEN_REPARSE_POINT;
    if ((flags & O_DIRECTORY) != 0) options |= FILE_DIRECTORY_FILE;
    // A file made new (O_CREAT | O_EXCL) may be read and removed while it
    // is written, not written by anyone else.
    const bool made = (flags & O_CREAT) != 0;
    if (made) options |= FILE_NON_DIRECTORY_FILE;
    const DWORD sharing =
        made ? FILE_SHARE_READ | FILE_SHARE_DELETE : sharingFor(isDirectoryOnly(flags), denyWriters);
    HANDLE handle = INVALID_HANDLE_VALUE;
    const NTSTATUS result = NtCreateFile(&handle, accessFor(flags), &attributes, &status, nullptr,
                                         made ? FILE_ATTRIBUTE_NORMAL : 0, sharing, made ? FILE_CREATE : FILE_OPEN,
                                         options, nullptr, 0);
    if (result < 0) {
        *error = RtlNtStatusToDosError(result);
        return INVALID_HANDLE_VALUE;
    }
    return checked(handle, flags, error);
}

HANDLE openHandleBelow(HANDLE directory, const char* relative, int flags, bool denyWriters, DWORD* error)
{
    if (relative[0] == '/' || relative[0] == '\\' || std::strchr(relative, ':') != nullptr) {
        *error = ERROR_NOT_SAME_DEVICE;
        return INVALID_HANDLE_VALUE;
    }
    HANDLE at = directory;
    const auto letGo = [&at, directory] {
        if (at != directory) CloseHandle(at);
    };
    std::wstring part;
    for (const char* from = relative;;) {
        const char* slash = std::strpbrk(from, "/\\");
        const std::string name(from,
                               slash != nullptr ? static_cast<std::size_t>(slash - from) : std::strlen(from));
        const bool last = slash == nullptr;
        if (!last) from = slash + 1;
        if (name == "..") {
            letGo();
            *error = ERROR_NOT_SAME_DEVICE;
            return INVALID_HANDLE_VALUE;
        }
        if ((name.empty() || name == ".") && !last) continue;
        const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.c_str(), -1, nullptr, 0);
        part.assign(size > 0 ? static_cast<std::size_t>(size) : 1, L'\0');
        if (size == 0 ||
            MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.c_str(), -1, part.data(), size) == 0) {
            *error = GetLastError();
            letGo();
            return INVALID_HANDLE_VALUE;
        }
        if (name.empty()) part = L".";
        if (last) {
            const HANDLE opened = openHandleIn(at, part.c_str(), flags | O_NOFOLLOW, denyWriters, error);
            letGo();
            return opened;
        }
        const HANDLE next = openHandleIn(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW, false, error);
        letGo();
        if (next == INVALID_HANDLE_VALUE) return next;
        at = next;
    }
}

HANDLE openHandleByName(const char* name, int flags, bool denyWriters, DWORD* error)
{
    // "/C:/a" is C:\a (posix_calls.h): the run's absolute paths look so.
    if (name[0] == '/' && name[1] != '\0' && name[2] == ':') ++name;
    WideName wide;
    if (const APIRET rc = wideName(name, &wide); rc != NO_ERROR) {
        *error = rc;
        return INVALID_HANDLE_VALUE;
    }
    DWORD attributes = FILE_FLAG_BACKUP_SEMANTICS;
    if ((flags & O_NOFOLLOW) != 0) attributes |= FILE_FLAG_OPEN_REPARSE_POINT;
    DWORD access = accessFor(flags) & ~SYNCHRONIZE;
    const HANDLE handle = CreateFileW(wide.text, access, sharingFor(isDirectoryOnly(flags), denyWriters),
                                      nullptr, OPEN_EXISTING, attributes, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return handle;
    }
    return checked(handle, flags, error);
}

DWORD renameInto(HANDLE file, HANDLE directory, const wchar_t* name)
{
    // FileRenameInformationEx's flags in place of ReplaceIfExists: the
    // POSIX rename, over a name whose file is still open (as the original
    // is, by a handle that lets its name go).
    struct RenameEx {
        WINDOWS_ULONG flags;
        HANDLE directory;
        WINDOWS_ULONG nameLength;
        wchar_t name[1];
    };
    constexpr WINDOWS_ULONG replaceIfExists = 0x1;
    constexpr WINDOWS_ULONG posixSemantics = 0x2;
    constexpr auto renameEx = static_cast<FILE_INFORMATION_CLASS>(65);
    const std::size_t length = std::wcslen(name);
    std::vector<unsigned char> buffer(sizeof(RenameEx) + length * sizeof(wchar_t));
    auto* rename = reinterpret_cast<RenameEx*>(buffer.data());
    rename->flags = replaceIfExists | posixSemantics;
    rename->directory = directory;
    rename->nameLength = static_cast<WINDOWS_ULONG>(length * sizeof(wchar_t));
    std::wmemcpy(rename->name, name, length);
    IO_STATUS_BLOCK status = {};
    const NTSTATUS result =
        NtSetInformationFile(file, &status, rename, static_cast<WINDOWS_ULONG>(buffer.size()), renameEx);
    return result < 0 ? RtlNtStatusToDosError(result) : NO_ERROR;
}

HANDLE handleOfDescriptor(int fd)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int descriptorOfHandle(HANDLE handle, int flags)
{
    const int fd =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), (flags & (O_WRONLY | O_RDWR)) | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}
