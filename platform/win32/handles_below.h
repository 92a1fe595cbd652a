// Handles of files and directories opened below an open directory on
// Windows: NtCreateFile relative to the directory's handle, so that the
// name is looked up there and nowhere else, whatever is renamed meanwhile.
// The POSIX calls of platform/win32/posix_calls.h and the examined file's
// open (DosOpen with a walk's rules) are made of these.
#pragma once

#include "platform/win32/windows_api.h"

// `flags` are openat's (O_DIRECTORY, O_NOFOLLOW, O_PATH, O_WRONLY...). A
// reparse point (a link, a junction) is opened itself under O_NOFOLLOW, and
// refused (ERROR_CANT_ACCESS_FILE, which errnoOf makes ELOOP); a file under
// O_DIRECTORY is refused with ERROR_DIRECTORY (ENOTDIR). Others may read
// the file and not write it while a reader holds it, when `denyWriters`;
// they may read and write it otherwise; a directory may not be renamed or
// removed while it is held. INVALID_HANDLE_VALUE with the code in *error.

// Beside openat's flags: a handle that may remove or rename the file,
// which another program's handle that does not share that refuses.
inline constexpr int openForRemoval = 0x080000;

// One name, without "\" or "/", below `directory`; "." is the directory again.
HANDLE openHandleIn(HANDLE directory, const wchar_t* name, int flags, bool denyWriters, DWORD* error);
// A relative name of parts split by "/", each below the last without
// following a link: no part may be a reparse point; "", "." and ".." parts
// are refused (ERROR_NOT_SAME_DEVICE, which errnoOf makes EXDEV).
HANDLE openHandleBelow(HANDLE directory, const char* relative, int flags, bool denyWriters, DWORD* error);
// A name as given (relative to the current directory, or absolute in
// either form), the last part not followed under O_NOFOLLOW.
HANDLE openHandleByName(const char* name, int flags, bool denyWriters, DWORD* error);

// Renames the open file to `name` in the open directory, over whatever
// the name holds there (NtSetInformationFile's rename relative to the
// directory's handle): NO_ERROR, or the system's code.
DWORD renameInto(HANDLE file, HANDLE directory, const wchar_t* name);

// The handle of a descriptor; INVALID_HANDLE_VALUE for none.
HANDLE handleOfDescriptor(int fd);
// A descriptor of the run-time library's for the handle, which it takes
// over (and closes when it cannot be made); -1 with errno.
int descriptorOfHandle(HANDLE handle, int flags);
