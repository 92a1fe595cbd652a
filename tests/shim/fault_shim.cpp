// Preloaded (LD_PRELOAD) into the built binary by the end-to-end tests only.
// It stands between the POSIX layer and libc for the calls that layer makes
// (the binary's `nm -D --undefined-only` list), counts them, and on request
// makes one occurrence of a call fail, or stops the process before an open.
//
// Settings, all from the environment:
//   RANDVEEG_FAULT_CALL=read      which call fails: open, fstat, read, write,
//   RANDVEEG_FAULT_AT=2           stat, fstatat, opendir, readdir, sigaction,
//   RANDVEEG_FAULT_ERRNO=5        poll, fcntl or pthread_create; the
//                                 how-manieth call of it (from 1); the errno
//                                 it fails with.
//     Comma lists of equal length ("write,poll", "1,1", "11,4") set several
//     faults at once, e.g. an EAGAIN and then a failing wait for it.
//     A failing call returns -1 (opendir and readdir: NULL) with that errno;
//     pthread_create returns the errno itself, and starts no thread.
//     An occurrence failed with EINTR is not counted: the caller's retry is
//     the same occurrence again and goes through. With every other errno the
//     failed call is the occurrence, and a retry is the next one.
//   RANDVEEG_FAULT_COUNTS=/path   at exit, one line "name count" per call.
//   RANDVEEG_FAULT_TRACE=/path    at exit, one line "name result" per counted
//                                 call in order (result: the return value,
//                                 for opendir and readdir 1 or 0 for NULL).
//   RANDVEEG_STOP_AT_OPEN=n       raise(SIGSTOP) right before the n-th open
//                                 goes through to libc.
//   RANDVEEG_STOP_AT=call,n       raise(SIGSTOP), or SIGKILL, right before
//   RANDVEEG_KILL_AT=call,n       the n-th call of that kind (any of the
//                                 names above, or the calls of --fix:
//                                 fsync, rename, unlink, fchmod, fchown,
//                                 openat (tmpfile: one with O_TMPFILE),
//                                 linkat, renameat, renameat2, unlinkat, lseek (for
//                                 holes: SEEK_HOLE, SEEK_DATA), pread,
//                                 ioctl, flistxattr, fgetxattr, fsetxattr,
//                                 fremovexattr; or close_range, with which
//                                 randveeg-check's check threads take tables
//                                 of their own). Any of them may fail too.
//   RANDVEEG_NO_TMPFILE=1         every open with O_TMPFILE fails with
//                                 EOPNOTSUPP, as on a file system that has
//                                 no unnamed files.
//   RANDVEEG_SLOW_AT=call,n       the n-th call of that kind waits 3 seconds
//                                 before it goes through, as a slow disk's
//                                 fsync may.
//   RANDVEEG_FAULT_RAISE=s        with an EINTR fault: the call waits until a
//                                 break comes. Signal s is raised as the
//                                 fault strikes, and from then on every call
//                                 of that kind is cut short with EINTR, as a
//                                 wait that never ends is cut short by each
//                                 signal; a caller that retries never gets on.
// A setting it cannot read ends the process at once with status 86, so that
// a slip in a test cannot pass for a clean run.
//
// Only calls of the program count: nothing before this library's constructor
// (a sanitizer runtime sets itself up earlier), and none of its own, which go
// straight to the kernel. It prints nothing. A call may come in signal
// context (sigaction, in the break dispatch), so the paths of the calls
// allocate nothing, take no lock and keep their state in atomics.

// Fortification would define read and poll here as inline wrappers of its
// own, in the way of the definitions below.
#undef _FORTIFY_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

enum Call {
    Open, Fstat, Read, Write, Stat, Fstatat, Opendir, Readdir, Sigaction, Poll, Fcntl, PthreadCreate,
    Fsync, Rename, Unlink, Fchmod, Fchown, CloseRange, Openat, Tmpfile, Linkat, Renameat, Unlinkat, Lseek, Pread,
    Ioctl, Flistxattr, Fgetxattr, Fsetxattr, Fremovexattr, Renameat2, callKinds
};
constexpr const char* callNames[callKinds] = {"open",    "fstat",   "read",      "write", "stat",  "fstatat",
                                              "opendir", "readdir", "sigaction", "poll",  "fcntl", "pthread_create",
                                              "fsync",   "rename",  "unlink",    "fchmod", "fchown",
                                              "close_range", "openat", "tmpfile", "linkat", "renameat", "unlinkat",
                                              "lseek", "pread", "ioctl", "flistxattr", "fgetxattr", "fsetxattr",
                                              "fremovexattr", "renameat2"};

