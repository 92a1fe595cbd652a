// The search for the regular files whose names match a pattern, in one
// directory. Each search is its own: randveeg-check resolves names on
// several threads at once, and a search shares nothing with another.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/directory_part.h"
#include "platform/doscalls.h"
#include "platform/wildcard.h"

namespace {

// One open search, from DosFindFirst to DosFindClose; its handle is its
// address.
struct Search {
    DIR* directory;  // open for the search's whole life
    char namePattern[CCHMAXPATH];
};

Search* searchOf(HDIR dirHandle)
{
    return reinterpret_cast<Search*>(dirHandle);
}

// Fills result with the next regular file (or link to one) that matches.
// Returns NO_ERROR, ERROR_NO_MORE_FILES, or the errno of a failed read.
APIRET nextMatch(Search* search, FILEFINDBUF3* result)
{
    const int directoryFd = dirfd(search->directory);
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(search->directory);
        if (entry == nullptr) return errno != 0 ? static_cast<APIRET>(errno) : ERROR_NO_MORE_FILES;
        if (!wildcardMatch(search->namePattern, entry->d_name)) continue;
        struct stat st;
        if (fstatat(directoryFd, entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::size_t length = std::strlen(entry->d_name);
        if (length >= sizeof result->achName) continue;
        std::memcpy(result->achName, entry->d_name, length + 1);
        return NO_ERROR;
    }
}

void closeSearch(Search* search)
{
    closedir(search->directory);
    std::free(search);
}

}  // namespace

APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, FILEFINDBUF3* result)
{
    // The directory is the part up to the last "/", the name pattern the rest.
    const char* slash = lastDirectorySeparator(fileSpec);
    const char* pattern = slash == nullptr ? fileSpec : slash + 1;
    char directoryName[CCHMAXPATH] = ".";
    if (slash != nullptr) {
        // "/x*" searches the root: its slash is the whole directory name.
        const std::size_t length = slash == fileSpec ? 1 : static_cast<std::size_t>(slash - fileSpec);
        if (length >= sizeof directoryName) return ENAMETOOLONG;
        std::memcpy(directoryName, fileSpec, length);
        directoryName[length] = '\0';
    }
    if (std::strlen(pattern) >= sizeof Search::namePattern) return ENAMETOOLONG;

    // From the C heap: the program needs nothing of the C++ library's.
    auto* search = static_cast<Search*>(std::malloc(sizeof(Search)));
    if (search == nullptr) return ENOMEM;
    search->directory = opendir(directoryName);
    if (search->directory == nullptr) {
        const APIRET rc = static_cast<APIRET>(errno);
        std::free(search);
        return rc;
    }
    std::strcpy(search->namePattern, pattern);
    const APIRET rc = nextMatch(search, result);
    if (rc != NO_ERROR) {
        closeSearch(search);
        return rc;
    }
    *dirHandle = reinterpret_cast<HDIR>(search);
    return NO_ERROR;
}

APIRET DosFindNext(HDIR dirHandle, FILEFINDBUF3* result)
{
    if (dirHandle == 0) return EINVAL;
    return nextMatch(searchOf(dirHandle), result);
}

APIRET DosFindClose(HDIR dirHandle)
{
    if (dirHandle == 0) return EINVAL;
    closeSearch(searchOf(dirHandle));
    return NO_ERROR;
}
