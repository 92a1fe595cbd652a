// An in-memory stand-in for the platform layer, for in-process tests of the
// checker: files and directories by name, a failure or a break on demand in
// any call, and a log of every acquisition, release and message in order.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os2types.h"

namespace fake {

// Forgets all files, faults and records; the checker's break flag too.
void reset();

void addFile(const std::string& name, const std::string& bytes);
void addDirectory(const std::string& name);

// The invocation-th call (counting from 1) of the named operation fails with
// code: a Dos* name or "heapAllocZeroed". For calls without a code, any value.
void failCall(const std::string& operation, int invocation, APIRET code = 5);
// A break arrives while the invocation-th call of the named operation runs.
void breakDuring(const std::string& operation, int invocation);
// A break cuts the invocation-th call of the named operation short, as a
// signal cuts short a call that waits: it fails with ERROR_INTERRUPT.
void interruptCall(const std::string& operation, int invocation);
// A break arrives just before the n-th break checkpoint of the run (counting
// from 1) looks at the flag.
void breakBeforeCheckpoint(int checkpoint);
// Number of break checkpoints passed so far.
int checkpointsPassed();
// The most bytes one DosRead delivers (default: all it is asked for), so that
// the census's blocks and the text stream's reads end anywhere.
void setReadSize(std::size_t bytes);
// The file is replaced under its name (a new file, with these bytes) just
// before it is opened for the second time.
void swapBeforeSecondOpen(const std::string& bytes);

// Everything printed, byte for byte.
const std::string& output();
// Acquisitions, releases and prints in order: "open", "close", "alloc 1",
// "free 1", "register", "unregister", "find", "find close", "print", and
// "break ignored" for a break while no handler is registered;
// "unregister before the output was flushed" when printed output was still
// held at the removal.
const std::vector<std::string>& events();
// Number of calls of the named operation so far.
int calls(const std::string& operation);
// Every counted call so far, by operation name, in the order they came: so
// that a test can tell the census's calls from the scan's.
const std::vector<std::string>& callLog();
// The offset of every DosSetFilePtr that moved a file, in order.
const std::vector<ULONGLONG>& filePointerMoves();

}  // namespace fake
