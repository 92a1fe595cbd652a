// The heap and the command line on Windows, and the checkpoint seam, which
// has nothing to do here.
#include "platform/runtime.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

#include "platform/win32/wide_names.h"

// The run-time library's own split of the UTF-16 command line, by the rules
// by which it splits the ANSI one for main. Not CommandLineToArgvW: shell32
// brings user32 into the process, and a console program with user32 is not
// told of a logoff or a shutdown.
extern "C" int __wgetmainargs(int* count, wchar_t*** arguments, wchar_t*** environment, int expandWildcards,
                              int* startInfo);

void* heapAllocZeroed(std::size_t count)
{
    // Blocks start on a cache line: reading a file into a misaligned buffer
    // costs several times as much. Zeroing touches every page now, so the
    // memory a run holds does not depend on how much of the file it reads.
    constexpr std::size_t cacheLine = 64;
    void* block = _aligned_malloc((count + cacheLine - 1) / cacheLine * cacheLine, cacheLine);
    if (block != nullptr) std::memset(block, 0, count);
    return block;
}

void heapFree(void* block)
{
    _aligned_free(block);
}

void checkpointReached() {}

char** processArguments(int* argumentCount, char* arguments[])
{
    // The arguments the run-time library hands to main are in the ANSI code
    // page, which cannot hold every name: they are taken again from the
    // UTF-16 command line, in UTF-8. They live as long as the process.
    int count = 0;
    wchar_t** wide = nullptr;
    wchar_t** environment = nullptr;
    int startInfo = 0;
    if (__wgetmainargs(&count, &wide, &environment, 0, &startInfo) != 0 || wide == nullptr || count < 1)
        return arguments;
    auto** narrow = static_cast<char**>(std::calloc(static_cast<std::size_t>(count) + 1, sizeof(char*)));
    if (narrow == nullptr) return arguments;
    for (int i = 0; i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        narrow[i] = size > 0 ? static_cast<char*>(std::malloc(static_cast<std::size_t>(size))) : nullptr;
        if (narrow[i] == nullptr) return arguments;
        WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, narrow[i], size, nullptr, nullptr);
    }
    *argumentCount = count;
    return narrow;
}
