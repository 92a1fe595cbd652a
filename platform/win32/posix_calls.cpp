/*
 * Gives the program POSIX file calls on Windows, built from the system's handles. A descriptor
 * belongs to the run-time library: openat opens a handle by name or below a directory and wraps
 * it, and the other calls take the handle back out with handleOfDescriptor. A failure of the
 * system goes through failWith and errnoOf, so that callers see errno and -1. Listings keep their
 * state in a DIR from fdopendir to closedir, while realpath, getcwd and descriptorPath rest on the
 * path the system reports for an open handle.
 */
#include "platform/win32/posix_calls.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "platform/win32/handles_below.h"
#include "platform/win32/wide_names.h"

namespace {

// Takes the code as an argument rather than asking for it, so that a caller can save GetLastError
// before a cleanup call replaces it. The -1 lets a caller fail in one return statement.
int failWith(DWORD error)
{
    errno = errnoOf(error);
    return -1;
}

// The handle's path as the system names it now, "\\?\..." and all.
bool finalPath(HANDLE handle, std::wstring* path)
{
    path->assign(wideNameSize, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, path->data(), wideNameSize, FILE_NAME_NORMALIZED);
    // When the buffer is too small the call returns the size it needs, not 0, so both results mean
    // that the path was not obtained.
    if (length == 0 || length >= wideNameSize) return false;
    path->resize(length);
    return true;
}

// Fills in the kind, size, links and identity; st_mode carries no permission bits, and the fields
// not set here, such as the times, stay 0 from the memset.
void fillStatus(const BY_HANDLE_FILE_INFORMATION& information, struct stat* status)
{
    std::memset(status, 0, sizeof *status);
    const DWORD attributes = information.dwFileAttributes;
    // The reparse point is tested first because a junction also has the directory attribute and
    // would otherwise pass for a plain directory.
    status->st_mode = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? S_IFLNK
                      : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? S_IFDIR
                                                                       : S_IFREG;
    // The size comes in two halves of 32 bits: high 1 and low 5 give 4294967301.
    status->st_size = static_cast<decltype(status->st_size)>(
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow);
    status->st_nlink = static_cast<short>(information.nNumberOfLinks);
    status->st_ino = static_cast<decltype(status->st_ino)>(information.nFileIndexLow);
    status->st_dev = information.dwVolumeSerialNumber;
}

}  // namespace

// A listing read through the directory's own handle, a block of records
// at a time (GetFileInformationByHandleEx): no path is looked up again, so
// the directory listed is the one opened, however long its path.
struct DIR {
    int fd = -1;
    bool first = true;
    // Set at the end or on a failure; from then on readdir returns null without asking the system
    // again.
    bool ended = false;
    std::size_t at = 0;      // the next record in `block`
    std::size_t filled = 0;  // 0: the block is read out
    // The records are read in place through a struct with 64-bit members, so the block must be
    // aligned to 8 bytes.
    alignas(8) unsigned char block[64 * 1024];
    dirent entry;
};

// Part of the table answers the program's own refusals: ERROR_CANT_ACCESS_FILE is how an
// unfollowed reparse point is refused, and ERROR_NOT_SAME_DEVICE how openHandleBelow refuses a
// name that could leave its directory. A code not listed becomes EIO, so the result is never 0.
int errnoOf(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return EBUSY;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_CANT_ACCESS_FILE:
        return ELOOP;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NO_UNICODE_TRANSLATION:
        return EILSEQ;
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
    case ERROR_NO_DATA:
        return EPIPE;
    case ERROR_OPERATION_ABORTED:
        return EINTR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIR_NOT_EMPTY:
        return ENOTEMPTY;
    default:
        return EIO;
    }
}

