// Searches for regular files whose names match a pattern, one directory at
// a time, with a small fixed table of open searches.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "../doscalls.h"
#include "../wildcard.h"

namespace {

struct Search {
    DIR* directory;  // nullptr: the slot is free
    char namePattern[CCHMAXPATH];
};

// The checker holds one search at a time; a few slots leave room for more.
constexpr HDIR searchSlots = 4;
Search searches[searchSlots];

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
        result->cchName = static_cast<unsigned char>(length);
        result->cbFile = static_cast<ULONGLONG>(st.st_size);
        result->attrFile = FILE_NORMAL;
        result->oNextEntryOffset = 0;
        return NO_ERROR;
    }
}

bool validHandle(HDIR handle)
{
    return handle >= 1 && handle <= searchSlots && searches[handle - 1].directory != nullptr;
}

}  // namespace

APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, ULONG attribute, PVOID resultBuffer,
                    ULONG resultBufferLength, ULONG* searchCount, ULONG infoLevel)
{
    if (*dirHandle != HDIR_CREATE || attribute != FILE_NORMAL || infoLevel != FIL_STANDARD ||
        resultBufferLength < sizeof(FILEFINDBUF3) || *searchCount != 1)
        return EINVAL;
    HDIR slot = 0;
    while (slot < searchSlots && searches[slot].directory != nullptr) ++slot;
    if (slot == searchSlots) return EMFILE;

    // The directory is the part up to the last "/", the name pattern the rest.
    const char* slash = std::strrchr(fileSpec, '/');
    const char* namePattern = slash == nullptr ? fileSpec : slash + 1;
    char directoryName[CCHMAXPATH] = ".";
    if (slash != nullptr) {
        // "/x*" searches the root: its slash is the whole directory name.
        const std::size_t length = slash == fileSpec ? 1 : static_cast<std::size_t>(slash - fileSpec);
        if (length >= sizeof directoryName) return ENAMETOOLONG;
        std::memcpy(directoryName, fileSpec, length);
        directoryName[length] = '\0';
    }
    if (std::strlen(namePattern) >= sizeof searches[slot].namePattern) return ENAMETOOLONG;

    Search* search = &searches[slot];
    search->directory = opendir(directoryName);
    if (search->directory == nullptr) return static_cast<APIRET>(errno);
    std::strcpy(search->namePattern, namePattern);
    const APIRET rc = nextMatch(search, static_cast<FILEFINDBUF3*>(resultBuffer));
    if (rc != NO_ERROR) {
        closedir(search->directory);
        search->directory = nullptr;
        return rc;
    }
    *dirHandle = slot + 1;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR dirHandle, PVOID resultBuffer, ULONG resultBufferLength, ULONG* searchCount)
{
    if (!validHandle(dirHandle) || resultBufferLength < sizeof(FILEFINDBUF3) || *searchCount != 1)
        return EINVAL;
    return nextMatch(&searches[dirHandle - 1], static_cast<FILEFINDBUF3*>(resultBuffer));
}

APIRET DosFindClose(HDIR dirHandle)
{
    if (!validHandle(dirHandle)) return EINVAL;
    Search* search = &searches[dirHandle - 1];
    closedir(search->directory);
    search->directory = nullptr;
    return NO_ERROR;
}
