// The POSIX calls on names, directories and descriptors that the shared
// parts of randveeg-check make, on Windows (platform/win32/posix_calls.cpp).
// A descriptor is the run-time library's, made of a handle of the system's
// (_open_osfhandle), so that read, write and close work on it as ever; a
// directory is such a handle too, opened for its name alone, and a name
// below it is that name and the rest. Names are UTF-8 here and UTF-16 for
// the system, long ones through "\\?\".
//
// Absolute paths are written as POSIX writes them, from one "/": "/C:/a/b"
// for C:\a\b, "//server/share/a" for \\server\share\a. So a path's parents
// end at "/", above every drive, where nothing is found, as at the top of
// a POSIX tree.
//
// Links: a symbolic link and a junction are both reparse points; O_NOFOLLOW
// and AT_SYMLINK_NOFOLLOW open the reparse point itself, and a listing
// says DT_LNK for it, as for a link on POSIX.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef S_IFLNK
#define S_IFLNK 0xA000
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) (((mode)&S_IFMT) == S_IFLNK)
#endif
#ifndef S_ISFIFO
#define S_ISFIFO(mode) (((mode)&S_IFMT) == _S_IFIFO)
#endif
// No socket is a descriptor of the run-time library's.
#ifndef S_ISSOCK
#define S_ISSOCK(mode) false
#endif
#ifndef S_ISREG
#define S_ISREG(mode) (((mode)&S_IFMT) == S_IFREG)
#endif
#ifndef S_ISDIR
#define S_ISDIR(mode) (((mode)&S_IFMT) == S_IFDIR)
#endif

// Flags of openat beyond the run-time library's: each changes how the
// handle is opened. Close-on-exec is what every handle here is (none is
// inherited), and no open waits, so those two ask nothing.
inline constexpr int O_DIRECTORY = 0x010000;
inline constexpr int O_NOFOLLOW = 0x020000;
inline constexpr int O_PATH = 0x040000;
inline constexpr int O_CLOEXEC = 0;
inline constexpr int O_NONBLOCK = 0;
inline constexpr int O_NOCTTY = 0;

inline constexpr int AT_FDCWD = -100;
inline constexpr int AT_SYMLINK_NOFOLLOW = 0x100;

// The descriptor, or -1 with errno; `directory` AT_FDCWD: the name alone.
int openat(int directory, const char* name, int flags, ...);
int fstatat(int directory, const char* name, struct stat* status, int flags);
int lstat(const char* name, struct stat* status);

// A listing of an open directory, by its handle.
inline constexpr unsigned char DT_UNKNOWN = 0;
inline constexpr unsigned char DT_DIR = 4;
inline constexpr unsigned char DT_REG = 8;
inline constexpr unsigned char DT_LNK = 10;

struct dirent {
    unsigned char d_type;
    char d_name[1024]; // a name of 255 UTF-16 units, each up to 3 bytes of UTF-8, fits
};
struct DIR;
// Takes over the directory's descriptor, which closedir closes.
DIR* fdopendir(int directory);
DIR* opendir(const char* name);
// nullptr at the end, with errno 0, or on failure, with errno set.
dirent* readdir(DIR* listing);
int closedir(DIR* listing);

// The path as an absolute one without links (in the form above), malloc'ed;
// nullptr with errno.
char* realpath(const char* path, char* resolved);

// The current directory in the form above ("/C:/a/b"); the run-time
// library's own getcwd, which takes an int, gives "C:\a\b".
char* getcwd(char* path, std::size_t size);

// The run-time library's table of descriptors is the limit on open files.
using rlim_t = std::uint64_t;
inline constexpr rlim_t RLIM_INFINITY = ~rlim_t{0};
inline constexpr int RLIMIT_NOFILE = 7;
struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
int getrlimit(int resource, rlimit* limit);

// A file of the process's own, removed when the last handle on it closes,
// open for reading and writing; a check opens it by "/proc/self/fd/N".
inline constexpr unsigned MFD_CLOEXEC = 1;
int memfd_create(const char* name, unsigned flags);

// The split of the table of descriptors is Linux's alone.
inline constexpr unsigned CLOSE_RANGE_UNSHARE = 2;
int close_range(unsigned first, unsigned last, unsigned flags);

// A read at an offset, which leaves the descriptor's own position alone
// only where nobody else reads it: the callers read files of their own.
ssize_t pread(int fd, void* buffer, std::size_t size, off_t offset);

// A write of the system's (WriteFile), chosen over the run-time library's
// write, which takes an unsigned count, wherever the count is a size_t: a
// reader gone is EPIPE, as on POSIX, where the library says EINVAL.
ssize_t write(int fd, const void* bytes, std::size_t count);

// What was written reaches the disk: FlushFileBuffers.
int fsync(int fd);

void* memrchr(const void* bytes, int byte, std::size_t count);
// The next record up to `delimiter`, as glibc reads it.
ssize_t getdelim(char** line, std::size_t* capacity, int delimiter, FILE* stream);

// fcntl's F_GETFD alone: whether the descriptor is open.
inline constexpr int F_GETFD = 1;
int fcntl(int fd, int command, ...);

// A pipe's writer cannot ask how much room it has: a wait for it to take
// more says at once that it may, and the write then waits as long as the
// reader makes it. A reader is ready where a pipe holds bytes or has lost
// its writer, a console has input waiting, or the file is on a disk.
inline constexpr short POLLIN = 1;
inline constexpr short POLLOUT = 4;
struct pollfd {
    int fd;
    short events;
    short revents;
};
int poll(pollfd* descriptors, unsigned count, int timeoutMs);
#ifndef PIPE_BUF
#define PIPE_BUF 4096
#endif

// The CPUs the process may run on (its affinity mask).
struct cpu_set_t {
    std::uint64_t mask;
};
int sched_getaffinity(int process, std::size_t size, cpu_set_t* set);
#define CPU_COUNT(set) __builtin_popcountll((set)->mask)

// Signals Windows has none of: no write raises one.
inline constexpr int SIGPIPE = 13;
inline constexpr int SIGXFSZ = 25;
using sigset_t = unsigned long;

// A file mapped for reading (MapViewOfFile); the advice changes nothing.
inline constexpr int PROT_READ = 1;
inline constexpr int MAP_PRIVATE = 2;
inline constexpr int MADV_SEQUENTIAL = 2;
inline void* const MAP_FAILED = reinterpret_cast<void*>(-1);
void* mmap(void* address, std::size_t size, int protection, int flags, int fd, off_t offset);
int munmap(void* address, std::size_t size);
inline int madvise(void*, std::size_t, int)
{
    return 0;
}

// The heap's tuning is glibc's.
inline constexpr int M_TRIM_THRESHOLD = -1;
inline constexpr int M_MMAP_THRESHOLD = -3;
inline int mallopt(int, int)
{
    return 1;
}

// A path as git for Windows writes it ("C:/a/b"), as the run writes its
// own ("/C:/a/b").
std::string pathFromGit(std::string path);

// A name by which another process (a git) opens the file of one of ours:
// its full path; "" where it has none.
std::string descriptorPath(int fd);

// errno for the system's error code.
int errnoOf(unsigned long error);

// stat(NAME, STATUS) by UTF-8 name: the run-time library's stat takes the
// ANSI code page's names, which cannot hold every name. A macro, as that
// stat's declaration takes the same arguments; `struct stat` is no call
// and stays as it is.
#define stat(name, status) fstatat(AT_FDCWD, name, status, 0)