// A mode passed after the flags is not read. Only the branch with a directory descriptor can
// create a file, since openHandleByName opens existing names.
int openat(int directory, const char* name, int flags, ...)
{
    DWORD error = NO_ERROR;
    HANDLE handle;
    if (directory == AT_FDCWD) {
        handle = openHandleByName(name, flags, false, &error);
    } else {
        const HANDLE at = handleOfDescriptor(directory);
        if (at == INVALID_HANDLE_VALUE) return failWith(ERROR_INVALID_HANDLE);
        // One part below the directory, as openat looks it up: a name of
        // several parts follows whatever lies in the middle.
        WideName wide;
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide.text, wideNameSize) == 0)
            return failWith(GetLastError());
        // NtCreateFile, which openHandleIn calls, separates parts at "\" alone; a "/" left in the
        // name would not divide it.
        for (wchar_t* c = wide.text; *c != L'\0'; ++c)
            if (*c == L'/') *c = L'\\';
        handle = openHandleIn(at, wide.text, flags, false, &error);
    }
    if (handle == INVALID_HANDLE_VALUE) return failWith(error);
    // The descriptor takes the handle over, and the handle is closed if no descriptor can be made,
    // so nothing is left to release here.
    return descriptorOfHandle(handle, flags);
}

int fstatat(int directory, const char* name, struct stat* status, int flags)
{
    // O_PATH asks for the attributes only, so a file that another program holds without sharing
    // can still be examined. Without AT_SYMLINK_NOFOLLOW the open follows a link, and the status
    // is that of its target.
    const int fd = openat(directory, name, O_PATH | ((flags & AT_SYMLINK_NOFOLLOW) != 0 ? O_NOFOLLOW : 0));
    if (fd < 0) return -1;
    BY_HANDLE_FILE_INFORMATION information;
    const bool known = GetFileInformationByHandle(handleOfDescriptor(fd), &information);
    // Saved before close, which may change the thread's last error.
    const DWORD error = GetLastError();
    close(fd);
    if (!known) return failWith(error);
    fillStatus(information, status);
    return 0;
}

int lstat(const char* name, struct stat* status)
{
    return fstatat(AT_FDCWD, name, status, AT_SYMLINK_NOFOLLOW);
}

