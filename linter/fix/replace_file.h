// The file layer of --fix, in the system's own calls, so that the fault
// shim of the tests reaches every one. A file is replaced whole by its
// mended copy, so that its name always holds either the old file or the
// whole new one; and only the file the check read is ever replaced:
//
// - It is opened as the check opened it, without following any link: a
//   walked file below the walk's top (platform/posix/open_below.h), a named
//   one in the directory its name leads to; a name whose last part is a
//   symbolic link is left alone, whatever it leads to, and so is a walk's
//   top named as one; a file that --changed found is opened below the
//   current directory without following a link on the way. Its device
//   and inode must be those the check read.
// - The copy is written in the descriptor of the directory that holds it,
//   unnamed where the file system allows (O_TMPFILE), and named there only
//   for the moment before the rename over the original, which is made
//   relative to the same descriptor. No name is resolved again.
// - A file with more than one hard link is not replaced (a rename would
//   part it from its other names) and not rewritten in place either (a
//   break in the middle would leave part of it). A sparse file is left
//   alone: its copy would fill its holes.
#pragma once

#include <string>
#include <sys/stat.h>

#include "linter/fix/descriptor.h"
#include "linter/report.h"
#include "platform/os2types.h"

struct ReplaceOutcome {
    enum Result { done, notRegular, hardLinks, changed, symbolicLink, sparse, failed, interrupted } result = done;
    int error = 0;  // failed: the errno
    // failed: the property the copy could not be given, if that was why.
    Mending::Lost lost = Mending::noLoss;
    std::string attribute = {};  // lost == Mending::extendedAttribute: its name
};

ReplaceOutcome failure(int error, Mending::Lost lost = Mending::noLoss, std::string attribute = {});

struct OriginalFile {
    Descriptor directory;  // the directory that holds it, open for reading
    std::string name;      // its name there
    Descriptor file;       // open for reading
    struct stat status = {};
};

// Where the name of a file to mend came from.
struct NameFrom {
    // A walk's: the length of the walk's top's name at its start; npos
    // for a name given.
    std::size_t walkedFrom = std::string::npos;
    // git's (--changed): the folders on the way, below the current
    // directory, are the tree's, not the user's, and are opened without
    // following a link where the name is relative and stays below it.
    bool fromGit = false;
};

// Opens the file `name` of a job as described above. `checked`: the file
// the check read.
ReplaceOutcome openOriginal(const std::string& name, const NameFrom& from, const FileIdentity& checked,
                            OriginalFile& into);

// Whether the original is still the file under its name, and as it was
// when opened (size, modification time): done or changed.
ReplaceOutcome stillInPlace(const OriginalFile& original);
