#include "checker/resolution.h"

#include <cstdio>
#include <cstring>

#include "checker/engine/run_hold.h"
#include "checker/messages.h"
#include "platform/directory_part.h"
#include "platform/doscalls.h"
#include "platform/runtime.h"

namespace {

bool isPattern(const char* argument)
{
    return std::strpbrk(argument, "*?") != nullptr;
}

// Searches for the one regular file that the pattern in sourceName matches.
// Returns false after printing when the pattern matches several files or the
// search fails midway; true otherwise, with match->achName empty when the
// search found nothing at all.
bool findSingleMatch(const char* sourceName, FILEFINDBUF3* match)
{
    HDIR search = 0;
    if (DosFindFirst(sourceName, &search, match) != NO_ERROR) {
        match->achName[0] = '\0';
        return true;
    }
    FILEFINDBUF3 second = {};
    const APIRET rc = DosFindNext(search, &second);
    // Every outcome closes the search; a refusal is told first.
    if (rc == NO_ERROR) {
        messagePrint(msgSeveralMatches, sourceName);
    } else if (rc != ERROR_NO_MORE_FILES) {
        messagePrint(msgNotFoundCode, sourceName, rc);
    }
    DosFindClose(search);
    return rc == ERROR_NO_MORE_FILES;
}

// Puts the matched name behind the pattern's directory prefix, which runs
// up to and including the last directory separator (platform/directory_part.h). Prints the length message and returns false when the composed
// name would not fit; sourceName then holds the pattern's name part.
bool composeMatchedName(char* sourceName, const char* matchedName)
{
    char dirPrefix[sourceNameSize] = {};
    const char* slash = lastDirectorySeparator(sourceName);
    const std::size_t prefixLength = slash == nullptr ? 0 : static_cast<std::size_t>(slash - sourceName) + 1;
    std::memcpy(dirPrefix, sourceName, prefixLength);
    std::memmove(sourceName, sourceName + prefixLength, std::strlen(sourceName + prefixLength) + 1);

    const ULONG composedLength = static_cast<ULONG>(prefixLength + std::strlen(matchedName));
    if (composedLength >= sourceNameSize) {
        messagePrint(msgBadLength, composedLength, sourceName);
        return false;
    }
    std::snprintf(sourceName, sourceNameSize, "%s%s", dirPrefix, matchedName);
    return true;
}

}  // namespace

bool resolveSourceName(const char* argument, char* sourceName)
{
    const std::size_t argumentLength = std::strlen(argument);
    // A longer argument cannot be held, let alone opened: refuse it whole.
    if (argumentLength >= sourceNameSize) {
        messagePrint(msgBadLength, static_cast<ULONG>(argumentLength), argument);
        return false;
    }
    std::memcpy(sourceName, argument, argumentLength + 1);

    if (isPattern(sourceName)) {
        FILEFINDBUF3 match = {};
        if (!findSingleMatch(sourceName, &match)) return false;
        if (match.achName[0] == '\0') {
            sourceName[0] = '\0';  // nothing matched: the existence test below fails
        } else if (!composeMatchedName(sourceName, match.achName)) {
            return false;
        }
    }

    if (DosQueryPathInfo(sourceName) == NO_ERROR) return true;
    if (sourceName[0] == '\0') std::memcpy(sourceName, argument, argumentLength + 1);
    messagePrint(msgNotFound, sourceName);
    return false;
}
