// Types and constants of the Control Program layer, under the names the
// checker was written against. Values match what the checker passes and
// tests; widths are chosen for Linux (file sizes are 64-bit here).
#pragma once

#include <cstddef>
#include <cstdint>

using ULONG = std::uint32_t;      // return codes and counts: printed with %u
using LONG = std::int32_t;
using ULONGLONG = std::uint64_t;  // file sizes: a Linux file can exceed 4 GiB
using APIRET = ULONG;
using PVOID = void*;
using PSZ = char*;
using PCSZ = const char*;
using HFILE = ULONG;  // holds the file descriptor
using HDIR = ULONG;   // index into the layer's own table of searches

inline constexpr APIRET NO_ERROR = 0;
// The one code the checker tests by value: the search has no further match.
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;

inline constexpr HDIR HDIR_CREATE = 0xFFFFFFFFu;  // ask for a new search handle
inline constexpr ULONG FILE_NORMAL = 0;           // regular files only
inline constexpr ULONG FIL_STANDARD = 1;

inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr ULONG OPEN_FLAGS_SEQUENTIAL = 0x0100;

// Longest path the name buffers hold, terminating zero included.
inline constexpr std::size_t CCHMAXPATH = 260;
// Longest name of one directory entry, terminating zero included (Linux NAME_MAX + 1).
inline constexpr std::size_t CCHMAXPATHCOMP = 256;

struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;
    ULONGLONG cbFile;
    ULONG attrFile;
    unsigned char cchName;
    char achName[CCHMAXPATHCOMP];
};

// Which file a handle reaches, whatever name led to it: the scan opens the
// file again by name and must meet the very file the census counted.
struct FileIdentity {
    ULONGLONG device;
    ULONGLONG inode;
};

struct FILESTATUS3 {
    ULONGLONG cbFile;  // size in bytes
    ULONGLONG cbFileAlloc;
    ULONG attrFile;
    FileIdentity identity;
};

// Exceptions: only signal exceptions are ever raised by this layer.
inline constexpr ULONG XCPT_SIGNAL = 0xC0010003u;
inline constexpr ULONG XCPT_SIGNAL_INTR = 1;      // SIGINT: Ctrl+C
inline constexpr ULONG XCPT_SIGNAL_KILLPROC = 3;  // SIGTERM, SIGHUP: asked to end
inline constexpr ULONG XCPT_SIGNAL_BREAK = 4;     // SIGQUIT: the terminal's other break key
inline constexpr ULONG XCPT_CONTINUE_SEARCH = 0x00000000u;
inline constexpr ULONG XCPT_CONTINUE_EXECUTION = 0xFFFFFFFFu;

struct EXCEPTIONREPORTRECORD {
    ULONG ExceptionNum;
    ULONG fHandlerFlags;
    ULONG cParameters;
    ULONG ExceptionInfo[4];  // [0]: the XCPT_SIGNAL_* kind of a signal exception
};
struct CONTEXTRECORD;
struct EXCEPTIONREGISTRATIONRECORD;
using PEXCEPTIONREPORTRECORD = EXCEPTIONREPORTRECORD*;
using PEXCEPTIONREGISTRATIONRECORD = EXCEPTIONREGISTRATIONRECORD*;
using PCONTEXTRECORD = CONTEXTRECORD*;
using ERR = ULONG (*)(PEXCEPTIONREPORTRECORD, PEXCEPTIONREGISTRATIONRECORD, PCONTEXTRECORD, PVOID);

struct EXCEPTIONREGISTRATIONRECORD {
    EXCEPTIONREGISTRATIONRECORD* prev_structure;  // filled in by the layer
    ERR ExceptionHandler;
};
