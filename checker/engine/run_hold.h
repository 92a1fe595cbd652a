// What a run holds from the opening of the file on, and the one order in
// which every exit gives it back: the open file or stream, readBuffer,
// lineCopy, the break handler's registration.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checker/engine/lent_memory.h"
#include "platform/line_rules.h"
#include "platform/os2types.h"
#include "platform/textstream.h"

// The census reads blocks of the file layer's read size; the counts do not
// depend on it. Four bytes of slack give a block or a line of the maximum
// length room for its terminating zero.
inline constexpr ULONG censusBlockSize = fileReadSize;
inline constexpr std::size_t readBufferSize = censusBlockSize + 4;
// A line read stores at most one piece of a line and its zero; lineCopy
// holds one such line.
inline constexpr std::size_t lineReadLimit = linePieceLimit + 1;
inline constexpr std::size_t lineCopySize = lineReadLimit + 3;
static_assert(readBufferSize >= lineReadLimit, "the scan reads its lines into readBuffer");

inline constexpr std::size_t sourceNameSize = CCHMAXPATH;

// Counters are 64-bit: a file of 4 GiB or more must neither wrap a count
// nor be sized modulo 4 GiB. The catalogue prints them with PRIu64
// (checker/messages.h).
using RunCounter = std::uint64_t;

struct RunHold {
    bool fileOpen;
    HFILE file;                // the census's handle, while fileOpen
    FileIdentity censusFile;   // the file the census counted, once opened
    TEXTSTREAM* sourceStream;  // the scan's stream, or nullptr
    char* readBuffer;          // nullptr until allocated, or lent
    char* lineCopy;
    const LentMemory* lentMemory;  // where readBuffer and lineCopy were lent from; nullptr: the heap's
    PEXCEPTIONREGISTRATIONRECORD breakRegistration;  // nullptr until registered
};

// Gives back the open file or stream, readBuffer and lineCopy, in this order
// (lent buffers are only let go: they stay the lender's).
void releaseFileAndBuffers(RunHold* hold);
// Removes the break handler's registration, if it is in force.
void removeBreakRegistration(RunHold* hold);
// Gives back everything the run holds, in the fixed order.
void releaseRun(RunHold* hold);
// A break checkpoint: when a break is pending, gives back everything the
// run holds and answers true; the run then ends quietly.
bool windDownAtCheckpoint(RunHold* hold);
