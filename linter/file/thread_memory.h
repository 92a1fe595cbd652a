// The memory a thread checks its files in: taken on the thread's first
// file, zero-filled that once, and kept until the thread ends (the main
// thread's until the process ends). A file costs no allocation and no
// zeroing, and a thread holds the same memory whatever it checks: the
// engine's work memory and the checker's own read block.
#pragma once

#include "checker/engine/lent_memory.h"

struct ThreadMemory {
    // Lent to every engine run on the thread (checker/engine/lent_memory.h).
    LentMemory engine;
    // The checker's own passes read up to fileReadSize bytes at a time into
    // readBlock: the vector pass over quiet lines looks at the two bytes
    // before it, which nothing writes (zero: they can make no line quiet),
    // and loads up to 63 bytes past a read's end, all within the block. It
    // is the engine's readBuffer: on one thread a run of the engine has
    // ended before a pass of the checker's own begins.
    unsigned char* readBlock;
};

// This thread's. Throws std::bad_alloc when it cannot be had; a later call
// tries again.
ThreadMemory& threadMemory();
