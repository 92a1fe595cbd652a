// What a mended copy keeps of its original besides the bytes: the file
// attributes of chattr, the owner and group, every extended attribute (the
// POSIX ACL among them, as system.posix_acl_access) and the mode, with its
// set-user-ID, set-group-ID and sticky bits. A property that cannot be
// given to the copy keeps the file from being mended, and is named, so
// that no mend leaves a file with wider access than it had; only the owner
// is given where permitted, as an editor's save gives it.
#pragma once

#include <sys/stat.h>

#include "linter/fix/replace_file.h"

// Before the first write: a flag such as No_COW takes only on an empty file.
ReplaceOutcome keepFileFlags(int original, int copy);

// After the last write, which would clear the set-user-ID and set-group-ID
// bits and a file capability: the owner and group (a change of owner
// clears those too), the extended attributes, then the mode.
ReplaceOutcome keepProperties(int original, const struct stat& status, int copy);
