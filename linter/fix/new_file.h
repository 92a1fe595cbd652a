// The mended copy of a file, written in the descriptor of the directory
// that holds the original: unnamed (O_TMPFILE) where the file system
// allows, and linked under a name of the form replacement_name.h gives
// only for the moment before it is renamed over the original; else under
// such a name from the start. A copy that is not put in place goes again:
// an unnamed one with its descriptor, a named one by its name, also when a
// break ends the process while it is written or made durable
// (removeCopiesLeft).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "linter/fix/descriptor.h"
#include "linter/fix/replace_file.h"

class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // A new empty file in `directory`, readable and writable by its owner
    // alone until its properties are given.
    ReplaceOutcome create(int directory);
    int fd() const { return file_.get(); }
    // 0, or the errno of the failed write.
    int write(std::string_view bytes);
    // Cuts what was written at `at` bytes and writes `tail` after: 0, or
    // the errno of the failed call.
    int cut(std::uint64_t at, std::string_view tail);
    // Renames it over the original, and makes the rename durable.
    ReplaceOutcome putInPlace(const OriginalFile& original);

private:
    ReplaceOutcome swapIn(const OriginalFile& original);

    int directory_ = -1;  // the original's, which outlives this
    Descriptor file_;
    std::string name_;  // empty while unnamed
    bool placed_ = false;
};

// Removes every named copy not yet put in place, and lets no copy be named
// from then on: before a break ends the process by its signal.
void removeCopiesLeft();
