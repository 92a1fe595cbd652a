/*
 * Resolves names against the top of the tree by splitting paths into segments, and percent-encodes
 * paths for URIs. The segments are views into the caller's strings, so the text is copied only
 * when they are joined into a result. A relative name that stays below the top is answered from
 * its own segments; others are resolved in full and compared with the top's.
 */
#include "linter/formats/document_paths.h"

#include <cerrno>

#include <vector>

#include "linter/system_calls.h"

namespace {

// The segments of a path after another's: "." and empty ones dropped, ".."
// taking the one before it away. A ".." that climbs above them all is
// dropped too when they are the root's (`fromRoot`); else false.
bool addSegments(std::vector<std::string_view>& segments, std::string_view path, bool fromRoot)
{
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        if (segment != "..") {
            segments.push_back(segment);
            continue;
        }
        if (segments.empty()) {
            if (fromRoot) continue;
            return false;
        }
        segments.pop_back();
    }
    return true;
}

// Joins the segments from index `from` on: a, b, c from 1 give "b/c", or "/b/c" when absolute.
std::string joined(const std::vector<std::string_view>& segments, std::size_t from, bool absolute)
{
    if (absolute && from == segments.size()) return std::string(1, '/');
    std::string path;
    for (std::size_t at = from; at < segments.size(); ++at) {
        if (absolute || at != from) path += '/';
        path.append(segments[at]);
    }
    return path;
}

}  // namespace

PlacedName placedName(std::string_view name, std::string_view top)
{
    std::vector<std::string_view> topSegments;
    addSegments(topSegments, top, true);
    const bool absolute = !name.empty() && name.front() == '/';
    if (!absolute) {
        std::vector<std::string_view> segments;
        if (addSegments(segments, name, false)) return PlacedName{joined(segments, 0, false), true};
    }
    // Absolute, or climbing out of the top: the whole path, which may lead
    // back below the top all the same.
    std::vector<std::string_view> segments;
    // With top /a/b, the name ../b/c fails above at its first segment; here it starts from a, b,
    // drops b and adds b, c, which gives "c" below the top.
    if (!absolute) segments = topSegments;
    addSegments(segments, name, true);
    // Whole segments are compared, so /a/bc is not below /a/b; nor is the top itself, which keeps
    // its absolute path here.
    bool below = segments.size() > topSegments.size();
    for (std::size_t at = 0; below && at < topSegments.size(); ++at) below = segments[at] == topSegments[at];
    if (below) return PlacedName{joined(segments, topSegments.size(), false), true};
    return PlacedName{joined(segments, 0, true), false};
}

std::string currentDirectory()
{
    std::string path(4096, '\0');
    for (;;) {
        if (getcwd(path.data(), path.size()) != nullptr) {
            path.resize(path.find('\0'));
            return path;
        }
        // Only a buffer too small is worth another try; sizes double from 4096 to 2 MiB at most.
        if (errno != ERANGE || path.size() > (1u << 20)) return "/";
        path.resize(path.size() * 2);
    }
}

void appendUriPath(AppendBuffer& to, std::string_view path)
{
    constexpr char hexDigits[] = "0123456789ABCDEF";
    for (const char c : path) {
        // Unsigned, as a negative char would index before the digits: 0xC3 becomes %C3.
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~' || byte == '/';
        if (unreserved) {
            to.add(c);
            continue;
        }
        char* at = to.room(3);
        at[0] = '%';
        at[1] = hexDigits[byte >> 4];
        at[2] = hexDigits[byte & 0xF];
        to.filled(3);
    }
}

std::string directoryUri(std::string_view directory)
{
    std::string uri = "file://";
    {
        // The scope ends before uri is read again: the buffer's destructor appends what it still
        // holds.
        AppendBuffer to(uri);
        appendUriPath(to, directory);
    }
    if (uri.back() != '/') uri += '/';
    return uri;
}
