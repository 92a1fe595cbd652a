#include "linter/file/line_pass.h"

#include <cerrno>
#include <cstring>

#include "linter/file/line_lister.h"
#include "linter/file/thread_memory.h"
#include "linter/system_calls.h"
#include "platform/breaks.h"
#include "platform/doscalls.h"
#include "platform/line_rules.h"
#include "platform/linecount.h"

namespace {

// Reads the whole file from its read position block by block, handing each
// to `take`; stops at a break between blocks.
template <typename Take>
PassOutcome readBlocks(HFILE file, Take take)
{
    // The kernels look at the two bytes before a line and may load a vector
    // past the data: the thread's read block has room on both sides.
    unsigned char* const data = threadMemory().readBlock;
    for (;;) {
        if (breakTaken()) return {PassOutcome::interrupted};
        ULONG got = 0;
        const APIRET rc = DosRead(file, data, fileReadSize, &got);
        if (rc == ERROR_INTERRUPT) return {PassOutcome::interrupted};
        if (rc != NO_ERROR) return {PassOutcome::failed, static_cast<int>(rc)};
        // End of file and a `take` that wants no more both give the default outcome, done: a
        // census cut short at a NUL is no failure.
        if (got == 0) return {};
        if (!take(data, static_cast<std::size_t>(got))) return {};
    }
}

// Reads the bytes before `end` backwards, a window of a block at a time,
// into the thread's read block, each window whole however few bytes each
// read gives: its last bytes are the ones looked at first. `take(data,
// got, from, whole)` says whether to read on; a file shorter than the
// census found ends the window where its bytes end (not whole). `atStart`:
// the file's start was reached.
template <typename Take>
PassOutcome readBackwards(HFILE file, std::uint64_t end, bool* atStart, Take take)
{
    unsigned char* const data = threadMemory().readBlock;
    while (end != 0) {
        if (breakTaken()) return {PassOutcome::interrupted};
        const std::uint64_t from = end > fileReadSize ? end - fileReadSize : 0;
        const APIRET rc = DosSetFilePtr(file, from);
        if (rc != NO_ERROR) return {PassOutcome::failed, static_cast<int>(rc)};
        const ULONG wanted = static_cast<ULONG>(end - from);
        ULONG got = 0;
        while (got < wanted) {
            ULONG part = 0;
            const APIRET readRc = DosRead(file, data + got, wanted - got, &part);
            if (readRc == ERROR_INTERRUPT) return {PassOutcome::interrupted};
            if (readRc != NO_ERROR) return {PassOutcome::failed, static_cast<int>(readRc)};
            if (part == 0) break;
            got += part;
        }
        if (!take(data, got, from, got == wanted)) return {};
        end = from;
    }
    *atStart = true;
    return {};
}

}  // namespace

FileCensus censusOfCounts(const LineEndCounts& counts)
{
    FileCensus census;
    census.size = counts.offset;
    census.lineEnds = tallyOfCounts(counts.crCount, counts.lfCount, counts.crlfCount);
    census.holdsNul = counts.nulFound;
    census.loudFound = counts.loudFound;
    census.loudLineStart = counts.loudLineStart;
    census.linesBeforeLoud = counts.linesBeforeLoud;
    // The counts carry the last two bytes on to the next block.
    const unsigned char tail[2] = {counts.byteBeforePrevious, counts.previousByte};
    const unsigned char* const end = tail + 2;
    const unsigned char* from = counts.offset < 2 ? end - counts.offset : tail;
    const unsigned char* last = end;
    if (last != from && last[-1] == 0x1A) --last;
    if (last != from) census.lastLineEnded = last[-1] == '\n' || last[-1] == '\r';
    return census;
}

PassFile::PassFile(const char* name, const FileIdentity* sameAs)
{
    const APIRET rc = DosOpen(name, &file_, 0);
    // A directory is no regular file, whichever call tells.
    if (rc == EISDIR) {
        refusal_ = Problem{Problem::notRegular};
        return;
    }
    if (rc != NO_ERROR) {
        refusal_ = Problem{Problem::cannotOpen, static_cast<int>(rc)};
        return;
    }
    open_ = true;
    FILESTATUS3 status = {};
    const APIRET statusRc = DosQueryFileInfo(file_, &status);
    if (statusRc != NO_ERROR) {
        refusal_ = Problem{Problem::cannotOpen, static_cast<int>(statusRc)};
        return;
    }
    identity_ = status.identity;
    if (!status.regularFile) {
        refusal_ = Problem{Problem::notRegular};
    } else if (sameAs != nullptr &&
               (status.identity.device != sameAs->device || status.identity.inode != sameAs->inode)) {
        refusal_ = Problem{Problem::changedWhileRead};
    }
}

