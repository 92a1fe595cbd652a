// The search for the regular files whose names match a pattern, in one
// directory; the checker holds one search at a time.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/doscalls.h"
#include "platform/wildcard.h"

namespace {

constexpr HDIR theSearch = 1;

DIR* directory = nullptr;  // nullptr: no search is open
char namePattern[CCHMAXPATH];

// Fills result with the next regular file (or link to one) that matches.
// Returns NO_ERROR, ERROR_NO_MORE_FILES, or the errno of a failed read.
APIRET nextMatch(FILEFINDBUF3* result)
{
    const int directoryFd = dirfd(directory);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(directory);
        if (entry == nullptr) return errno != 0 ? static_cast<APIRET>(errno) : ERROR_NO_MORE_FILES;
        if (!wildcardMatch(namePattern, entry->d_name)) continue;
        struct stat st;
        if (fstatat(directoryFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::size_t length = std::strlen(entry->d_name);
        if (length >= sizeof result->achName) continue;
        std::memcpy(result->achName, entry->d_name, length + 1);
        return NO_ERROR;
    }
}

void closeSearch()
{
    closedir(directory);
    directory = nullptr;
}

}  // namespace

APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, FILEFINDBUF3* result)
{
    if (directory != nullptr) return EMFILE;
    // The directory is the part up to the last "/", the name pattern the rest.
    const char* slash = std::strrchr(fileSpec, '/');
    const char* pattern = slash == nullptr ? fileSpec : slash + 1;
    char directoryName[CCHMAXPATH] = ".";
    if (slash != nullptr) {
        // "/x*" searches the root: its slash is the whole directory name.
        const std::size_t length = slash == fileSpec ? 1 : static_cast<std::size_t>(slash - fileSpec);
        if (length >= sizeof directoryName) return ENAMETOOLONG;
        std::memcpy(directoryName, fileSpec, length);
        directoryName[length] = '\0';
    }
    if (std::strlen(pattern) >= sizeof namePattern) return ENAMETOOLONG;

    directory = opendir(directoryName);
    if (directory == nullptr) return static_cast<APIRET>(errno);
    std::strcpy(namePattern, pattern);
    const APIRET rc = nextMatch(result);
    if (rc != NO_ERROR) {
        closeSearch();
        return rc;
    }
    *dirHandle = theSearch;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR dirHandle, FILEFINDBUF3* result)
{
    if (dirHandle != theSearch || directory == nullptr) return EINVAL;
    return nextMatch(result);
}

APIRET DosFindClose(HDIR dirHandle)
{
    if (dirHandle != theSearch || directory == nullptr) return EINVAL;
    closeSearch();
    return NO_ERROR;
}
