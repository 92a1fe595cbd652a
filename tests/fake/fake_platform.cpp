#include "fake_platform.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>

#include "break_handler.h"
#include "doscalls.h"
#include "linereader.h"
#include "runtime.h"
#include "wildcard.h"

namespace {

struct Entry {
    std::string bytes;
    bool directory;
    ULONGLONG inode;  // a new one for every file added, as a new file gets on disk
};

struct Fault {
    std::string operation;
    int invocation;
    APIRET code;
};

struct State {
    std::map<std::string, Entry> entries;
    std::vector<Fault> failures;
    std::vector<Fault> breaks;
    std::vector<Fault> interruptions;
    // Bytes that replace the file under its name just before the scan opens it.
    bool swapBeforeStream = false;
    std::string swappedBytes;
    ULONGLONG inodes = 0;
    bool outputHeld = false;  // printed since the last flush
    std::map<std::string, int> callCounts;
    std::string output;
    std::vector<std::string> events;
    std::size_t streamReadSize = 4096;
    // Open files: handle - 1 indexes this; empty name means closed.
    std::vector<std::string> openFiles;
    std::vector<std::size_t> filePositions;
    // Heap blocks by allocation number.
    std::map<void*, int> blocks;
    int allocations = 0;
    // Searches: names still to report, by handle - 1.
    std::vector<std::vector<std::string>> searches;
    PEXCEPTIONREGISTRATIONRECORD registration = nullptr;
    int breakCheckpoint = 0;  // 0: none scheduled
    int checkpoints = 0;
};

State state;

void event(const std::string& what)
{
    state.events.push_back(what);
}

// Raises a break as the layer raises a signal: to the registered handler.
void raiseBreak()
{
    if (state.registration == nullptr) {
        event("break ignored");
        return;
    }
    EXCEPTIONREPORTRECORD report = {};
    report.ExceptionNum = XCPT_SIGNAL;
    report.cParameters = 1;
    report.ExceptionInfo[0] = XCPT_SIGNAL_INTR;
    state.registration->ExceptionHandler(&report, state.registration, nullptr, nullptr);
}

// Counts the call and answers with its injected failure code, or 0. A break
// scheduled for this call is raised first.
APIRET enter(const std::string& operation)
{
    const int invocation = ++state.callCounts[operation];
    for (const Fault& b : state.breaks)
        if (b.operation == operation && b.invocation == invocation) raiseBreak();
    for (const Fault& f : state.failures)
        if (f.operation == operation && f.invocation == invocation) return f.code;
    return NO_ERROR;
}

std::string parentOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

std::string leafOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

const Entry* lookup(const char* name)
{
    const auto it = state.entries.find(name);
    return it == state.entries.end() ? nullptr : &it->second;
}

void putName(PVOID buffer, const std::string& name)
{
    auto* result = static_cast<FILEFINDBUF3*>(buffer);
    std::snprintf(result->achName, sizeof result->achName, "%s", name.c_str());
    result->cchName = static_cast<unsigned char>(name.size());
}

}  // namespace

namespace fake {

void reset()
{
    state = State{};
    breakRequested = 0;
}

void addFile(const std::string& name, const std::string& bytes)
{
    state.entries[name] = Entry{bytes, false, ++state.inodes};
}

void addDirectory(const std::string& name)
{
    state.entries[name] = Entry{std::string(), true, ++state.inodes};
}

void swapBeforeStreamOpen(const std::string& bytes)
{
    state.swapBeforeStream = true;
    state.swappedBytes = bytes;
}

void interruptStreamRead(int invocation)
{
    state.interruptions.push_back(Fault{"streamRead", invocation, 0});
}

void failCall(const std::string& operation, int invocation, APIRET code)
{
    state.failures.push_back(Fault{operation, invocation, code});
}

void breakDuring(const std::string& operation, int invocation)
{
    state.breaks.push_back(Fault{operation, invocation, 0});
}

void breakBeforeCheckpoint(int checkpoint)
{
    state.breakCheckpoint = checkpoint;
}

int checkpointsPassed()
{
    return state.checkpoints;
}

void setStreamReadSize(std::size_t bytes)
{
    state.streamReadSize = bytes;
}

const std::string& output()
{
    return state.output;
}

const std::vector<std::string>& events()
{
    return state.events;
}

int calls(const std::string& operation)
{
    const auto it = state.callCounts.find(operation);
    return it == state.callCounts.end() ? 0 : it->second;
}

}  // namespace fake

APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, ULONG, PVOID resultBuffer, ULONG, ULONG*, ULONG)
{
    if (const APIRET rc = enter("DosFindFirst")) return rc;
    const std::string searched = fileSpec;
    const std::string directory = parentOf(searched);
    const std::string pattern = leafOf(searched);
    std::vector<std::string> matches;
    for (const auto& [name, entry] : state.entries)
        if (!entry.directory && parentOf(name) == directory && wildcardMatch(pattern.c_str(), leafOf(name).c_str()))
            matches.push_back(leafOf(name));
    if (matches.empty()) return ERROR_NO_MORE_FILES;
    putName(resultBuffer, matches.front());
    matches.erase(matches.begin());
    state.searches.push_back(matches);
    *dirHandle = static_cast<HDIR>(state.searches.size());
    event("find");
    return NO_ERROR;
}

APIRET DosFindNext(HDIR dirHandle, PVOID resultBuffer, ULONG, ULONG*)
{
    if (const APIRET rc = enter("DosFindNext")) return rc;
    std::vector<std::string>& rest = state.searches.at(dirHandle - 1);
    if (rest.empty()) return ERROR_NO_MORE_FILES;
    putName(resultBuffer, rest.front());
    rest.erase(rest.begin());
    return NO_ERROR;
}

APIRET DosFindClose(HDIR)
{
    enter("DosFindClose");
    event("find close");
    return NO_ERROR;
}

APIRET DosQueryPathInfo(PCSZ pathName, ULONG, PVOID, ULONG)
{
    if (const APIRET rc = enter("DosQueryPathInfo")) return rc;
    return lookup(pathName) != nullptr ? NO_ERROR : 2;
}

APIRET DosOpen(PCSZ fileName, HFILE* fileHandle, ULONG* action, ULONG, ULONG, ULONG, ULONG, PVOID)
{
    if (const APIRET rc = enter("DosOpen")) return rc;
    const Entry* entry = lookup(fileName);
    if (entry == nullptr) return 2;
    if (entry->directory) return 21;
    state.openFiles.push_back(fileName);
    state.filePositions.push_back(0);
    *fileHandle = static_cast<HFILE>(state.openFiles.size());
    *action = 1;
    event("open");
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE fileHandle, ULONG, PVOID infoBuffer, ULONG)
{
    if (const APIRET rc = enter("DosQueryFileInfo")) return rc;
    auto* status = static_cast<FILESTATUS3*>(infoBuffer);
    const Entry& entry = state.entries.at(state.openFiles.at(fileHandle - 1));
    status->cbFile = entry.bytes.size();
    status->identity = FileIdentity{1, entry.inode};
    return NO_ERROR;
}

APIRET DosRead(HFILE fileHandle, PVOID buffer, ULONG bufferLength, ULONG* bytesRead)
{
    if (const APIRET rc = enter("DosRead")) return rc;
    const std::string& bytes = state.entries.at(state.openFiles.at(fileHandle - 1)).bytes;
    std::size_t& position = state.filePositions.at(fileHandle - 1);
    const std::size_t count = std::min<std::size_t>(bufferLength, bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    *bytesRead = static_cast<ULONG>(count);
    return NO_ERROR;
}

APIRET DosClose(HFILE fileHandle)
{
    enter("DosClose");
    state.openFiles.at(fileHandle - 1).clear();
    event("close");
    return NO_ERROR;
}

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    registration->prev_structure = state.registration;
    state.registration = registration;
    event("register");
    enter("DosSetExceptionHandler");  // a break during it meets the new registration
    return NO_ERROR;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    enter("DosUnsetExceptionHandler");
    state.registration = registration->prev_structure;
    // Output still held now would be written with breaks no longer taken.
    event(state.outputHeld ? "unregister before the output was flushed" : "unregister");
    return NO_ERROR;
}

