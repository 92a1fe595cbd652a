// A stand-in for git.exe that does what its first argument says, so that
// the start of git on Windows (linter/rules/git_process_win32.cpp) can be
// shown under wine, where there is no git: `args` writes each further
// argument followed by a NUL, `cat` copies its input to its output, `env
// NAME` writes the variable's value, `cwd` the current directory, and
// `fail` says why on standard error, in git's words with advice after
// them, and exits 128.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

int main()
{
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    if (words == nullptr || count < 2) return 2;
    _setmode(1, _O_BINARY);
    const auto put = [](const wchar_t* text, bool nul) {
        char bytes[4096];
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, nullptr, nullptr);
        if (size > 0) std::fwrite(bytes, 1, static_cast<std::size_t>(size - (nul ? 0 : 1)), stdout);
    };
    if (std::wcscmp(words[1], L"args") == 0) {
        for (int i = 2; i < count; ++i) put(words[i], true);
    } else if (std::wcscmp(words[1], L"cat") == 0) {
        _setmode(0, _O_BINARY);
        for (int c; (c = std::getchar()) != EOF;) std::putchar(c);
    } else if (std::wcscmp(words[1], L"env") == 0 && count == 3) {
        const wchar_t* value = _wgetenv(words[2]);
        put(value != nullptr ? value : L"(unset)", false);
    } else if (std::wcscmp(words[1], L"cwd") == 0) {
        wchar_t here[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, here);
        put(here, false);
    } else if (std::wcscmp(words[1], L"fail") == 0) {
        // In text mode, as a Windows program writes: CR LF.
        std::fputs("warning: first\nfatal: it failed\n\tadvice after it\n", stderr);
        return 128;
    } else {
        return 2;
    }
    return 0;
}
