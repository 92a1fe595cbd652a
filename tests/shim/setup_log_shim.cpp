// Preloaded (LD_PRELOAD) into randveeg-check by an end-to-end test: it
// notes what a run sets up, so that the test can see that it loads no
// library of its own and reads nothing a linter never needs. One line
// each, as it happens, appended to the file that RANDVEEG_SETUP_LOG names:
//   open NAME      a file opened by name (open, openat, fopen, their 64 forms)
//   dlopen NAME    a library the program loads itself
// Without RANDVEEG_SETUP_LOG it notes nothing; a log it cannot open ends
// the process at once with status 86.
// The programs randveeg-check starts (git) are not preloaded.
// Fortification would define open and openat here as inline wrappers of its
// own, in the way of the definitions below.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

int logFd = -1;

__attribute__((constructor)) void openLog()
{
    // Only randveeg-check is noted: the gits it starts are not preloaded
    // (a sanitized build of this library could not even load into them).
    unsetenv("LD_PRELOAD");
    const char* name = std::getenv("RANDVEEG_SETUP_LOG");
    if (name == nullptr) return;
    logFd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (logFd < 0) _exit(86);
}

// One line, in one write: the threads' lines never interleave.
void note(const char* what, const char* name)
{
    if (logFd < 0) return;
    char line[4096];
    const int length = std::snprintf(line, sizeof line, "%s%s%s\n", what, name != nullptr ? " " : "",
                                     name != nullptr ? name : "");
    if (length > 0) syscall(SYS_write, logFd, line, static_cast<size_t>(length) < sizeof line ? length : sizeof line);
}

template <typename F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The mode of an open that creates a file; 0 when it creates none.
mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

int open(const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("open", name);
    return next<int (*)(const char*, int, ...)>("open")(name, flags, mode);
}

int open64(const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("open", name);
    return next<int (*)(const char*, int, ...)>("open64")(name, flags, mode);
}

int openat(int directory, const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("open", name);
    return next<int (*)(int, const char*, int, ...)>("openat")(directory, name, flags, mode);
}

int openat64(int directory, const char* name, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    note("open", name);
    return next<int (*)(int, const char*, int, ...)>("openat64")(directory, name, flags, mode);
}

FILE* fopen(const char* name, const char* mode)
{
    note("open", name);
    return next<FILE* (*)(const char*, const char*)>("fopen")(name, mode);
}

FILE* fopen64(const char* name, const char* mode)
{
    note("open", name);
    return next<FILE* (*)(const char*, const char*)>("fopen64")(name, mode);
}

void* dlopen(const char* name, int flags)
{
    note("dlopen", name);
    return next<void* (*)(const char*, int)>("dlopen")(name, flags);
}
}
