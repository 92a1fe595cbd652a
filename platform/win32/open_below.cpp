// Opening below a walk's directory on Windows (platform/posix/open_below.h):
// each part of the name below the one before it, none of them a reparse
// point (platform/win32/handles_below.h).
#include "platform/posix/open_below.h"

#include "platform/win32/handles_below.h"
#include "platform/win32/posix_calls.h"

namespace {

thread_local const ThreadOpenRules* openRules = nullptr;

}  // namespace

int openBelowPartByPart(int directory, const char* relative, int flags)
{
    const HANDLE at = handleOfDescriptor(directory);
    if (at == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    DWORD error = NO_ERROR;
    const HANDLE handle = openHandleBelow(at, relative, flags, false, &error);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = errnoOf(error);
        return -1;
    }
    return descriptorOfHandle(handle, flags);
}

int openBelow(int directory, const char* relative, int flags)
{
    return openBelowPartByPart(directory, relative, flags);
}

void setThreadOpenRules(const ThreadOpenRules* rules)
{
    openRules = rules;
}

const ThreadOpenRules* threadOpenRules()
{
    return openRules;
}
