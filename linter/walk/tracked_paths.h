// The paths a git index tracks, read from the index file itself: what the
// walk asks of every entry it finds (git never ignores a tracked file, and
// enters a directory that holds one). libgit2 reads the same file about
// ten times slower, verifying its checksum and making an entry of every
// path (80 ms for the 78,000 paths of the Linux sources), and its index
// answers one thread at a time; this one is read once and then asked from
// any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TrackedPaths {
public:
    enum class Read {
        done,
        // Not read: a form this reader leaves to libgit2 (a split or a sparse
        // index, a version other than 2 to 4, a damaged file), or a failure.
        notRead,
    };
    // The index file at `path`; a repository without one tracks nothing.
    Read read(const std::string& path);

    // `path` from the top, without a final "/", at any stage.
    bool holdsFile(std::string_view path) const;
    // A tracked path begins with `place` ("a/b/", with its final "/").
    bool holdsBelow(std::string_view place) const;

private:
    // Each path, in the index's order: bytewise, as the walk compares.
    std::string names_;
    std::vector<std::uint32_t> starts_;  // where each path begins in names_
    std::vector<std::uint32_t> lengths_;
    std::string_view at(std::size_t index) const { return {names_.data() + starts_[index], lengths_[index]}; }
    // The first path not before `path`.
    std::size_t lowerBound(std::string_view path) const;
};