// On success the listing owns the descriptor, and closedir closes it; on failure it stays with the
// caller, which is why opendir closes it itself.
DIR* fdopendir(int directory)
{
    if (handleOfDescriptor(directory) == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return nullptr;
    }
    auto* listing = new (std::nothrow) DIR();
    if (listing == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    listing->fd = directory;
    return listing;
}

DIR* opendir(const char* name)
{
    const int fd = openat(AT_FDCWD, name, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return nullptr;
    DIR* listing = fdopendir(fd);
    if (listing == nullptr) close(fd);
    return listing;
}

// Returns the listing's own entry, which the next call overwrites. Null with errno 0 is the end,
// null with another errno a failure. The entries "." and ".." are not filtered out.
dirent* readdir(DIR* listing)
{
    errno = 0;
    for (;;) {
        if (listing->ended) return nullptr;
        if (listing->filled == 0) {
            // The first block starts the listing from its beginning.
            const FILE_INFO_BY_HANDLE_CLASS asked =
                listing->first ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo;
            listing->first = false;
            if (!GetFileInformationByHandleEx(handleOfDescriptor(listing->fd), asked, listing->block,
                                              sizeof listing->block)) {
                const DWORD error = GetLastError();
                listing->ended = true;
                // Having no entry at all counts as an empty directory, not as a failure; failWith
                // is called here only to set errno.
                if (error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) failWith(error);
                return nullptr;
            }
            // Used as a mark that records remain, not as a count of bytes: the last record is
            // known by its NextEntryOffset of 0.
            listing->filled = sizeof listing->block;
            listing->at = 0;
        }
        const auto* found = reinterpret_cast<const FILE_FULL_DIR_INFO*>(listing->block + listing->at);
        // The step to the next record comes before the name is converted, so that a name passed
        // over below is not met again.
        if (found->NextEntryOffset == 0) listing->filled = 0;
        else listing->at += found->NextEntryOffset;
        // A name that cannot be written in UTF-8 (a lone surrogate) cannot be
        // named on the command line either: it is passed over.
        std::wstring name(found->FileName, found->FileNameLength / sizeof(wchar_t));
        if (!narrowName(name.c_str(), listing->entry.d_name, sizeof listing->entry.d_name)) continue;
        const DWORD attributes = found->FileAttributes;
        listing->entry.d_type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? DT_LNK
                                : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0   ? DT_DIR
                                                                                 : DT_REG;
        return &listing->entry;
    }
}

int closedir(DIR* listing)
{
    const int closed = close(listing->fd);
    delete listing;
    return closed;
}

// Opens the name following links, then asks the system for the path of what was opened, so the
// name must exist. A buffer given by the caller must hold wideNameSize bytes; with null the result
// comes from malloc and the caller frees it.
char* realpath(const char* path, char* resolved)
{
    DWORD error = NO_ERROR;
    const HANDLE handle = openHandleByName(path, O_PATH, false, &error);
    if (handle == INVALID_HANDLE_VALUE) {
        failWith(error);
        return nullptr;
    }
    std::wstring wide;
    const bool named = finalPath(handle, &wide);
    error = GetLastError();
    CloseHandle(handle);
    if (!named) {
        failWith(error);
        return nullptr;
    }
    // "\\?\C:\a" is "/C:/a", "\\?\UNC\server\share" "//server/share".
    std::wstring posix;
    // The prefix "\\?\UNC\" is 8 characters long and "\\?\" is 4, hence the two cuts; the longer
    // one must be tested first, since it also begins with the shorter.
    if (wide.starts_with(L"\\\\?\\UNC\\"))
        posix = L"//" + wide.substr(8);
    else if (wide.starts_with(L"\\\\?\\"))
        posix = L"/" + wide.substr(4);
    else
        posix = wide;
    for (wchar_t& c : posix)
        if (c == L'\\') c = L'/';
    // A drive's top keeps its "/": "/C:/".
    if (posix.size() > 4 && posix.back() == L'/') posix.pop_back();
    // A UTF-16 unit needs at most 3 bytes in UTF-8 (a surrogate pair takes 4 for its two units),
    // and one byte is for the terminator.
    const std::size_t size = posix.size() * 3 + 1;
    char* text = resolved != nullptr ? resolved : static_cast<char*>(std::malloc(size));
    if (text == nullptr || !narrowName(posix.c_str(), text, resolved != nullptr ? wideNameSize : size)) {
        if (resolved == nullptr) std::free(text);
        errno = text == nullptr ? ENOMEM : EILSEQ;
        return nullptr;
    }
    return text;
}

int getrlimit(int, rlimit* limit)
{
    // The run-time library's own limit on its descriptors.
    limit->rlim_cur = 2048;
    limit->rlim_max = 2048;
    return 0;
}

// A temporary file stands in for memory; the name and flags given are ignored. GetTempFileNameW
// has already created the file, so CREATE_ALWAYS opens it over again, and a failed open must
// delete it by name because no handle exists to do so.
int memfd_create(const char*, unsigned)
{
    wchar_t directory[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (GetTempPathW(MAX_PATH + 1, directory) == 0 || GetTempFileNameW(directory, L"rvc", 0, name) == 0)
        return failWith(GetLastError());
    // Anyone may open it again while it lives (the checks do, by
    // "/proc/self/fd/N"); it goes with the last handle.
    const HANDLE handle = CreateFileW(
        name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        DeleteFileW(name);
        return failWith(error);
    }
    return descriptorOfHandle(handle, O_RDWR);
}

// Closes nothing and reports the call as not provided, whatever the range.
int close_range(unsigned, unsigned, unsigned)
{
    errno = ENOSYS;
    return -1;
}

void* memrchr(const void* bytes, int byte, std::size_t count)
{
    const auto* from = static_cast<const unsigned char*>(bytes);
    // The test comes before the decrement: a count of 3 looks at 2, 1 and 0, and a count of 0
    // reads nothing.
    for (std::size_t at = count; at-- > 0;)
        if (from[at] == static_cast<unsigned char>(byte)) return const_cast<unsigned char*>(from + at);
    return nullptr;
}

// The delimiter is kept in the line. A last line without one is still returned, and the call after
// it gives -1. The caller owns the buffer, which may start as null and may move when it grows.
ssize_t getdelim(char** line, std::size_t* capacity, int delimiter, FILE* stream)
{
    std::size_t length = 0;
    for (;;) {
        const int c = std::fgetc(stream);
        if (c == EOF && length == 0) return -1;
        // Room is needed for this character and the terminator: a buffer of 120 holds 119
        // characters, and the next one doubles it to 240.
        if (length + 2 > *capacity || *line == nullptr) {
            const std::size_t grown = *capacity < 120 ? 120 : *capacity * 2;
            char* bigger = static_cast<char*>(std::realloc(*line, grown));
            // Kept apart from *line, so that after a failure the old buffer is still the caller's
            // to free.
            if (bigger == nullptr) {
                errno = ENOMEM;
                return -1;
            }
            *line = bigger;
            *capacity = grown;
        }
        if (c == EOF) break;
        (*line)[length++] = static_cast<char>(c);
        if (c == delimiter) break;
    }
    (*line)[length] = '\0';
    return static_cast<ssize_t>(length);
}

// Serves only as a test of whether a descriptor is open: F_GETFD gives 0 for an open one, with no
// flags reported, and other commands are refused.
int fcntl(int fd, int command, ...)
{
    if (command != F_GETFD) {
        errno = EINVAL;
        return -1;
    }
    if (_get_osfhandle(fd) == -1) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

namespace {

bool readable(int fd)
{
    const HANDLE handle = handleOfDescriptor(fd);
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
        DWORD waiting = 0;
        // A pipe whose writer has gone is at its end: a read says so at once.
        return !PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0;
    }
    // A timeout of 0 makes the wait a mere test of whether input is there.
    case FILE_TYPE_CHAR: return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    default: return true;
    }
}

}  // namespace

// Looks once and returns without waiting, whatever the timeout. Writing counts as ready without a
// test, so asking for both on an empty pipe sets POLLOUT alone and counts 1.
int poll(pollfd* descriptors, unsigned count, int)
{
    int ready = 0;
    for (unsigned i = 0; i < count; ++i) {
        pollfd& one = descriptors[i];
        one.revents = static_cast<short>(one.events & POLLOUT);
        if ((one.events & POLLIN) != 0 && readable(one.fd)) one.revents |= POLLIN;
        if (one.revents != 0) ++ready;
    }
    return ready;
}

// The view is read-only whatever protection is asked, and the system chooses its address. The
// offset must be a multiple of the system's allocation granularity, which is larger than a page.
// An empty file cannot be mapped and gives MAP_FAILED.
void* mmap(void*, std::size_t size, int, int, int fd, off_t offset)
{
    const HANDLE mapping = CreateFileMappingW(handleOfDescriptor(fd), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) {
        failWith(GetLastError());
        return MAP_FAILED;
    }
    const auto from = static_cast<std::uint64_t>(offset);
    // The offset is passed in two halves: 0x100010000 becomes 1 and 0x10000.
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(from >> 32),
                               static_cast<DWORD>(from & 0xFFFFFFFFU), size);
    const DWORD error = GetLastError();
    // The view keeps the mapping for as long as it is there.
    CloseHandle(mapping);
    if (view == nullptr) {
        failWith(error);
        return MAP_FAILED;
    }
    return view;
}

// Releases the whole view whatever size is given; the address must be the one mmap returned.
int munmap(void* address, std::size_t)
{
    return UnmapViewOfFile(address) ? 0 : failWith(GetLastError());
}


// Reports the calling process's mask, one bit for each processor, whichever process is asked
// about.
int sched_getaffinity(int, std::size_t, cpu_set_t* set)
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return failWith(GetLastError());
    set->mask = process;
    return 0;
}

