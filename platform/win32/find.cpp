// The search for the regular files whose names match a pattern, in one
// directory: every entry of the directory is listed (FindFirstFileExW on
// "directory\*") and its name, in UTF-8, is matched by platform/wildcard.h,
// so that a pattern matches the same names as on Linux (letter case counts;
// a leading "." must be matched by one). Each search is its own.
#include <cstdlib>
#include <cstring>

#include "platform/directory_part.h"
#include "platform/doscalls.h"
#include "platform/wildcard.h"
#include "platform/win32/wide_names.h"

namespace {

// One open search, from DosFindFirst to DosFindClose; its handle is its
// address.
struct Search {
    HANDLE listing;         // open for the search's whole life
    WIN32_FIND_DATAW entry;  // the entry the listing has given and not yet matched
    bool entryPending;
    char namePattern[CCHMAXPATH];
};

Search* searchOf(HDIR dirHandle)
{
    return reinterpret_cast<Search*>(dirHandle);
}

// A match is a file: a directory, or a link to one, is not. A name too
// long for the buffer in UTF-8 cannot be handed on, and is passed over.
bool matches(const Search* search, FILEFINDBUF3* result)
{
    if ((search->entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    if (!narrowName(search->entry.cFileName, result->achName, sizeof result->achName)) return false;
    return wildcardMatch(search->namePattern, result->achName);
}

// Fills result with the next matching file. Returns NO_ERROR,
// ERROR_NO_MORE_FILES, or the code of a listing that failed.
APIRET nextMatch(Search* search, FILEFINDBUF3* result)
{
    for (;;) {
        if (!search->entryPending && !FindNextFileW(search->listing, &search->entry)) return GetLastError();
        search->entryPending = false;
        if (matches(search, result)) return NO_ERROR;
    }
}

void closeSearch(Search* search)
{
    FindClose(search->listing);
    std::free(search);
}

}  // namespace

APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, FILEFINDBUF3* result)
{
    // The directory is the part up to the last separator, or a drive's
    // current directory ("C:"), the name pattern the rest.
    const char* separator = lastDirectorySeparator(fileSpec);
    const char* pattern = separator != nullptr ? separator + 1 : fileSpec;
    if (separator == nullptr && fileSpec[0] != '\0' && fileSpec[1] == ':') pattern = fileSpec + 2;
    const std::size_t directoryLength = static_cast<std::size_t>(pattern - fileSpec);
    char listed[CCHMAXPATH + 2];
    if (directoryLength + 2 > sizeof listed - 1) return ERROR_FILENAME_EXCED_RANGE;
    std::memcpy(listed, fileSpec, directoryLength);
    std::memcpy(listed + directoryLength, "*", 2);
    if (std::strlen(pattern) >= sizeof Search::namePattern) return ERROR_FILENAME_EXCED_RANGE;

    WideName wide;
    const APIRET rc = wideName(listed, &wide);
    if (rc != NO_ERROR) return rc;
    // From the C heap: the program needs nothing of the C++ library's.
    auto* search = static_cast<Search*>(std::malloc(sizeof(Search)));
    if (search == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    search->listing = FindFirstFileExW(wide.text, FindExInfoBasic, &search->entry, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
    if (search->listing == INVALID_HANDLE_VALUE) {
        const APIRET failed = GetLastError();
        std::free(search);
        // An empty directory (a drive's root) lists nothing at all.
        return failed == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_FILES : failed;
    }
    search->entryPending = true;
    std::strcpy(search->namePattern, pattern);
    const APIRET first = nextMatch(search, result);
    if (first != NO_ERROR) {
        closeSearch(search);
        return first;
    }
    *dirHandle = reinterpret_cast<HDIR>(search);
    return NO_ERROR;
}

APIRET DosFindNext(HDIR dirHandle, FILEFINDBUF3* result)
{
    if (dirHandle == 0) return ERROR_INVALID_HANDLE;
    return nextMatch(searchOf(dirHandle), result);
}

APIRET DosFindClose(HDIR dirHandle)
{
    if (dirHandle == 0) return ERROR_INVALID_HANDLE;
    closeSearch(searchOf(dirHandle));
    return NO_ERROR;
}
