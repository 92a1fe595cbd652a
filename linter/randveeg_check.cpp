#include <cstdio>
#include <new>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "linter/lint_run.h"
#include "linter/texts.h"
#include "platform/runtime.h"

#ifdef _WIN32
extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* library);
#endif

int main(int argumentCount, char* arguments[])
{
#ifdef _WIN32
    // A thread's thread_local objects are destroyed when it ends by the
    // destructors of two keys of winpthreads, run in the order the keys
    // were made: the C++ library's, which destroys the objects, and the
    // emulated TLS's of libgcc, which frees their storage. The first
    // thread_local touched makes the second key first, and a thread's end
    // would then destroy objects whose storage is gone (a check thread's
    // memory freed twice). One destructor registered before anything
    // touches a thread_local makes the C++ library's key first.
    __cxa_thread_atexit([](void*) {}, nullptr, nullptr);
    // Bytes pass standard input, output and error as they are, as on POSIX,
    // and so do those of every file the run-time library opens (a list of
    // names, git's index), by its ANSI name.
    for (const int fd : {0, 1, 2}) _setmode(fd, _O_BINARY);
    _fmode = _O_BINARY;
#endif
    // On Windows the UTF-16 command line's, in UTF-8.
    arguments = processArguments(&argumentCount, arguments);
    try {
        return checkRun(argumentCount, arguments);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "randveeg-check: %s\n", tr("out of memory"));
        return 2;
    }
}