constexpr int settingRefused = 86;

struct Fault {
    int call;
    unsigned long at;
    int error;
    std::atomic<bool> spent;
};
constexpr int faultSlots = 8;
Fault faults[faultSlots];
int faultCount = 0;

std::atomic<unsigned long> counts[callKinds];
std::atomic<bool> armed{false};
unsigned long stopAtOpen = 0;
// RANDVEEG_STOP_AT and RANDVEEG_KILL_AT: the call (-1: none) and its occurrence.
struct Halt {
    int call = -1;
    unsigned long at = 0;
    int signal = 0;
};
Halt halts[3];

struct TraceEntry {
    unsigned char call;
    long result;
};
constexpr unsigned long traceSlots = 1UL << 16;
TraceEntry traceEntries[traceSlots];
std::atomic<unsigned long> traceLength{0};
bool tracing = false;
bool noTmpfile = false;

char countsPath[4096];
char tracePath[4096];

// The next libc definition of a call. Resolved in the constructor; a call
// that comes before it (from a sanitizer's start-up) resolves it there.
template <typename F>
F nextDefinition(F* slot, const char* name)
{
    F f = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (f == nullptr) {
        f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
        __atomic_store_n(slot, f, __ATOMIC_RELEASE);
    }
    return f;
}

using OpenFn = int (*)(const char*, int, ...);
using FstatFn = int (*)(int, struct stat*);
using ReadFn = ssize_t (*)(int, void*, size_t);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using StatFn = int (*)(const char*, struct stat*);
using FstatatFn = int (*)(int, const char*, struct stat*, int);
using OpendirFn = DIR* (*)(const char*);
using ReaddirFn = dirent* (*)(DIR*);
using SigactionFn = int (*)(int, const struct sigaction*, struct sigaction*);
using PollFn = int (*)(pollfd*, nfds_t, int);
using FcntlFn = int (*)(int, int, ...);
using PthreadCreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using FsyncFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using UnlinkFn = int (*)(const char*);
using FchmodFn = int (*)(int, mode_t);
using FchownFn = int (*)(int, uid_t, gid_t);
using CloseRangeFn = int (*)(unsigned, unsigned, int);
using OpenatFn = int (*)(int, const char*, int, ...);
using Openat2Fn = int (*)(int, const char*, int);
using LinkatFn = int (*)(int, const char*, int, const char*, int);
using RenameatFn = int (*)(int, const char*, int, const char*);
using UnlinkatFn = int (*)(int, const char*, int);
using Renameat2Fn = int (*)(int, const char*, int, const char*, unsigned);
using LseekFn = off_t (*)(int, off_t, int);
using PreadFn = ssize_t (*)(int, void*, size_t, off_t);
using IoctlFn = int (*)(int, unsigned long, void*);
using FlistxattrFn = ssize_t (*)(int, char*, size_t);
using FgetxattrFn = ssize_t (*)(int, const char*, void*, size_t);
using FsetxattrFn = int (*)(int, const char*, const void*, size_t, int);
using FremovexattrFn = int (*)(int, const char*);

OpenFn realOpen;
FstatFn realFstat;
ReadFn realRead;
WriteFn realWrite;
StatFn realStat;
FstatatFn realFstatat;
OpendirFn realOpendir;
ReaddirFn realReaddir;
SigactionFn realSigaction;
PollFn realPoll;
FcntlFn realFcntl;
PthreadCreateFn realPthreadCreate;
FsyncFn realFsync;
RenameFn realRename;
UnlinkFn realUnlink;
FchmodFn realFchmod;
FchownFn realFchown;
CloseRangeFn realCloseRange;
OpenatFn realOpenat;
Openat2Fn realOpenatChecked;
LinkatFn realLinkat;
RenameatFn realRenameat;
UnlinkatFn realUnlinkat;
Renameat2Fn realRenameat2;
LseekFn realLseek;
PreadFn realPread;
IoctlFn realIoctl;
FlistxattrFn realFlistxattr;
FgetxattrFn realFgetxattr;
FsetxattrFn realFsetxattr;
FremovexattrFn realFremovexattr;

