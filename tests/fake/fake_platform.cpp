/*
 * Answers the platform calls from one in-memory state, which the fake namespace fills beforehand
 * and reads back afterwards. Nearly every call first goes through enter, which counts and logs it,
 * raises a scheduled break and hands back an injected code; most calls return that code before
 * touching anything, so a failed call leaves no event. Successful calls then work on the entries,
 * open files, search or heap blocks and append to the event list. Since the state is global and
 * outlives a test, reset has to run before each new scenario.
 */
#include "tests/fake/fake_platform.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/breaks.h"
#include "platform/doscalls.h"
#include "platform/runtime.h"
#include "platform/wildcard.h"

namespace {

struct Entry {
    std::string bytes;
    bool directory;
    ULONGLONG inode;  // a new one for every file added, as a new file gets on disk
};

// Shared by failures, breaks and interruptions. Only failures make use of the code; the other two
// store 0.
struct Fault {
    std::string operation;
    int invocation;
    APIRET code;
};

// The entry points into the state's map, whose nodes stay put while other names are added.
// Replacing a file under the same name assigns to that same node, so a handle opened earlier sees
// the new bytes and inode as well.
struct OpenFile {
    std::string name;  // empty: closed
    const Entry* entry;
    std::size_t position;
};

struct State {
    std::map<std::string, Entry> entries;
    std::vector<Fault> failures;
    std::vector<Fault> breaks;
    std::vector<Fault> interruptions;
    std::map<std::string, int> callCounts;
    std::vector<std::string> callLog;
    std::vector<ULONGLONG> filePointerMoves;
    std::string output;
    std::vector<std::string> events;
    std::size_t readSize = 0;  // 0: no limit
    bool swapBeforeSecondOpen = false;
    std::string swappedBytes;
    ULONGLONG inodes = 0;
    bool outputHeld = false;  // printed since the last flush
    // Open files: handle - 1 indexes this.
    std::vector<OpenFile> openFiles;
    // Heap blocks by allocation number.
    std::map<void*, int> blocks;
    // Counts successful allocations only and never goes back, so the number in a "free" event
    // names exactly one "alloc" event.
    int allocations = 0;
    // The one search: names still to report.
    std::vector<std::string> search;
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
    // The handler runs synchronously on the caller's thread: it has returned before the
    // interrupted call goes on.
    if (state.registration == nullptr) {
        event("break ignored");
        return;
    }
    EXCEPTIONREPORTRECORD report = {XCPT_SIGNAL};
    state.registration->ExceptionHandler(&report);
}

// Leaves *code alone when nothing matches. Entries are not used up, yet each applies once, because
// an operation's count never returns to an earlier value.
bool scheduled(const std::vector<Fault>& faults, const std::string& operation, int invocation, APIRET* code)
{
    for (const Fault& f : faults) {
        if (f.operation != operation || f.invocation != invocation) continue;
        *code = f.code;
        return true;
    }
    return false;
}

// Counts the call and answers with its injected failure code, or 0. A break
// scheduled for this call is raised first.
APIRET enter(const std::string& operation)
{
    // Incremented before use, so the first call is number 1, as tests count them.
    const int invocation = ++state.callCounts[operation];
    state.callLog.push_back(operation);
    APIRET code = NO_ERROR;
    if (scheduled(state.breaks, operation, invocation, &code)) raiseBreak();
    // Checked ahead of the failures: when both are scheduled for the same call, the interruption
    // decides its code.
    if (scheduled(state.interruptions, operation, invocation, &code)) {
        raiseBreak();
        return ERROR_INTERRUPT;
    }
    if (scheduled(state.failures, operation, invocation, &code)) return code;
    return NO_ERROR;
}

// "sub/a.txt" gives "sub", while "a.txt" gives an empty string, so a pattern without a slash finds
// only names without one.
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

// A name too long for the field is cut to fit and still ends in a zero.
void putName(FILEFINDBUF3* result, const std::string& name)
{
    std::snprintf(result->achName, sizeof result->achName, "%s", name.c_str());
}

}  // namespace

namespace fake {

void reset()
{
    // The break flag lives outside the state, so it needs clearing on its own; left set, it would
    // carry a break into the next test.
    state = State{};
    breakRequested = 0;
}

void addFile(const std::string& name, const std::string& bytes)
{
    // The inode rises even when the name already exists, which makes a replaced file's identity
    // differ from the one it had before.
    state.entries[name] = Entry{bytes, false, ++state.inodes};
}

void addDirectory(const std::string& name)
{
    state.entries[name] = Entry{std::string(), true, ++state.inodes};
}

void failCall(const std::string& operation, int invocation, APIRET code)
{
    state.failures.push_back(Fault{operation, invocation, code});
}

void breakDuring(const std::string& operation, int invocation)
{
    state.breaks.push_back(Fault{operation, invocation, 0});
}

void interruptCall(const std::string& operation, int invocation)
{
    state.interruptions.push_back(Fault{operation, invocation, 0});
}

void breakBeforeCheckpoint(int checkpoint)
{
    state.breakCheckpoint = checkpoint;
}

int checkpointsPassed()
{
    return state.checkpoints;
}

void setReadSize(std::size_t bytes)
{
    state.readSize = bytes;
}

void swapBeforeSecondOpen(const std::string& bytes)
{
    state.swapBeforeSecondOpen = true;
    state.swappedBytes = bytes;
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

const std::vector<std::string>& callLog()
{
    return state.callLog;
}

const std::vector<ULONGLONG>& filePointerMoves()
{
    return state.filePointerMoves;
}

}  // namespace fake

APIRET DosFindFirst(PCSZ fileSpec, HDIR* dirHandle, FILEFINDBUF3* result)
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
    putName(result, matches.front());
    matches.erase(matches.begin());
    // Holds what DosFindNext will report. With a single match it is empty, and the next call
    // answers ERROR_NO_MORE_FILES, which tells one match from several.
    state.search = matches;
    *dirHandle = 1;
    event("find");
    return NO_ERROR;
}

