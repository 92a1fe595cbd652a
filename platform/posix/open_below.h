// Opening a file or directory that a walk found, so that nothing outside
// the walked tree can be reached through it: the name is resolved below a
// directory descriptor, and no symbolic link is followed on the way, in
// any part of the name. A part swapped for a link while the walk runs
// makes the open fail (ELOOP or ENOTDIR); it never reads elsewhere.
//
// randveeg itself sets nothing here: it opens by name and follows links.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

// The descriptor, or -1 with errno. `relative` names the entry from
// `directory` down: a name that is absolute or holds ".." is refused
// (EXDEV), as is any link on the way (ELOOP; ENOTDIR for a link in the
// middle where openat2 is missing).
int openBelow(int directory, const char* relative, int flags);
// The same, one part of the name after the other, as openBelow does where
// openat2 is missing (Linux before 5.6, or a sandbox that refuses it).
int openBelowPartByPart(int directory, const char* relative, int flags);

// How DosOpen opens on the calling thread while set.
struct ThreadOpenRules {
    // A walked file: a name that begins with `walkPrefix` is opened below
    // `walkTop` from the rest of the name (openBelow); -1: by name.
    int walkTop = -1;
    std::string_view walkPrefix = {};
    // The walk's top could not be had on this thread's table of
    // descriptors: a walked name fails to open with this error.
    int walkTopFailure = 0;
    // Out of descriptors (EMFILE, ENFILE): returns true once one may be
    // free, and the open is tried again; false: the open fails. Empty: it
    // fails at once.
    std::function<bool()> waitForDescriptor = {};
    // The status the open's own fstat took answers the first
    // DosQueryFileInfo of that handle (files.cpp says why that is sound):
    // one fstat per file. Unset, every query asks the system.
    bool reuseOpenStatus = false;
};

// nullptr: by name, following links, failing at once (the default).
void setThreadOpenRules(const ThreadOpenRules* rules);
const ThreadOpenRules* threadOpenRules();
