// The messages on Windows (linter/texts.h): English alone, as no gettext
// is built for the Windows program; the run-time library's English words
// for an errno. Names and reports are UTF-8, on a console too: the console
// is switched to UTF-8 output for the run.
#include "linter/texts.h"

#include <cerrno>
#include <cstring>

#include "platform/win32/windows_api.h"

bool startMessages()
{
    const UINT was = GetConsoleOutputCP();
    if (was != 0 && was != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
        static const UINT restored = was;
        std::atexit([] { SetConsoleOutputCP(restored); });
    }
    return true;
}

const char* tr(const char* english, bool)
{
    return english;
}

const char* trPlural(const char* singular, const char* plural, std::uint64_t n, bool)
{
    return n == 1 ? singular : plural;
}

std::string errorText(int error, bool)
{
    // Words of POSIX's that the run-time library has none for, or none that
    // say it (EBUSY: another program holds the file).
    switch (error) {
    case EBUSY:
        return "Another program holds the file";
    case ELOOP:
        return "Too many levels of symbolic links";
    case EXDEV:
        return "Invalid cross-device link";
    case ENOTSUP:
        return "Operation not supported";
    default:
        break;
    }
    const char* english = std::strerror(error);
    return english != nullptr ? english : formatted("error %d", error);
}