// The position is saved, moved by the read and restored in separate steps, so no other thread may
// rely on the same handle's position meanwhile.
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    DWORD got = 0;
    // ReadFile counts in 32 bits, so one call reads at most 0x40000000 bytes; a caller wanting
    // more must go on from the count returned.
    const DWORD asked = size > 0x40000000U ? 0x40000000U : static_cast<DWORD>(size);
    // A read at an offset moves a handle's position on Windows: it is put back.
    const HANDLE handle = handleOfDescriptor(fd);
    LARGE_INTEGER was = {};
    const LARGE_INTEGER none = {};
    if (!SetFilePointerEx(handle, none, &was, FILE_CURRENT)) return failWith(GetLastError());
    const bool read = ReadFile(handle, buffer, asked, &got, &at);
    const DWORD error = GetLastError();
    SetFilePointerEx(handle, was, nullptr, FILE_BEGIN);
    if (read) return static_cast<ssize_t>(got);
    // A read that starts at or past the end fails with this code when an offset is given; POSIX
    // expects 0 bytes.
    if (error == ERROR_HANDLE_EOF) return 0;
    return failWith(error);
}

// The descriptor must be open for writing, or the system refuses the flush.
int fsync(int fd)
{
    if (FlushFileBuffers(handleOfDescriptor(fd))) return 0;
    return failWith(GetLastError());
}

