#include "platform/textstream.h"

#include "platform/doscalls.h"
#include "platform/line_rules.h"
#include "platform/linereader.h"
#include "platform/runtime.h"

namespace {

constexpr std::size_t streamReadSize = fileReadSize;

long readFromFile(void* context, unsigned char* into, std::size_t wanted)
{
    ULONG got = 0;
    const APIRET rc = DosRead(*static_cast<HFILE*>(context), into, static_cast<ULONG>(wanted), &got);
    if (rc == ERROR_INTERRUPT) return lineSourceInterrupted;
    if (rc != NO_ERROR) return lineSourceFailed;
    return static_cast<long>(got);
}

// Whether the open file is still the one the census counted.
bool sameFile(HFILE file, const FileIdentity& censusFile)
{
    FILESTATUS3 status = {};
    if (DosQueryFileInfo(file, &status) != NO_ERROR || !status.regularFile) return false;
    return status.identity.device == censusFile.device && status.identity.inode == censusFile.inode;
}

}  // namespace

// Allocated once at the open, zero-filled so that a small file holds as
// much memory as a large one, or lent; nothing is allocated per line. The
// buffer comes first, so that the memory's cache-line alignment puts every
// read at an aligned address (see lineReaderLead).
struct TEXTSTREAM {
    alignas(lineReaderLead) unsigned char buffer[lineReaderBufferSize(streamReadSize)];
    LineReader reader;
    HFILE file;
    bool fileOpen;  // false when a break cut the open short
    bool lent;      // the memory is the caller's: the close keeps it
};

std::size_t textStreamMemorySize()
{
    return sizeof(TEXTSTREAM);
}

TEXTSTREAM* textStreamOpen(const char* fileName, const FileIdentity& censusFile, ULONGLONG offset,
                           void* lentMemory)
{
    TEXTSTREAM* stream = static_cast<TEXTSTREAM*>(lentMemory);
    if (stream != nullptr) {
        // Lent memory holds what the last stream left in it: of that, the
        // open reads only the flags below before it writes them. The
        // reader's init sets all its fields, and of the buffer every byte
        // the reader reads is one that a read, the slack's zeroing or a line
        // taken in place wrote, but the two before the first line, at which
        // the quiet pass looks: whatever they hold can only make that line
        // loud, never quiet (platform/linecount.h), so that it is read as
        // any loud line is.
        stream->fileOpen = false;
        stream->lent = true;
    } else {
        stream = static_cast<TEXTSTREAM*>(heapAllocZeroed(sizeof(TEXTSTREAM)));
        if (stream == nullptr) return nullptr;
    }
    lineReaderInit(&stream->reader, readFromFile, &stream->file, stream->buffer, streamReadSize);
    const APIRET rc = DosOpen(fileName, &stream->file, OPEN_FLAGS_SEQUENTIAL);
    if (rc == ERROR_INTERRUPT) {
        // No failure of the file: the stream delivers nothing, as after a
        // read cut short, and the run winds down.
        stream->reader.failed = stream->reader.interrupted = true;
        return stream;
    }
    stream->fileOpen = rc == NO_ERROR;
    if (!stream->fileOpen || !sameFile(stream->file, censusFile) ||
        (offset != 0 && DosSetFilePtr(stream->file, offset) != NO_ERROR)) {
        textStreamClose(stream);
        return nullptr;
    }
    return stream;
}

std::size_t textStreamReadLine(TEXTSTREAM* stream, char* destination, std::size_t limit)
{
    return lineReaderNext(&stream->reader, destination, limit);
}

std::size_t textStreamSkipQuietLines(TEXTSTREAM* stream, std::size_t limit, LineInPlace* taken)
{
    return lineReaderSkipQuiet(&stream->reader, limit, taken);
}

bool textStreamInterrupted(const TEXTSTREAM* stream)
{
    return stream->reader.interrupted;
}

void textStreamClose(TEXTSTREAM* stream)
{
    if (stream->fileOpen) DosClose(stream->file);
    if (!stream->lent) heapFree(stream);
}
