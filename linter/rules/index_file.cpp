#include "linter/rules/index_file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "linter/system_calls.h"

namespace {

// The file's numbers are big-endian.
std::uint32_t word(const unsigned char* at)
{
    return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 | at[3];
}

std::uint16_t half(const unsigned char* at)
{
    return static_cast<std::uint16_t>(at[0] << 8 | at[1]);
}

// An entry's fixed part before its hash: times, device, inode, mode,
// owner, group and size.
constexpr std::size_t statPart = 40;
constexpr std::uint16_t extendedFlag = 0x4000;
constexpr std::uint16_t nameLengthMask = 0x0fff;
constexpr std::uint32_t modeTypeMask = 0170000;
constexpr std::uint32_t directoryMode = 0040000;  // a sparse index's directory

// Version 4's count of bytes to drop from the path before: git's own
// variable-length number, where each byte but the last adds one.
bool varint(const unsigned char*& at, const unsigned char* end, std::size_t* value)
{
    if (at == end) return false;
    unsigned char byte = *at++;
    std::size_t number = byte & 0x7f;
    while (byte & 0x80) {
        if (at == end || number > (SIZE_MAX >> 8)) return false;
        byte = *at++;
        number = ((number + 1) << 7) | (byte & 0x7f);
    }
    *value = number;
    return true;
}

// The paths of the index in `bytes`, those below `place` into `listing`;
// false where the layout is not one this reader knows.
bool parse(const unsigned char* bytes, std::size_t size, std::size_t hashSize, std::string_view place,
           std::string* listing)
{
    if (size < 12 + hashSize || std::memcmp(bytes, "DIRC", 4) != 0) return false;
    const std::uint32_t version = word(bytes + 4);
    if (version < 2 || version > 4) return false;
    const std::uint32_t count = word(bytes + 8);
    const unsigned char* at = bytes + 12;
    const unsigned char* const end = bytes + size - hashSize;  // the checksum last
    std::string path;  // version 4: the one before, which the next shares a part of
    for (std::uint32_t entry = 0; entry < count; ++entry) {
        const unsigned char* const start = at;
        if (static_cast<std::size_t>(end - at) < statPart + hashSize + 2) return false;
        const std::uint32_t mode = word(at + 24);
        if ((mode & modeTypeMask) == directoryMode) return false;
        const std::uint16_t flags = half(at + statPart + hashSize);
        at += statPart + hashSize + 2;
        if (flags & extendedFlag) {
            if (version < 3 || end - at < 2) return false;
            at += 2;
        }
        if (version == 4) {
            std::size_t drop = 0;
            if (!varint(at, end, &drop) || drop > path.size()) return false;
            const void* nul = std::memchr(at, '\0', static_cast<std::size_t>(end - at));
            if (nul == nullptr) return false;
            const auto* suffixEnd = static_cast<const unsigned char*>(nul);
            path.resize(path.size() - drop);
            path.append(reinterpret_cast<const char*>(at), static_cast<std::size_t>(suffixEnd - at));
            at = suffixEnd + 1;
        } else {
            // A length of 0xfff or more is written as 0xfff: the NUL ends it.
            std::size_t length = flags & nameLengthMask;
            const void* nul = std::memchr(at, '\0', static_cast<std::size_t>(end - at));
            if (nul == nullptr) return false;
            const std::size_t found = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - at);
            if (length < nameLengthMask ? found != length : found < length) return false;
            length = found;
            path.assign(reinterpret_cast<const char*>(at), length);
            // Each entry is padded with NULs to a multiple of 8 bytes.
            const std::size_t fixed = static_cast<std::size_t>(at - start);
            const std::size_t padded = (fixed + length + 8) & ~std::size_t{7};
            if (padded > static_cast<std::size_t>(end - start)) return false;
            at = start + padded;
        }
        if (path.empty()) return false;
        if (path.compare(0, place.size(), place) == 0 && path.size() > place.size()) {
            listing->append(path, place.size());
            listing->push_back('\0');
        }
    }
    // The extensions: one whose name begins with a capital may be passed
    // over, any other changes what the entries mean (a split index's
    // "link", a sparse one's "sdir").
    while (at != end) {
        if (end - at < 8) return false;
        const std::uint32_t length = word(at + 4);
        if (at[0] < 'A' || at[0] > 'Z') return false;
        if (length > static_cast<std::size_t>(end - at) - 8) return false;
        at += 8 + length;
    }
    return true;
}

}  // namespace

std::optional<IndexPaths> readIndexFile(const IndexFile& file, std::string_view place)
{
    if (file.hashSize == 0 || file.path.empty()) return std::nullopt;
    const int fd = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    // No index yet: nothing is tracked, as git lists it.
    if (fd < 0) return errno == ENOENT ? std::optional<IndexPaths>(IndexPaths(std::string())) : std::nullopt;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        close(fd);
        return std::nullopt;
    }
    const std::size_t size = static_cast<std::size_t>(st.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return std::nullopt;
    madvise(mapped, size, MADV_SEQUENTIAL);
    std::string listing;
    const bool read = parse(static_cast<const unsigned char*>(mapped), size, file.hashSize, place, &listing);
    munmap(mapped, size);
    if (!read) return std::nullopt;
    return IndexPaths(std::move(listing));
}
