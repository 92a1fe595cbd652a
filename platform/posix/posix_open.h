#pragma once

#include "../os2types.h"

// Opens an existing file read-only and not inherited; refuses a directory,
// and, when expected is given, anything but that very regular file. Returns
// the descriptor, or minus the errno of the failure: -EINTR only when a
// break cut the open short.
int openForReading(const char* fileName, bool sequential, const FileIdentity* expected);
