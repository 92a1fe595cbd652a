// The system's calls on names, directories and descriptors that the shared
// parts of randveeg-check make: POSIX's own, or on Windows the same calls
// made of Win32's (platform/win32/posix_calls.h).
#pragma once

#ifdef _WIN32
#include "platform/win32/posix_calls.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// A path as git writes it, as the run writes its own: the same on POSIX.
inline std::string pathFromGit(std::string path)
{
    return path;
}

// A name by which another process (a git) opens the file of one of ours.
inline std::string descriptorPath(int fd)
{
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
}
#endif
