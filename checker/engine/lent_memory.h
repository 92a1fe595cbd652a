// Work memory that a front end lends the engine, for one that examines many
// files one after another on a thread: the run then takes nothing from the
// heap and gives nothing back, and the memory is not zero-filled again from
// one file to the next (randveeg's own blocks, taken per file, are).
//
// That is sound because a run reads no byte of it that the same run has not
// written first: the census counts only the bytes its reads delivered; the
// scan's lines, and the copy of a reported one, end in the zero it stores;
// and the text stream sets afresh what of its own memory it would read
// before writing (textStreamOpen).
#pragma once

struct LentMemory {
    char* readBuffer;    // readBufferSize bytes (run_hold.h), on a cache line
    char* lineCopy;      // lineCopySize bytes
    void* streamMemory;  // textStreamMemorySize() bytes (platform/textstream.h), on a cache line
};
