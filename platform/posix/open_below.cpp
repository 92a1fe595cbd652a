/*
 * Opens a name below a directory descriptor, with one openat2 call where the kernel allows it and
 * otherwise a walk with openat. A refusal of openat2 is remembered process-wide, so later opens go
 * straight to the walk. The rules pointer is kept per thread, and neither open function reads it.
 */
#include "platform/posix/open_below.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

thread_local const ThreadOpenRules* openRules = nullptr;

// openat2 came with Linux 5.6, and a sandbox may refuse it: then each part
// of the name is opened in turn below the one before it.
std::atomic<bool> noOpenat2{false};

}  // namespace

int openBelowPartByPart(int directory, const char* relative, int flags)
{
    if (relative[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    int at = directory;
    const char* part = relative;
    for (;;) {
        const char* slash = std::strchr(part, '/');
        if (slash == nullptr) break;
        // For "a/b/c" the loop opens a, then b below it; c is left for the final open with the
        // caller's flags.
        const std::string name(part, static_cast<std::size_t>(slash - part));
        part = slash + 1;
        while (*part == '/') ++part;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (at != directory) close(at);
            errno = EXDEV;
            return -1;
        }
        const int next = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int failed = errno;
        // Only descriptors opened here are closed, never the caller's; close may change errno, so
        // it was saved first.
        if (at != directory) close(at);
        if (next < 0) {
            errno = failed;
            return -1;
        }
        at = next;
    }
    // The loop checks only parts followed by a slash, and O_NOFOLLOW does not stop a last "..".
    if (std::strcmp(part, "..") == 0) {
        if (at != directory) close(at);
        errno = EXDEV;
        return -1;
    }
    const int fd = openat(at, *part != '\0' ? part : ".", flags | O_NOFOLLOW);
    const int failed = errno;
    if (at != directory) close(at);
    errno = failed;
    return fd;
}

int openBelow(int directory, const char* relative, int flags)
{
    if (!noOpenat2.load(std::memory_order_relaxed)) {
        open_how how = {};
        how.flags = static_cast<unsigned long long>(flags | O_NOFOLLOW);
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const long fd = syscall(SYS_openat2, directory, relative, &how, sizeof how);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
        noOpenat2.store(true, std::memory_order_relaxed);
    }
    return openBelowPartByPart(directory, relative, flags);
}

void setThreadOpenRules(const ThreadOpenRules* rules)
{
    // Only the pointer is kept, so the rules must outlive their use.
    openRules = rules;
}

const ThreadOpenRules* threadOpenRules()
{
    return openRules;
}
