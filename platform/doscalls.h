// The Control Program operations the checker calls, with their OS/2 argument
// meanings. The POSIX layer (platform/posix) and the test fake (tests/fake)
// each implement all of them; the checker links against exactly one.
#pragma once

#include "os2types.h"

// Searches (resolution of a wildcard argument).
APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, ULONG attribute, PVOID resultBuffer,
                    ULONG resultBufferLength, ULONG* searchCount, ULONG infoLevel);
APIRET DosFindNext(HDIR dirHandle, PVOID resultBuffer, ULONG resultBufferLength,
                   ULONG* searchCount);
APIRET DosFindClose(HDIR dirHandle);
APIRET DosQueryPathInfo(PCSZ pathName, ULONG infoLevel, PVOID infoBuffer, ULONG infoBufferLength);

// The examined file as raw blocks (the census).
APIRET DosOpen(PCSZ fileName, HFILE* fileHandle, ULONG* action, ULONG fileSize,
               ULONG attribute, ULONG openFlags, ULONG openMode, PVOID extendedAttributes);
APIRET DosQueryFileInfo(HFILE fileHandle, ULONG infoLevel, PVOID infoBuffer, ULONG infoBufferLength);
APIRET DosRead(HFILE fileHandle, PVOID buffer, ULONG bufferLength, ULONG* bytesRead);
APIRET DosClose(HFILE fileHandle);

// Breaks. The layer raises an XCPT_SIGNAL exception to the registered handler
// for SIGINT, SIGQUIT, SIGTERM and SIGHUP while a registration is in force.
APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration);
APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration);
APIRET DosAcknowledgeSignalException(ULONG signalNumber);