APIRET DosFindNext(HDIR, FILEFINDBUF3* result)
{
    if (const APIRET rc = enter("DosFindNext")) return rc;
    if (state.search.empty()) return ERROR_NO_MORE_FILES;
    putName(result, state.search.front());
    state.search.erase(state.search.begin());
    return NO_ERROR;
}

APIRET DosFindClose(HDIR)
{
    enter("DosFindClose");
    event("find close");
    return NO_ERROR;
}

APIRET DosQueryPathInfo(PCSZ pathName)
{
    if (const APIRET rc = enter("DosQueryPathInfo")) return rc;
    return lookup(pathName) != nullptr ? NO_ERROR : 2;
}

APIRET DosOpen(PCSZ fileName, HFILE* fileHandle, ULONG)
{
    if (const APIRET rc = enter("DosOpen")) return rc;
    // enter has already counted this call, so 2 means the current open. The swap must precede the
    // lookup for this open to get the new bytes and inode.
    if (state.swapBeforeSecondOpen && fake::calls("DosOpen") == 2) fake::addFile(fileName, state.swappedBytes);
    const Entry* entry = lookup(fileName);
    if (entry == nullptr) return 2;
    if (entry->directory) return 21;
    // Slots are never reused: the first open gets handle 1, the second 2, even after a close. The
    // at() calls elsewhere throw for a handle never given out.
    state.openFiles.push_back(OpenFile{fileName, entry, 0});
    *fileHandle = static_cast<HFILE>(state.openFiles.size());
    event("open");
    return NO_ERROR;
}

APIRET DosQueryFileInfo(HFILE fileHandle, FILESTATUS3* status)
{
    if (const APIRET rc = enter("DosQueryFileInfo")) return rc;
    const Entry* entry = state.openFiles.at(fileHandle - 1).entry;
    *status = FILESTATUS3{entry->bytes.size(), true, FileIdentity{1, entry->inode}};
    return NO_ERROR;
}

APIRET DosSetFilePtr(HFILE fileHandle, ULONGLONG offset)
{
    if (const APIRET rc = enter("DosSetFilePtr")) return rc;
    state.openFiles.at(fileHandle - 1).position = offset;
    state.filePointerMoves.push_back(offset);
    return NO_ERROR;
}

APIRET DosRead(HFILE fileHandle, void* buffer, ULONG bufferLength, ULONG* bytesRead)
{
    if (const APIRET rc = enter("DosRead")) return rc;
    OpenFile& file = state.openFiles.at(fileHandle - 1);
    const std::string& bytes = file.entry->bytes;
    // With 10 bytes, position 8 and a buffer of 4, this gives min(4, 10 - 8) = 2. The inner min
    // keeps the unsigned subtraction from wrapping when the position lies past the end.
    std::size_t count = std::min<std::size_t>(bufferLength, bytes.size() - std::min(bytes.size(), file.position));
    if (state.readSize != 0) count = std::min(count, state.readSize);
    std::memcpy(buffer, bytes.data() + file.position, count);
    file.position += count;
    *bytesRead = static_cast<ULONG>(count);
    return NO_ERROR;
}

APIRET DosClose(HFILE fileHandle)
{
    enter("DosClose");
    state.openFiles.at(fileHandle - 1).name.clear();
    event("close");
    return NO_ERROR;
}

APIRET DosSetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD registration)
{
    // Stored before enter runs, the reverse of the removal below, where enter comes first so that
    // a break during it still finds the handler.
    state.registration = registration;
    event("register");
    enter("DosSetExceptionHandler");  // a break during it meets the new registration
    return NO_ERROR;
}

APIRET DosUnsetExceptionHandler(PEXCEPTIONREGISTRATIONRECORD)
{
    enter("DosUnsetExceptionHandler");
    state.registration = nullptr;
    // Output still held now would be written with breaks no longer taken.
    event(state.outputHeld ? "unregister before the output was flushed" : "unregister");
    return NO_ERROR;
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
    // at() throws for a block that is not live, such as one freed twice. The number must be read
    // before the erase forgets it.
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

void reportLinePrint(const char* format, std::uint64_t lineNumber, const char* text, std::size_t length,
                     std::uint64_t count)
{
    // The text as long as the caller says, so that a wrong length shows in the output.
    const std::string shown(text, length);
    // Going through messagePrint means a report line is counted, logged and held as an ordinary
    // print, and faults for it are scheduled under "messagePrint".
    messagePrint(format, lineNumber, shown.c_str(), count);
}

void outputFlush()
{
    state.outputHeld = false;
}

void checkpointReached()
{
    // The count starts at 1 here, so a breakCheckpoint of 0 never matches.
    if (++state.checkpoints == state.breakCheckpoint) raiseBreak();
}

void processStart() {}
