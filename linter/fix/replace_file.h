// The file layer of --fix, in the system's own calls (open, read, write,
// fsync, fchmod, fchown, rename, unlink), so that the fault shim of the
// tests reaches every one: a file read whole, and replaced by its mended
// bytes so that its name always holds either the old file or the whole new
// one.
//
// A symbolic link is followed: the file it leads to is replaced in its own
// directory, and the link stays. A file with more than one hard link is not
// replaced (a rename would part it from its other names) and is not
// rewritten in place either (a break in the middle would leave part of it).
#pragma once

#include <string>
#include <string_view>
#include <sys/stat.h>

struct OriginalFile {
    std::string path;  // the file's own name: symbolic links resolved
    struct stat status = {};
    std::string bytes;
};

struct ReplaceOutcome {
    enum Result { done, notRegular, hardLinks, changed, failed, interrupted } result = done;
    int error = 0;  // failed: the errno
};

// Reads the file the name leads to whole: done, or why not.
ReplaceOutcome readOriginal(const std::string& name, OriginalFile& into);

// Writes `bytes` to a new file beside the original, with its mode and,
// where permitted, its owner and group, makes it durable and renames it
// over the original, unless the original changed since it was read (size,
// modification time, inode) or a break came: then the new file goes again.
ReplaceOutcome replaceFile(const OriginalFile& original, std::string_view bytes);