void resolveAll()
{
    nextDefinition(&realOpen, "open");
    nextDefinition(&realFstat, "fstat");
    nextDefinition(&realRead, "read");
    nextDefinition(&realWrite, "write");
    nextDefinition(&realStat, "stat");
    nextDefinition(&realFstatat, "fstatat");
    nextDefinition(&realOpendir, "opendir");
    nextDefinition(&realReaddir, "readdir");
    nextDefinition(&realSigaction, "sigaction");
    nextDefinition(&realPoll, "poll");
    nextDefinition(&realFcntl, "fcntl");
    nextDefinition(&realPthreadCreate, "pthread_create");
    nextDefinition(&realFsync, "fsync");
    nextDefinition(&realRename, "rename");
    nextDefinition(&realUnlink, "unlink");
    nextDefinition(&realFchmod, "fchmod");
    nextDefinition(&realFchown, "fchown");
    nextDefinition(&realCloseRange, "close_range");
    nextDefinition(&realOpenat, "openat");
    nextDefinition(&realOpenatChecked, "__openat_2");
    nextDefinition(&realLinkat, "linkat");
    nextDefinition(&realRenameat, "renameat");
    nextDefinition(&realUnlinkat, "unlinkat");
    nextDefinition(&realRenameat2, "renameat2");
    nextDefinition(&realLseek, "lseek");
    nextDefinition(&realPread, "pread");
    nextDefinition(&realIoctl, "ioctl");
    nextDefinition(&realFlistxattr, "flistxattr");
    nextDefinition(&realFgetxattr, "fgetxattr");
    nextDefinition(&realFsetxattr, "fsetxattr");
    nextDefinition(&realFremovexattr, "fremovexattr");
}

// The signal raised by an EINTR fault (0: none), and the calls that have
// been waiting since.
int raiseSignal = 0;
std::atomic<bool> waitsForever[callKinds];

// Counts a call of the program and says whether it must fail: 0, or the
// errno to fail with.
int enter(Call call)
{
    if (!armed.load(std::memory_order_acquire)) return 0;
    const unsigned long occurrence = counts[call].fetch_add(1) + 1;
    if (call == Open && occurrence == stopAtOpen) raise(SIGSTOP);
    for (const Halt& halt : halts) {
        if (halt.call != call || halt.at != occurrence) continue;
        if (halt.signal != 0) {
            raise(halt.signal);
        } else {
            timespec wait = {3, 0};
            while (syscall(SYS_nanosleep, &wait, &wait) != 0 && errno == EINTR) {
            }
        }
    }
    if (waitsForever[call].load()) return EINTR;
    for (int i = 0; i < faultCount; ++i) {
        Fault& f = faults[i];
        if (f.call != call || f.at != occurrence || f.spent.exchange(true)) continue;
        if (raiseSignal != 0 && f.error == EINTR) {
            waitsForever[call].store(true);
            raise(raiseSignal);
            return EINTR;
        }
        // The retry after an interruption is this occurrence once more.
        if (f.error == EINTR) counts[call].fetch_sub(1);
        return f.error;
    }
    return 0;
}

void record(Call call, long result)
{
    if (!tracing || !armed.load(std::memory_order_acquire)) return;
    const unsigned long slot = traceLength.fetch_add(1);
    if (slot < traceSlots) traceEntries[slot] = TraceEntry{static_cast<unsigned char>(call), result};
}

long fail(Call call, int error)
{
    record(call, -1);
    errno = error;
    return -1;
}

// Reading the settings: plain loops over getenv's text, no allocation.

[[noreturn]] void refuse()
{
    _exit(settingRefused);
}

bool parseNumber(const char** at, unsigned long* value)
{
    const char* p = *at;
    if (*p < '0' || *p > '9') return false;
    unsigned long v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + static_cast<unsigned long>(*p++ - '0');
    *value = v;
    *at = p;
    return true;
}

// The next item of a comma list; false at the end of the list.
bool nextItem(const char** at)
{
    if (**at == '\0') return false;
    if (**at != ',') refuse();
    ++*at;
    return true;
}

// The call named at the start of `names`, moved past; -1 when none is.
int callNamed(const char** names)
{
    for (int c = 0; c < callKinds; ++c) {
        const std::size_t length = std::strlen(callNames[c]);
        const char after = (*names)[length];
        if (std::strncmp(*names, callNames[c], length) == 0 && (after == ',' || after == '\0')) {
            *names += length;
            return c;
        }
    }
    return -1;
}

