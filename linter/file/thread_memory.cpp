#include "linter/file/thread_memory.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "checker/engine/run_hold.h"
#include "platform/line_rules.h"
#include "platform/textstream.h"

namespace {

// Every part starts on a cache line: reading a file into a misaligned
// buffer costs several times as much, and the text stream asks for it.
constexpr std::size_t cacheLine = 64;

constexpr std::size_t onCacheLines(std::size_t bytes)
{
    return (bytes + cacheLine - 1) / cacheLine * cacheLine;
}

// The read block with a line of lead before it, and room after the
// longest read for the quiet pass's loads.
constexpr std::size_t readBlockAt = cacheLine;
constexpr std::size_t lineCopyAt = readBlockAt + onCacheLines(std::max(readBufferSize, fileReadSize + 63));
constexpr std::size_t streamAt = lineCopyAt + onCacheLines(lineCopySize);

struct AlignedDelete {
    void operator()(unsigned char* block) const { ::operator delete[](block, std::align_val_t{cacheLine}); }
};

struct Owned {
    std::unique_ptr<unsigned char[], AlignedDelete> block;
    ThreadMemory memory = {};
};

}  // namespace

ThreadMemory& threadMemory()
{
    thread_local Owned owned;
    if (owned.block != nullptr) return owned.memory;
    const std::size_t size = streamAt + onCacheLines(textStreamMemorySize());
    // Value-initialised: zero-filled, this once.
    owned.block.reset(new (std::align_val_t{cacheLine}) unsigned char[size]());
    unsigned char* const at = owned.block.get();
    owned.memory.engine = LentMemory{reinterpret_cast<char*>(at + readBlockAt), reinterpret_cast<char*>(at + lineCopyAt),
                                     at + streamAt};
    owned.memory.readBlock = at + readBlockAt;
    return owned.memory;
}
