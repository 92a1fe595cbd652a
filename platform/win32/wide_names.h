// Names on Windows: UTF-8 outside (the command line as the checker reads
// it, the names it prints), UTF-16 for the system's calls.
#pragma once

#include "platform/os2types.h"
#include "platform/win32/windows_api.h"

// The longest name the system's calls take, "\\?\" included.
inline constexpr DWORD wideNameSize = 32768;

struct WideName {
    wchar_t text[wideNameSize];
};

// The UTF-8 name as the system's calls take it: as typed while its full
// path is shorter than MAX_PATH, else that full path behind "\\?\" (or
// "\\?\UNC\" for a share), which lifts the limit. NO_ERROR, or the code of
// the failure (ERROR_NO_UNICODE_TRANSLATION for bytes that are no UTF-8).
APIRET wideName(const char* name, WideName* wide);

// The UTF-16 name in UTF-8 into `name` of `size` bytes; false when it does
// not fit or cannot be converted.
bool narrowName(const wchar_t* wide, char* name, std::size_t size);