void readFaults()
{
    const char* names = std::getenv("RANDVEEG_FAULT_CALL");
    const char* ats = std::getenv("RANDVEEG_FAULT_AT");
    const char* errors = std::getenv("RANDVEEG_FAULT_ERRNO");
    if (names == nullptr && ats == nullptr && errors == nullptr) return;
    if (names == nullptr || ats == nullptr || errors == nullptr) refuse();
    for (;;) {
        if (faultCount == faultSlots) refuse();
        Fault& f = faults[faultCount];
        f.call = callNamed(&names);
        unsigned long error = 0;
        if (f.call < 0 || !parseNumber(&ats, &f.at) || f.at == 0) refuse();
        if (!parseNumber(&errors, &error) || error == 0) refuse();
        f.error = static_cast<int>(error);
        ++faultCount;
        const bool more = nextItem(&names);
        if (nextItem(&ats) != more || nextItem(&errors) != more) refuse();
        if (!more) return;
    }
}

void readHalt(const char* variable, int signal, Halt* halt)
{
    const char* value = std::getenv(variable);
    if (value == nullptr) return;
    halt->call = callNamed(&value);
    halt->signal = signal;
    if (halt->call < 0 || *value++ != ',' || !parseNumber(&value, &halt->at) || halt->at == 0 || *value != '\0')
        refuse();
}

void readPath(const char* variable, char* path)
{
    const char* value = std::getenv(variable);
    if (value == nullptr) return;
    if (*value == '\0' || std::strlen(value) >= sizeof countsPath) refuse();
    std::strcpy(path, value);
}

__attribute__((constructor)) void setUp()
{
    resolveAll();
    readFaults();
    readHalt("RANDVEEG_STOP_AT", SIGSTOP, &halts[0]);
    readHalt("RANDVEEG_KILL_AT", SIGKILL, &halts[1]);
    readHalt("RANDVEEG_SLOW_AT", 0, &halts[2]);
    if (const char* no = std::getenv("RANDVEEG_NO_TMPFILE"); no != nullptr) {
        if (std::strcmp(no, "1") != 0) refuse();
        noTmpfile = true;
    }
    readPath("RANDVEEG_FAULT_COUNTS", countsPath);
    readPath("RANDVEEG_FAULT_TRACE", tracePath);
    tracing = tracePath[0] != '\0';
    if (const char* stop = std::getenv("RANDVEEG_STOP_AT_OPEN"); stop != nullptr) {
        if (!parseNumber(&stop, &stopAtOpen) || *stop != '\0') refuse();
    }
    if (const char* signal = std::getenv("RANDVEEG_FAULT_RAISE"); signal != nullptr) {
        unsigned long number = 0;
        if (!parseNumber(&signal, &number) || *signal != '\0' || number == 0 || number >= NSIG) refuse();
        raiseSignal = static_cast<int>(number);
    }
    armed.store(true, std::memory_order_release);
}

// Writing the results at exit, straight to the kernel: none of it counts.

struct Text {
    char bytes[4096];
    std::size_t used;
    int fd;
};