PassFile::~PassFile()
{
    if (open_) DosClose(file_);
}

FileCensus PassFile::takeCensus(bool stopAtNul, BlankTail* tail)
{
    const LineEndCounter count = lineEndCounter();
    LineEndCounts counts = {};
    counts.nulWanted = true;
    std::size_t lastLength = 0;
    PassOutcome outcome = readBlocks(file_, [&](const unsigned char* bytes, std::size_t length) {
        count(bytes, length, &counts);
        lastLength = length;
        return !(stopAtNul && counts.nulFound);
    });
    watchFileEnd(&counts);
    FileCensus census = censusOfCounts(counts);
    // The last block read is still in the thread's block: the tail is most
    // often decided in its last bytes, and read again only when it is blank
    // to the block's start.
    if (tail != nullptr && outcome.result == PassOutcome::done && !(stopAtNul && counts.nulFound) &&
        tail->feedBack(threadMemory().readBlock, lastLength))
        outcome = countTail(census.size - lastLength, *tail);
    census.outcome = outcome;
    return census;
}

PassOutcome PassFile::countTail(std::uint64_t end, BlankTail& tail)
{
    bool atStart = false;
    // A file cut short since: the count ends where its bytes do.
    const PassOutcome outcome =
        readBackwards(file_, end, &atStart, [&](const unsigned char* data, ULONG got, std::uint64_t, bool whole) {
            return tail.feedBack(data, got) && whole;
        });
    if (outcome.result == PassOutcome::done && atStart) tail.atStart();
    return outcome;
}

PassOutcome PassFile::oldBlankTail(OldBlankTail& old)
{
    const APIRET rc = DosSetFilePtr(file_, 0);
    if (rc != NO_ERROR) return {PassOutcome::failed, static_cast<int>(rc)};
    bool blank = true;
    bool inLine = false;
    bool markHeld = false;  // a 0x1A: text, unless it is the very last byte
    const PassOutcome outcome = readBlocks(file_, [&](const unsigned char* bytes, std::size_t length) {
        for (std::size_t at = 0; at < length; ++at) {
            const unsigned char c = bytes[at];
            if (markHeld) {
                markHeld = false;
                blank = false;
                inLine = true;
            }
            if (c == '\n') {
                old.line(blank);
                blank = true;
                inLine = false;
            } else if (c == 0x1A) {
                markHeld = true;
            } else {
                blank = blank && isBlankLineByte(c);
                inLine = true;
            }
        }
        return true;
    });
    if (outcome.result == PassOutcome::done && inLine) old.line(blank);
    return outcome;
}
PassOutcome PassFile::listLines(const ListSettings& settings, std::uint64_t offset,
                                const std::function<void(const Finding&)>& found)
{
    const APIRET rc = DosSetFilePtr(file_, offset);
    if (rc != NO_ERROR) return {PassOutcome::failed, static_cast<int>(rc)};
    LineLister lister(settings, found);
    const PassOutcome outcome = readBlocks(file_, [&](const unsigned char* bytes, std::size_t length) {
        lister.feed(bytes, length);
        return true;
    });
    if (outcome.result == PassOutcome::done) lister.finish();
    return outcome;
}

PassOutcome PassFile::lastLineStart(std::uint64_t size, std::uint64_t* start)
{
    // Read backwards a block at a time: the last line is most often short.
    *start = 0;
    bool atStart = false;
    return readBackwards(file_, size, &atStart, [start](const unsigned char* data, ULONG got, std::uint64_t from, bool) {
        const void* lf = memrchr(data, '\n', got);
        if (lf != nullptr) *start = from + static_cast<std::uint64_t>(static_cast<const unsigned char*>(lf) - data) + 1;
        return lf == nullptr;
    });
}