// Returns an empty string when the path cannot be had or written in UTF-8. Unlike realpath it
// keeps the Windows form: "\\?\C:\a" becomes "C:\a". A network path keeps its prefix, since
// cutting 4 characters would leave a relative name starting with "UNC\".
std::string descriptorPath(int fd)
{
    std::wstring path;
    if (!finalPath(handleOfDescriptor(fd), &path)) return {};
    // The form every program takes: without "\\?\" where it is short.
    if (path.starts_with(L"\\\\?\\") && path.size() < MAX_PATH + 4 && !path.starts_with(L"\\\\?\\UNC\\"))
        path.erase(0, 4);
    std::string name(path.size() * 3 + 1, '\0');
    if (!narrowName(path.c_str(), name.data(), name.size())) return {};
    // The buffer was sized for the worst case; this drops the zeros after the name.
    name.resize(std::strlen(name.c_str()));
    return name;
}

char* getcwd(char* path, std::size_t size)
{
    char* resolved = realpath(".", nullptr);
    if (resolved == nullptr) return nullptr;
    const std::size_t length = std::strlen(resolved);
    // The terminator needs a place too: "/C:/a" has 5 characters and fits a size of 6, not 5.
    const bool fits = length < size;
    if (fits) std::memcpy(path, resolved, length + 1);
    std::free(resolved);
    if (!fits) errno = ERANGE;
    return fits ? path : nullptr;
}

std::string pathFromGit(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    // "C:\a" becomes "/C:/a", the form realpath gives; a relative name only has its separators
    // changed, and a path already in that form is left as it is.
    if (path.size() >= 2 && path[1] == ':') path.insert(0, 1, '/');
    return path;
}

// Writes to the handle itself, so the run-time library translates no line ends. It may write less
// than asked, at most 0x40000000 bytes in one call, and the caller goes on with the rest.
ssize_t write(int fd, const void* bytes, std::size_t count)
{
    const HANDLE handle = handleOfDescriptor(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD put = 0;
    const DWORD asked = count > 0x40000000U ? 0x40000000U : static_cast<DWORD>(count);
    if (!WriteFile(handle, bytes, asked, &put, nullptr)) return failWith(GetLastError());
    return static_cast<ssize_t>(put);
}
