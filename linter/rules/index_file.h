// The paths of git's index, read from its file where its layout is one
// this reader knows: what `git ls-files --cached` lists, without a git.
// On a tree of 100,000 files git took 21 ms alone for its listing, and
// 40 ms beside the other gits of a run, before the untracked names could
// be judged; the file's own reading takes a few.
//
// Versions 2, 3 and 4 of the index (its path compression too), SHA-1 and
// SHA-256 repositories. A split index (its entries partly in a shared
// file), a sparse one (whole directories as entries, which git expands
// from its objects), an extension that must be understood, or anything
// that does not add up: nullopt, and git is asked instead.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "linter/rules/untracked_files.h"

// Where git keeps the index of a work tree, and how long its hashes are
// (20 bytes for SHA-1, 32 for SHA-256; 0: not known).
struct IndexFile {
    std::string path;
    std::size_t hashSize = 0;
};

// The paths below `place` ("" or "a/b/", from the top), as from that
// directory: without the place.
std::optional<IndexPaths> readIndexFile(const IndexFile& file, std::string_view place);
