#include "linter/walk/tracked_paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The index file's layout (git's gitformat-index): a header of 12 bytes,
// the entries, the extensions, a checksum of 20 bytes (SHA-1; a SHA-256
// repository libgit2 does not open).
constexpr std::size_t headerSize = 12;
constexpr std::size_t checksumSize = 20;
// An entry: times, device, inode, mode, ids and size (40 bytes), the
// object's id (20), the flags (2), in version 3 and later extended flags
// (2) where the flags say so, then the path.
constexpr std::size_t modeAt = 24;
constexpr std::size_t flagsAt = 60;
constexpr std::size_t pathAt = 62;
constexpr unsigned extendedFlag = 0x4000;
constexpr unsigned directoryMode = 0040000;

std::uint32_t bigEndian32(const unsigned char* at)
{
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

unsigned bigEndian16(const unsigned char* at)
{
    return static_cast<unsigned>(at[0]) << 8 | at[1];
}

// The whole file, or false.
bool readWhole(int fd, std::string* into)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    into->resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < into->size()) {
        const ssize_t part = ::read(fd, into->data() + got, into->size() - got);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) return false;
        got += static_cast<std::size_t>(part);
    }
    return true;
}

}  // namespace

TrackedPaths::Read TrackedPaths::read(const std::string& path)
{
    names_.clear();
    starts_.clear();
    lengths_.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? Read::done : Read::notRead;
    std::string file;
    const bool whole = readWhole(fd, &file);
    close(fd);
    if (!whole || file.size() < headerSize + checksumSize) return Read::notRead;
    const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
    const std::size_t end = file.size() - checksumSize;
    if (std::memcmp(bytes, "DIRC", 4) != 0) return Read::notRead;
    const std::uint32_t version = bigEndian32(bytes + 4);
    const std::uint32_t count = bigEndian32(bytes + 8);
    if (version < 2 || version > 4 || count > end / pathAt) return Read::notRead;
    names_.reserve(file.size() / 2);
    starts_.reserve(count);
    lengths_.reserve(count);
    std::size_t offset = headerSize;
    std::string previous;  // the path of the entry before
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        if (offset + pathAt > end) return Read::notRead;
        // A directory as an entry is a sparse index's.
        if ((bigEndian32(bytes + offset + modeAt) & 0170000) == directoryMode) return Read::notRead;
        const unsigned flags = bigEndian16(bytes + offset + flagsAt);
        std::size_t pathFrom = offset + pathAt;
        if ((flags & extendedFlag) != 0) {
            if (version < 3) return Read::notRead;
            pathFrom += 2;
        }
        // Version 4 writes each path as a change of the one before: a
        // number of bytes to take off it (a varint of git's own, big-endian
        // with an offset), then what follows, up to a NUL.
        std::size_t cut = 0;
        if (version == 4) {
            for (;;) {
                if (pathFrom >= end || cut > (SIZE_MAX >> 8)) return Read::notRead;
                const unsigned char c = bytes[pathFrom++];
                cut = (cut << 7) | (c & 0x7f);
                if ((c & 0x80) == 0) break;
                ++cut;
            }
        }
        const void* nul = pathFrom < end ? std::memchr(bytes + pathFrom, '\0', end - pathFrom) : nullptr;
        if (nul == nullptr) return Read::notRead;
        const std::size_t pathEnd = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - bytes);
        if (version == 4) {
            if (cut > previous.size()) return Read::notRead;
            previous.resize(previous.size() - cut);
            previous.append(file, pathFrom, pathEnd - pathFrom);
            offset = pathEnd + 1;
        } else {
            previous.assign(file, pathFrom, pathEnd - pathFrom);
            // The entry is padded with NULs to a multiple of 8 bytes.
            offset += (pathEnd - offset + 8) & ~static_cast<std::size_t>(7);
        }
        if (previous.empty() || names_.size() + previous.size() > UINT32_MAX) return Read::notRead;
        starts_.push_back(static_cast<std::uint32_t>(names_.size()));
        lengths_.push_back(static_cast<std::uint32_t>(previous.size()));
        names_ += previous;
    }
    // The extensions: a split index keeps its entries in another file.
    while (offset + 8 <= end) {
        if (std::memcmp(bytes + offset, "link", 4) == 0 || std::memcmp(bytes + offset, "sdir", 4) == 0) return Read::notRead;
        const std::uint32_t size = bigEndian32(bytes + offset + 4);
        if (size > end - offset - 8) return Read::notRead;
        offset += 8 + size;
    }
    if (offset != end) return Read::notRead;
    // git writes the paths sorted; a file that is not is read no further.
    for (std::size_t i = 1; i < starts_.size(); ++i)
        if (at(i) < at(i - 1)) return Read::notRead;
    return Read::done;
}

std::size_t TrackedPaths::lowerBound(std::string_view path) const
{
    std::size_t low = 0;
    std::size_t high = starts_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (at(middle) < path) low = middle + 1;
        else high = middle;
    }
    return low;
}

bool TrackedPaths::holdsFile(std::string_view path) const
{
    const std::size_t found = lowerBound(path);
    return found < starts_.size() && at(found) == path;
}

bool TrackedPaths::holdsBelow(std::string_view place) const
{
    const std::size_t found = lowerBound(place);
    return found < starts_.size() && at(found).starts_with(place);
}
