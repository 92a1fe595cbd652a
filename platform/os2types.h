// Types and constants of the Control Program layer, under the names the
// checker was written against, and only those the checker uses. Widths are
// chosen for Linux (file sizes are 64-bit here).
#pragma once

#include <cstddef>
#include <cstdint>

using ULONG = std::uint32_t;      // return codes and counts: printed with %u
using ULONGLONG = std::uint64_t;  // file sizes and offsets: a Linux file can exceed 4 GiB
using APIRET = ULONG;
using PCSZ = const char*;
using HFILE = ULONG;  // holds the file descriptor
// Names one open search; wide enough to be the address of the layer's record
// of it, as the handle was on the 32-bit system these names come from.
using HDIR = std::uintptr_t;

inline constexpr APIRET NO_ERROR = 0;
// The codes the checker tests by value. The layer's other codes are Linux
// errno values: readdir never fails with 18 (EXDEV), and ERROR_INTERRUPT
// lies above every errno.
inline constexpr APIRET ERROR_NO_MORE_FILES = 18;    // the search has no further match
inline constexpr APIRET ERROR_INTERRUPT = 0x10000;  // a break cut short a call that waited

// The file is read from front to back once: the layer may read ahead.
inline constexpr ULONG OPEN_FLAGS_SEQUENTIAL = 0x0100;

// Longest path the name buffers hold, terminating zero included.
inline constexpr std::size_t CCHMAXPATH = 260;
// Longest name of one directory entry, terminating zero included (Linux NAME_MAX + 1).
inline constexpr std::size_t CCHMAXPATHCOMP = 256;

// One match of a search: a regular file (or a link to one) in the searched
// directory.
struct FILEFINDBUF3 {
    char achName[CCHMAXPATHCOMP];
};

// Which file a handle reaches, whatever name led to it: the scan opens the
// file again by name and must meet the very file the census counted.
struct FileIdentity {
    ULONGLONG device;
    ULONGLONG inode;
};

struct FILESTATUS3 {
    ULONGLONG cbFile;  // size in bytes; 0 for anything but a regular file
    bool regularFile;
    FileIdentity identity;
};

// Exceptions: only signal exceptions are ever raised by this layer, and the
// handler never looks at the kind of signal.
inline constexpr ULONG XCPT_SIGNAL = 0xC0010003u;
inline constexpr ULONG XCPT_CONTINUE_SEARCH = 0x00000000u;
inline constexpr ULONG XCPT_CONTINUE_EXECUTION = 0xFFFFFFFFu;

struct EXCEPTIONREPORTRECORD {
    ULONG ExceptionNum;
};
using PEXCEPTIONREPORTRECORD = EXCEPTIONREPORTRECORD*;
using ERR = ULONG (*)(PEXCEPTIONREPORTRECORD);

struct EXCEPTIONREGISTRATIONRECORD {
    ERR ExceptionHandler;
};
using PEXCEPTIONREGISTRATIONRECORD = EXCEPTIONREGISTRATIONRECORD*;
