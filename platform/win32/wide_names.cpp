#include "platform/win32/wide_names.h"

#include <cwchar>

namespace {

// Puts `prefix` in front of the full path in wide->text, dropping the first
// `dropped` characters of the path.
bool prefixed(WideName* wide, const wchar_t* prefix, std::size_t dropped)
{
    const std::size_t prefixLength = std::wcslen(prefix);
    const std::size_t pathLength = std::wcslen(wide->text) - dropped;
    if (prefixLength + pathLength >= wideNameSize) return false;
    std::wmemmove(wide->text + prefixLength, wide->text + dropped, pathLength + 1);
    std::wmemcpy(wide->text, prefix, prefixLength);
    return true;
}

}  // namespace

APIRET wideName(const char* name, WideName* wide)
{
    const int converted =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, wide->text, static_cast<int>(wideNameSize));
    if (converted == 0) return GetLastError();
    // An empty name names nothing; it must not become the current directory.
    if (wide->text[0] == L'\0') return ERROR_FILE_NOT_FOUND;
    WideName full;
    const DWORD fullLength = GetFullPathNameW(wide->text, wideNameSize, full.text, nullptr);
    if (fullLength == 0) return GetLastError();
    // A short path goes to the system as typed, with all its meaning (a
    // device name, a relative part); the long form is used only where the
    // short one would fail.
    if (fullLength < MAX_PATH) return NO_ERROR;
    if (fullLength >= wideNameSize) return ERROR_FILENAME_EXCED_RANGE;
    std::wmemcpy(wide->text, full.text, fullLength + 1);
    // "\\?\..." and "\\.\..." are in their long form already.
    if (std::wcsncmp(full.text, L"\\\\?\\", 4) == 0 || std::wcsncmp(full.text, L"\\\\.\\", 4) == 0) return NO_ERROR;
    const bool share = std::wcsncmp(full.text, L"\\\\", 2) == 0;
    if (!(share ? prefixed(wide, L"\\\\?\\UNC\\", 2) : prefixed(wide, L"\\\\?\\", 0))) return ERROR_FILENAME_EXCED_RANGE;
    return NO_ERROR;
}

bool narrowName(const wchar_t* wide, char* name, std::size_t size)
{
    const int converted =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide, -1, name, static_cast<int>(size), nullptr, nullptr);
    return converted > 0;
}
