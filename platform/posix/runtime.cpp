// The heap on POSIX, and the checkpoint seam, which has nothing to do here.
#include "platform/runtime.h"

#include <cstdlib>
#include <cstring>

void* heapAllocZeroed(std::size_t count)
{
    // Blocks start on a cache line: reading a file into a misaligned buffer
    // costs several times as much. Zeroing touches every page now, so the
    // memory a run holds does not depend on how much of the file it reads.
    constexpr std::size_t cacheLine = 64;
    void* block = std::aligned_alloc(cacheLine, (count + cacheLine - 1) / cacheLine * cacheLine);
    if (block != nullptr) std::memset(block, 0, count);
    return block;
}

void heapFree(void* block)
{
    std::free(block);
}

void checkpointReached() {}

char** processArguments(int*, char* arguments[])
{
    return arguments;
}
