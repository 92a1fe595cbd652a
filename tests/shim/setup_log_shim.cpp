// Preloaded (LD_PRELOAD) into randveeg-check by an end-to-end test: it
// notes what a run sets up, so that the test can see that libgit2's
// set-up leaves out what a linter never uses. One line each, as it
// happens, appended to the file that RANDVEEG_SETUP_LOG names:
//   open NAME      a file opened by name (open, openat, fopen, their 64 forms)
//   libssh2_init   a call that reached libssh2's set-up (of its cryptography)
//   dlopen NAME    a library the program loads itself (libgit2)
// With RANDVEEG_SETUP_REFUSE naming a library, its dlopen fails as for a
// library that is not installed, and dlerror says so.
// A call that the program defines itself binds there, before this
// library, and never shows here. Without RANDVEEG_SETUP_LOG it notes
// nothing; a log it cannot open ends the process at once with status 86.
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
#include <cstring>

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

// The refused library's failure, for the dlerror that follows it.
thread_local bool refused = false;

void* dlopen(const char* name, int flags)
{
    note("dlopen", name);
    const char* refuse = std::getenv("RANDVEEG_SETUP_REFUSE");
    if (refuse != nullptr && name != nullptr && std::strcmp(name, refuse) == 0) {
        refused = true;
        return nullptr;
    }
    return next<void* (*)(const char*, int)>("dlopen")(name, flags);
}

char* dlerror()
{
    static char message[] = "refused by the test: cannot open shared object file";
    if (refused) {
        refused = false;
        return message;
    }
    return next<char* (*)()>("dlerror")();
}

// libssh2 is loaded by libgit2, out of the reach of RTLD_NEXT: the call
// goes on to it by its soname.
int libssh2_init(int flags)
{
    note("libssh2_init", nullptr);
    void* libssh2 = dlopen("libssh2.so.1", RTLD_LAZY | RTLD_NOLOAD);
    auto* init = libssh2 != nullptr ? reinterpret_cast<int (*)(int)>(dlsym(libssh2, "libssh2_init")) : nullptr;
    return init != nullptr ? init(flags) : 0;
}
}