APIRET DosAcknowledgeSignalException(ULONG)
{
    return enter("DosAcknowledgeSignalException");
}

void* heapAllocZeroed(std::size_t count)
{
    if (enter("heapAllocZeroed") != NO_ERROR) return nullptr;
    void* block = std::calloc(count, 1);
    state.blocks[block] = ++state.allocations;
    event("alloc " + std::to_string(state.allocations));
    return block;
}

void heapFree(void* block)
{
    enter("heapFree");
    event("free " + std::to_string(state.blocks.at(block)));
    state.blocks.erase(block);
    std::free(block);
}

void messagePrint(const char* format, ...)
{
    enter("messagePrint");
    char text[70000];
    va_list values;
    va_start(values, format);
    const int length = std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    state.output.append(text, static_cast<std::size_t>(length));
    state.outputHeld = true;
    event("print");
}

void outputFlush()
{
    state.outputHeld = false;
}

void processStart() {}

struct TEXTSTREAM {
    LineReader reader;
    std::string bytes;
    std::size_t position;
    std::vector<unsigned char> buffer;
};

namespace {

long readFromMemory(void* context, unsigned char* into, std::size_t wanted)
{
    auto* stream = static_cast<TEXTSTREAM*>(context);
    const int invocation = state.callCounts["streamRead"] + 1;
    if (enter("streamRead") != NO_ERROR) return lineSourceFailed;
    for (const Fault& i : state.interruptions) {
        if (i.invocation != invocation) continue;
        raiseBreak();
        return lineSourceInterrupted;
    }
    const std::size_t count = std::min(wanted, stream->bytes.size() - stream->position);
    std::memcpy(into, stream->bytes.data() + stream->position, count);
    stream->position += count;
    return static_cast<long>(count);
}

}  // namespace

TEXTSTREAM* textStreamOpen(const char* fileName, const FileIdentity* censusFile)
{
    if (enter("textStreamOpen") != NO_ERROR) return nullptr;
    if (state.swapBeforeStream) fake::addFile(fileName, state.swappedBytes);
    const Entry* entry = lookup(fileName);
    if (entry == nullptr || entry->directory || entry->inode != censusFile->inode) return nullptr;
    auto* stream = new TEXTSTREAM{};
    stream->bytes = entry->bytes;
    stream->buffer.resize(lineReaderBufferSize(state.streamReadSize));
    lineReaderInit(&stream->reader, readFromMemory, stream, stream->buffer.data(), state.streamReadSize);
    event("stream open");
    return stream;
}

std::size_t textStreamReadLine(TEXTSTREAM* stream, char* destination, std::size_t limit)
{
    return lineReaderNext(&stream->reader, destination, limit);
}

bool textStreamInterrupted(const TEXTSTREAM* stream)
{
    return stream->reader.interrupted;
}

std::size_t textStreamSkipQuietLines(TEXTSTREAM* stream, std::size_t limit)
{
    return lineReaderSkipQuiet(&stream->reader, limit);
}

void textStreamClose(TEXTSTREAM* stream)
{
    enter("textStreamClose");
    delete stream;
    event("stream close");
}

// The linker sends the checker's calls of breakCheckpoint() here
// (-Wl,--wrap=_Z15breakCheckpointv), so that a break can be placed right
// before any checkpoint.
extern "C" bool __real__Z15breakCheckpointv();
extern "C" bool __wrap__Z15breakCheckpointv()
{
    if (++state.checkpoints == state.breakCheckpoint) raiseBreak();
    return __real__Z15breakCheckpointv();
}