void flushText(Text* text)
{
    std::size_t done = 0;
    while (done < text->used) {
        const long got = syscall(SYS_write, text->fd, text->bytes + done, text->used - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    text->used = 0;
}

void put(Text* text, const char* bytes)
{
    for (; *bytes != '\0'; ++bytes) {
        if (text->used == sizeof text->bytes) flushText(text);
        text->bytes[text->used++] = *bytes;
    }
}

void putNumber(Text* text, long value)
{
    char digits[24];
    char* at = digits + sizeof digits;
    *--at = '\0';
    unsigned long magnitude = static_cast<unsigned long>(value);
    if (value < 0) magnitude = 0UL - magnitude;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--at = '-';
    put(text, at);
}

bool openResult(const char* path, Text* text)
{
    text->used = 0;
    text->fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return text->fd >= 0;
}

void closeResult(Text* text)
{
    flushText(text);
    syscall(SYS_close, text->fd);
}

__attribute__((destructor)) void writeResults()
{
    armed.store(false, std::memory_order_release);
    static Text text;
    if (countsPath[0] != '\0' && openResult(countsPath, &text)) {
        for (int c = 0; c < callKinds; ++c) {
            put(&text, callNames[c]);
            put(&text, " ");
            putNumber(&text, static_cast<long>(counts[c].load()));
            put(&text, "\n");
        }
        closeResult(&text);
    }
    if (tracing && openResult(tracePath, &text)) {
        const unsigned long length = traceLength.load();
        for (unsigned long i = 0; i < length && i < traceSlots; ++i) {
            put(&text, callNames[traceEntries[i].call]);
            put(&text, " ");
            putNumber(&text, traceEntries[i].result);
            put(&text, "\n");
        }
        if (length > traceSlots) put(&text, "truncated\n");
        closeResult(&text);
    }
}

}  // namespace

// Whether an open's flags make it take a mode after them.
static bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// The calls of --fix: each fails, stops or kills as set, and is counted.
template <typename Fn, typename... Arguments>
int passOn(Fn* slot, const char* name, Call call, Arguments... arguments)
{
    const Fn next = nextDefinition(slot, name);
    if (const int error = enter(call)) return static_cast<int>(fail(call, error));
    const int rc = next(arguments...);
    record(call, rc);
    return rc;
}

// The interposed calls, with libc's declarations.

extern "C" {

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    const OpenFn next = nextDefinition(&realOpen, "open");
    if (const int error = enter(Open)) return static_cast<int>(fail(Open, error));
    const int fd = next(path, flags, mode);
    record(Open, fd);
    return fd;
}

int fstat(int fd, struct stat* st) __THROW
{
    const FstatFn next = nextDefinition(&realFstat, "fstat");
    if (const int error = enter(Fstat)) return static_cast<int>(fail(Fstat, error));
    const int rc = next(fd, st);
    record(Fstat, rc);
    return rc;
}

ssize_t read(int fd, void* buffer, size_t count)
{
    const ReadFn next = nextDefinition(&realRead, "read");
    if (const int error = enter(Read)) return fail(Read, error);
    const ssize_t got = next(fd, buffer, count);
    record(Read, got);
    return got;
}

ssize_t write(int fd, const void* buffer, size_t count)
{
    const WriteFn next = nextDefinition(&realWrite, "write");
    if (const int error = enter(Write)) return fail(Write, error);
    const ssize_t written = next(fd, buffer, count);
    record(Write, written);
    return written;
}

int stat(const char* path, struct stat* st) __THROW
{
    const StatFn next = nextDefinition(&realStat, "stat");
    if (const int error = enter(Stat)) return static_cast<int>(fail(Stat, error));
    const int rc = next(path, st);
    record(Stat, rc);
    return rc;
}

int fstatat(int directoryFd, const char* path, struct stat* st, int flags) __THROW
{
    const FstatatFn next = nextDefinition(&realFstatat, "fstatat");
    if (const int error = enter(Fstatat)) return static_cast<int>(fail(Fstatat, error));
    const int rc = next(directoryFd, path, st, flags);
    record(Fstatat, rc);
    return rc;
}

DIR* opendir(const char* path)
{
    const OpendirFn next = nextDefinition(&realOpendir, "opendir");
    if (const int error = enter(Opendir)) {
        fail(Opendir, error);
        return nullptr;
    }
    DIR* directory = next(path);
    record(Opendir, directory != nullptr ? 1 : 0);
    return directory;
}

dirent* readdir(DIR* directory)
{
    const ReaddirFn next = nextDefinition(&realReaddir, "readdir");
    if (const int error = enter(Readdir)) {
        fail(Readdir, error);
        return nullptr;
    }
    dirent* entry = next(directory);
    record(Readdir, entry != nullptr ? 1 : 0);
    return entry;
}

int sigaction(int number, const struct sigaction* action, struct sigaction* previous) __THROW
{
    const SigactionFn next = nextDefinition(&realSigaction, "sigaction");
    if (const int error = enter(Sigaction)) return static_cast<int>(fail(Sigaction, error));
    const int rc = next(number, action, previous);
    record(Sigaction, rc);
    return rc;
}

int poll(pollfd* fds, nfds_t count, int timeout)
{
    const PollFn next = nextDefinition(&realPoll, "poll");
    if (const int error = enter(Poll)) return static_cast<int>(fail(Poll, error));
    const int rc = next(fds, count, timeout);
    record(Poll, rc);
    return rc;
}

// Every command the layer uses takes an int or no argument; a pointer-sized
// read of the variadic argument carries either.
int fcntl(int fd, int command, ...)
{
    va_list rest;
    va_start(rest, command);
    void* argument = va_arg(rest, void*);
    va_end(rest);
    const FcntlFn next = nextDefinition(&realFcntl, "fcntl");
    if (const int error = enter(Fcntl)) return static_cast<int>(fail(Fcntl, error));
    const int rc = next(fd, command, argument);
    record(Fcntl, rc);
    return rc;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument)
{
    const PthreadCreateFn next = nextDefinition(&realPthreadCreate, "pthread_create");
    if (const int error = enter(PthreadCreate)) {
        record(PthreadCreate, error);
        return error;
    }
    const int rc = next(thread, attributes, start, argument);
    record(PthreadCreate, rc);
    return rc;
}

int fsync(int fd)
{
    return passOn(&realFsync, "fsync", Fsync, fd);
}

int rename(const char* from, const char* to) __THROW
{
    return passOn(&realRename, "rename", Rename, from, to);
}

int unlink(const char* path) __THROW
{
    return passOn(&realUnlink, "unlink", Unlink, path);
}

int fchmod(int fd, mode_t mode) __THROW
{
    return passOn(&realFchmod, "fchmod", Fchmod, fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group) __THROW
{
    return passOn(&realFchown, "fchown", Fchown, fd, owner, group);
}

int close_range(unsigned first, unsigned last, int flags) __THROW
{
    return passOn(&realCloseRange, "close_range", CloseRange, first, last, flags);
}

int openat(int directoryFd, const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (takesMode(flags)) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    const Call call = (flags & O_TMPFILE) == O_TMPFILE ? Tmpfile : Openat;
    const OpenatFn next = nextDefinition(&realOpenat, "openat");
    if (const int error = enter(call)) return static_cast<int>(fail(call, error));
    if (call == Tmpfile && noTmpfile) return static_cast<int>(fail(call, EOPNOTSUPP));
    const int fd = next(directoryFd, path, flags, mode);
    record(call, fd);
    return fd;
}

// openat as fortification calls it where the flags are not known at build time.
int __openat_2(int directoryFd, const char* path, int flags)
{
    return passOn(&realOpenatChecked, "__openat_2", Openat, directoryFd, path, flags);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) __THROW
{
    return passOn(&realLinkat, "linkat", Linkat, fromDirectory, from, toDirectory, to, flags);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) __THROW
{
    return passOn(&realRenameat, "renameat", Renameat, fromDirectory, from, toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) __THROW
{
    return passOn(&realRenameat2, "renameat2", Renameat2, fromDirectory, from, toDirectory, to, flags);
}

int unlinkat(int directoryFd, const char* path, int flags) __THROW
{
    return passOn(&realUnlinkat, "unlinkat", Unlinkat, directoryFd, path, flags);
}

// Only a question for holes counts: a seek of the file layer's own is no
// call of --fix.
off_t lseek(int fd, off_t offset, int whence) __THROW
{
    const LseekFn next = nextDefinition(&realLseek, "lseek");
    if (whence != SEEK_HOLE && whence != SEEK_DATA) return next(fd, offset, whence);
    if (const int error = enter(Lseek)) return fail(Lseek, error);
    const off_t at = next(fd, offset, whence);
    record(Lseek, at);
    return at;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    const PreadFn next = nextDefinition(&realPread, "pread");
    if (const int error = enter(Pread)) return fail(Pread, error);
    const ssize_t got = next(fd, buffer, count, offset);
    record(Pread, got);
    return got;
}

// Every request of the layer takes a pointer.
int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list rest;
    va_start(rest, request);
    void* argument = va_arg(rest, void*);
    va_end(rest);
    return passOn(&realIoctl, "ioctl", Ioctl, fd, request, argument);
}

ssize_t flistxattr(int fd, char* names, size_t size) __THROW
{
    const FlistxattrFn next = nextDefinition(&realFlistxattr, "flistxattr");
    if (const int error = enter(Flistxattr)) return fail(Flistxattr, error);
    const ssize_t got = next(fd, names, size);
    record(Flistxattr, got);
    return got;
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) __THROW
{
    const FgetxattrFn next = nextDefinition(&realFgetxattr, "fgetxattr");
    if (const int error = enter(Fgetxattr)) return fail(Fgetxattr, error);
    const ssize_t got = next(fd, name, value, size);
    record(Fgetxattr, got);
    return got;
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) __THROW
{
    return passOn(&realFsetxattr, "fsetxattr", Fsetxattr, fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) __THROW
{
    return passOn(&realFremovexattr, "fremovexattr", Fremovexattr, fd, name);
}

}  // extern "C"
