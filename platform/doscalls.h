// The Control Program operations the checker calls, with their OS/2 argument
// meanings. The POSIX layer (platform/posix) and the test fake (tests/fake)
// each implement all of them; the checker links against exactly one. The
// scan's text stream (platform/textstream.h) is built on them too.
#pragma once

#include "platform/os2types.h"

// The search for a pattern's one match (resolution of a wildcard argument):
// the directory part up to the last "/", the name part matched by
// platform/wildcard.h. Each search has its own handle, so that searches on
// different threads may be open at once; a handle is used on one thread.
APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, FILEFINDBUF3* result);
APIRET DosFindNext(HDIR dirHandle, FILEFINDBUF3* result);
APIRET DosFindClose(HDIR dirHandle);
// 0 exactly when the path exists (file or directory).
APIRET DosQueryPathInfo(PCSZ pathName);

// The examined file, read-only; it is never created or written. A directory
// is refused (EISDIR); a FIFO or a device opens without waiting for a writer.
APIRET DosOpen(PCSZ fileName, HFILE* fileHandle, ULONG openFlags);
APIRET DosQueryFileInfo(HFILE fileHandle, FILESTATUS3* status);
// Moves the read position to `offset` bytes from the start.
APIRET DosSetFilePtr(HFILE fileHandle, ULONGLONG offset);
// Count 0 only at the end of the file. ERROR_INTERRUPT when a break cut
// short a read that was waiting.
APIRET DosRead(HFILE fileHandle, void* buffer, ULONG bufferLength, ULONG* bytesRead);
APIRET DosClose(HFILE fileHandle);

// Breaks. While the one registration is in force, the layer raises an
// XCPT_SIGNAL exception to its handler for SIGINT, SIGQUIT, SIGTERM and
// SIGHUP (each unless it was ignored at the start), and when standard
// output's reader has gone. POSIX needs no acknowledgement of a signal, so
// the layer has none.
APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration);
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration);
