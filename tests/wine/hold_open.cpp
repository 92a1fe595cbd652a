// A Windows program that holds a file open as another program would while
// randveeg examines it: `hold_open write NAME` as a writer that lets
// others read and write (an editor, a log being written), `hold_open read
// NAME` as a reader that lets others read. It says "held" on standard
// output once it holds the file, and lets go when its standard input ends.
#include <cstdio>
#include <cstring>
#include <windows.h>

int main(int argumentCount, char* arguments[])
{
    if (argumentCount != 3) return 2;
    const bool writer = std::strcmp(arguments[1], "write") == 0;
    const HANDLE file = CreateFileA(arguments[2], writer ? GENERIC_WRITE : GENERIC_READ,
                                    writer ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("not held (%lu)\n", GetLastError());
        return 1;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char byte;
    while (std::fread(&byte, 1, 1, stdin) == 1) {
    }
    CloseHandle(file);
    return 0;
}
