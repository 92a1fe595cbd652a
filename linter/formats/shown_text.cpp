#include "linter/formats/shown_text.h"

#include <array>

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHexEscape(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0xF];
}

void appendControlEscape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    default: appendHexEscape(out, byte);
    }
}

bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t utf8SequenceLength(std::string_view bytes)
{
    if (bytes.empty()) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (b[0] < 0x80) return 1;
    // The second byte's range depends on the first: it is what rules out
    // overlong forms, surrogates and code points past U+10FFFF.
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;
    if (b[0] >= 0xC2 && b[0] <= 0xDF) length = 2;
    else if (b[0] >= 0xE0 && b[0] <= 0xEF) {
        length = 3;
        if (b[0] == 0xE0) low = 0xA0;
        if (b[0] == 0xED) high = 0x9F;
    } else if (b[0] >= 0xF0 && b[0] <= 0xF4) {
        length = 4;
        if (b[0] == 0xF0) low = 0x90;
        if (b[0] == 0xF4) high = 0x8F;
    } else return 0;
    if (n < length || b[1] < low || b[1] > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!isContinuation(b[i])) return 0;
    return length;
}

void appendShown(std::string& out, std::string_view bytes, bool utf8)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (isControl(byte)) {
            appendControlEscape(out, byte);
            ++i;
            continue;
        }
        if (byte < 0x80) {
            // Runs of plain ASCII, the common case, go in one piece.
            std::size_t end = i + 1;
            while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80 &&
                   !isControl(static_cast<unsigned char>(bytes[end])))
                ++end;
            out.append(bytes.data() + i, end - i);
            i = end;
            continue;
        }
        if (!utf8) {
            if (byte < 0xA0) appendHexEscape(out, byte);
            else out += static_cast<char>(byte);
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(bytes.substr(i));
        // U+0080 to U+009F are the C1 controls: 0xC2 0x80 to 0xC2 0x9F.
        const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0;
        if (length == 0 || c1) {
            const std::size_t escaped = length == 0 ? 1 : length;
            for (std::size_t k = 0; k < escaped; ++k) appendHexEscape(out, static_cast<unsigned char>(bytes[i + k]));
            i += escaped;
            continue;
        }
        out.append(bytes.data() + i, length);
        i += length;
    }
}

bool appendJsonString(std::string& out, std::string_view bytes)
{
    bool replaced = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x80) {
            const std::size_t length = utf8SequenceLength(bytes.substr(i));
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
                replaced = true;
                ++i;
            } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[i + 1]) < 0xA0) {
                // U+0080 to U+009F, the C1 controls: a terminal that shows
                // the JSON takes U+009B as the start of an escape sequence.
                out += "\\u00";
                out += hexDigits[static_cast<unsigned char>(bytes[i + 1]) >> 4];
                out += hexDigits[static_cast<unsigned char>(bytes[i + 1]) & 0xF];
                i += length;
            } else {
                out.append(bytes.data() + i, length);
                i += length;
            }
            continue;
        }
        switch (byte) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (isControl(byte)) {
                out += "\\u00";
                out += hexDigits[byte >> 4];
                out += hexDigits[byte & 0xF];
            } else {
                out += static_cast<char>(byte);
            }
        }
        ++i;
    }
    return replaced;
}

void appendBase64(std::string& out, std::string_view bytes)
{
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) out += alphabet[(v >> shift) & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return;
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[(v >> 18) & 0x3F];
    out += alphabet[(v >> 12) & 0x3F];
    out += rest == 2 ? alphabet[(v >> 6) & 0x3F] : '=';
    out += '=';
}

namespace {

// GitHub's workflow commands read %, CR and LF specially in a command's
// message, and in its property values ':' and ',' too: those are written
// as GitHub defines (%25, %0D, %0A, %3A, %2C), so that a name with a CR or
// an LF reaches the annotation whole. The rest is shown as in UTF-8, which
// is what GitHub reads whatever the runner's locale: no other control byte
// reaches the log raw.
void appendGithubEscaped(std::string& out, std::string_view bytes, bool property)
{
    std::size_t from = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        const char c = i < bytes.size() ? bytes[i] : '\0';
        const char* escape = nullptr;
        switch (c) {
        case '%': escape = "%25"; break;
        case '\r': escape = "%0D"; break;
        case '\n': escape = "%0A"; break;
        case ':': escape = property ? "%3A" : nullptr; break;
        case ',': escape = property ? "%2C" : nullptr; break;
        default: break;
        }
        if (escape == nullptr && i < bytes.size()) continue;
        appendShown(out, bytes.substr(from, i - from), true);
        if (escape != nullptr) out += escape;
        from = i + 1;
    }
}

}  // namespace

void appendGithubProperty(std::string& out, std::string_view bytes)
{
    appendGithubEscaped(out, bytes, true);
}

void appendGithubData(std::string& out, std::string_view bytes)
{
    appendGithubEscaped(out, bytes, false);
}
