// randveeg-check's line model and shown texts on any input: the first two
// bytes choose the line-end rule and the feed size; the findings must be
// the reference's, and every shown name or text free of control bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "linter/formats/shown_text.h"
#include "tests/linter_lines.h"

namespace {

void requireNoControlBytes(const std::string& shown)
{
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) std::abort();
    }
}

void requireWellFormedUtf8(const std::string& text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(std::string_view(text).substr(at));
        if (length == 0) std::abort();
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const std::optional<LineEnd> rules[] = {LineEnd::crlf, LineEnd::lf, std::nullopt};
    const std::optional<LineEnd> rule = rules[data[0] % 3];
    const std::size_t feedSize = 1 + data[1] % 64;
    const std::string file(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::vector<std::string> expected = linter_lines::referenceListed(file, rule);
    if (linter_lines::listed(file, feedSize, ListSettings{linter_lines::expectedIn(file, rule), {}, 1}) != expected) std::abort();
    // Told the whole file's tally, the lister passes quiet lines over by the kernels.
    if (linter_lines::listedWithTally(file, feedSize, rule) != expected) std::abort();

    for (const bool utf8 : {true, false}) {
        std::string shown;
        appendShown(shown, file, utf8);
        requireNoControlBytes(shown);
    }
    std::string json;
    appendJsonString(json, file);
    requireNoControlBytes(json);
    requireWellFormedUtf8(json);
    return 0;
}
