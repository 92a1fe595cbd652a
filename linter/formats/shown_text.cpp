#include "linter/formats/shown_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "linter/formats/plain_bytes.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void addHexEscape(AppendBuffer& to, unsigned char byte)
{
    char* at = to.room(4);
    at[0] = '\\';
    at[1] = 'x';
    at[2] = hexDigits[byte >> 4];
    at[3] = hexDigits[byte & 0xF];
    to.filled(4);
}

void addControlEscape(AppendBuffer& to, unsigned char byte)
{
    switch (byte) {
    case '\t': to.add("\\t"); break;
    case '\r': to.add("\\r"); break;
    case '\n': to.add("\\n"); break;
    default: addHexEscape(to, byte);
    }
}

constexpr bool isControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// fast path: the bytes that go out as they are, the common case, are
// tested in blocks (plain_bytes.h) and copied as they are tested, straight
// into the buffer. Which bytes those are: printable ASCII but for the bytes
// each use escapes, and in a locale other than UTF-8 the bytes from 0xA0 up
// too; the block test is for plain ASCII only and leaves the rest to a table.
using ByteTable = std::array<bool, 256>;

constexpr ByteTable printableTable(bool highBytes, std::string_view except)
{
    ByteTable plain{};
    for (unsigned byte = 0; byte < 256; ++byte)
        plain[byte] = byte < 0x80 ? !isControl(static_cast<unsigned char>(byte)) : highBytes && byte >= 0xA0;
    for (const char c : except) plain[static_cast<unsigned char>(c)] = false;
    return plain;
}

// Copies the run of plain bytes at the start of bytes into the buffer and
// returns its length: each block stored as soon as it is found plain; the
// bytes after the last whole block in the block that ends with them (the
// bytes before them in it are plain already, and stored again the same),
// or, fewer than a block, in the two words that begin and end them; the
// bytes of a block that is not plain one by one by the table.
template <char... except>
std::size_t addPlainRun(AppendBuffer& to, std::string_view bytes, bool highBytes)
{
    using plainBytes::blockSize;
    using plainBytes::wordSize;
    static constexpr char escapedBytes[] = {except..., '\0'};
    static constexpr std::string_view escaped(escapedBytes, sizeof...(except));
    static constexpr ByteTable plainUtf8 = printableTable(false, escaped);
    static constexpr ByteTable plainOther = printableTable(true, escaped);
    const ByteTable& plain = highBytes ? plainOther : plainUtf8;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t size = std::min(bytes.size() - done, AppendBuffer::capacity);
        const char* from = bytes.data() + done;
        char* at = to.room(size);
        std::size_t i = 0;
        for (; size - i >= blockSize; i += blockSize) {
            if (!plainBytes::plainBlockAt<except...>(from + i)) break;
            std::memcpy(at + i, from + i, blockSize);
        }
        if (size - i < blockSize && size >= blockSize) {
            if (plainBytes::plainBlockAt<except...>(from + size - blockSize)) {
                std::memcpy(at + size - blockSize, from + size - blockSize, blockSize);
                i = size;
            }
        } else if (size < blockSize && size >= wordSize) {
            if (plainBytes::plainWordAt<except...>(from) &&
                plainBytes::plainWordAt<except...>(from + size - wordSize)) {
                std::memcpy(at, from, wordSize);
                std::memcpy(at + size - wordSize, from + size - wordSize, wordSize);
                i = size;
            }
        }
        for (; i < size && plain[static_cast<unsigned char>(from[i])]; ++i) at[i] = from[i];
        to.filled(i);
        done += i;
        if (i < size) break;
    }
    return done;
}

// fast path: bytes that are plain throughout and fit the buffer at once,
// most lines, are tested first and added in one piece. False, with nothing
// added, for any others.
template <char... except>
bool addAllPlain(AppendBuffer& to, std::string_view bytes)
{
    using plainBytes::blockSize;
    const std::size_t size = bytes.size();
    if (size < blockSize || size > AppendBuffer::capacity) return false;
    const char* from = bytes.data();
    for (std::size_t i = 0; i + blockSize < size; i += blockSize)
        if (!plainBytes::plainBlockAt<except...>(from + i)) return false;
    if (!plainBytes::plainBlockAt<except...>(from + size - blockSize)) return false;
    to.add(bytes);
    return true;
}

// One piece at the start of bytes that is no plain byte: a control byte,
// a UTF-8 sequence or a byte that is none. Returns its length.
std::size_t addShownPiece(AppendBuffer& to, std::string_view bytes, bool utf8)
{
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte < 0x80) {
        addControlEscape(to, byte);
        return 1;
    }
    if (!utf8) {
        // 0x80 to 0x9F: the C1 controls of the ISO 8859 character sets.
        addHexEscape(to, byte);
        return 1;
    }
    const std::size_t length = utf8SequenceLength(bytes);
    // U+0080 to U+009F are the C1 controls: 0xC2 0x80 to 0xC2 0x9F.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0;
    if (length == 0 || c1) {
        const std::size_t escaped = length == 0 ? 1 : length;
        for (std::size_t k = 0; k < escaped; ++k) addHexEscape(to, static_cast<unsigned char>(bytes[k]));
        return escaped;
    }
    to.add(bytes.substr(0, length));
    return length;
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

void appendShown(AppendBuffer& to, std::string_view bytes, bool utf8)
{
    if (addAllPlain<>(to, bytes)) return;
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += addPlainRun<>(to, bytes.substr(i), !utf8);
        if (i == bytes.size()) return;
        i += addShownPiece(to, bytes.substr(i), utf8);
    }
}

void appendShown(std::string& out, std::string_view bytes, bool utf8)
{
    AppendBuffer to(out);
    appendShown(to, bytes, utf8);
}

namespace {

void addUnicodeEscape(AppendBuffer& to, unsigned char byte)
{
    char* at = to.room(6);
    std::memcpy(at, "\\u00", 4);
    at[4] = hexDigits[byte >> 4];
    at[5] = hexDigits[byte & 0xF];
    to.filled(6);
}

// One piece at the start of bytes that is no plain byte; returns its
// length, and whether it was replaced.
std::size_t addJsonPiece(AppendBuffer& to, std::string_view bytes, bool& replaced)
{
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte >= 0x80) {
        const std::size_t length = utf8SequenceLength(bytes);
        if (length == 0) {
            to.add("\xEF\xBF\xBD");  // U+FFFD REPLACEMENT CHARACTER
            replaced = true;
            return 1;
        }
        if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(bytes[1]) < 0xA0) {
            // U+0080 to U+009F, the C1 controls: a terminal that shows
            // the JSON takes U+009B as the start of an escape sequence.
            addUnicodeEscape(to, static_cast<unsigned char>(bytes[1]));
            return length;
        }
        to.add(bytes.substr(0, length));
        return length;
    }
    switch (byte) {
    case '"': to.add("\\\""); break;
    case '\\': to.add("\\\\"); break;
    case '\n': to.add("\\n"); break;
    case '\r': to.add("\\r"); break;
    case '\t': to.add("\\t"); break;
    case '\b': to.add("\\b"); break;
    case '\f': to.add("\\f"); break;
    default: addUnicodeEscape(to, byte);
    }
    return 1;
}

}  // namespace

bool appendJsonString(AppendBuffer& to, std::string_view bytes)
{
    if (addAllPlain<'"', '\\'>(to, bytes)) return false;
    bool replaced = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += addPlainRun<'"', '\\'>(to, bytes.substr(i), false);
        if (i == bytes.size()) break;
        i += addJsonPiece(to, bytes.substr(i), replaced);
    }
    return replaced;
}

bool appendJsonString(std::string& out, std::string_view bytes)
{
    AppendBuffer to(out);
    return appendJsonString(to, bytes);
}

void appendBase64(AppendBuffer& to, std::string_view bytes)
{
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) to.add(alphabet[(v >> shift) & 0x3F]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 0) return;
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    to.add(alphabet[(v >> 18) & 0x3F]);
    to.add(alphabet[(v >> 12) & 0x3F]);
    to.add(rest == 2 ? alphabet[(v >> 6) & 0x3F] : '=');
    to.add('=');
}

void appendBase64(std::string& out, std::string_view bytes)
{
    AppendBuffer to(out);
    appendBase64(to, bytes);
}

namespace {

// GitHub's workflow commands read %, CR and LF specially in a command's
// message, and in its property values ':' and ',' too: those are written
// as GitHub defines (%25, %0D, %0A, %3A, %2C), so that a name with a CR or
// an LF reaches the annotation whole. The rest is shown as in UTF-8, which
// is what GitHub reads whatever the runner's locale: no other control byte
// reaches the log raw.
const char* githubEscape(char c, bool property)
{
    switch (c) {
    case '%': return "%25";
    case '\r': return "%0D";
    case '\n': return "%0A";
    case ':': return property ? "%3A" : nullptr;
    case ',': return property ? "%2C" : nullptr;
    default: return nullptr;
    }
}

template <char... except>
void appendGithubEscaped(AppendBuffer& to, std::string_view bytes, bool property)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += addPlainRun<except...>(to, bytes.substr(i), false);
        if (i == bytes.size()) return;
        if (const char* escape = githubEscape(bytes[i], property)) {
            to.add(escape);
            ++i;
            continue;
        }
        i += addShownPiece(to, bytes.substr(i), true);
    }
}

}  // namespace

void appendGithubProperty(AppendBuffer& to, std::string_view bytes)
{
    appendGithubEscaped<'%', ':', ','>(to, bytes, true);
}

void appendGithubData(AppendBuffer& to, std::string_view bytes)
{
    appendGithubEscaped<'%'>(to, bytes, false);
}

void appendGithubProperty(std::string& out, std::string_view bytes)
{
    AppendBuffer to(out);
    appendGithubProperty(to, bytes);
}

void appendGithubData(std::string& out, std::string_view bytes)
{
    AppendBuffer to(out);
    appendGithubData(to, bytes);
}

namespace {

void addCharacterReference(AppendBuffer& to, unsigned code)
{
    char* at = to.room(8);
    std::memcpy(at, "&#x", 3);
    std::size_t size = 3;
    if (code >= 0x100) at[size++] = hexDigits[(code >> 8) & 0xF];
    at[size++] = hexDigits[(code >> 4) & 0xF];
    at[size++] = hexDigits[code & 0xF];
    at[size++] = ';';
    to.filled(size);
}

// One piece at the start of bytes that is no plain byte; returns its length.
std::size_t addXmlPiece(AppendBuffer& to, std::string_view bytes)
{
    constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
    const auto byte = static_cast<unsigned char>(bytes[0]);
    switch (byte) {
    case '&': to.add("&amp;"); return 1;
    case '<': to.add("&lt;"); return 1;
    case '>': to.add("&gt;"); return 1;
    case '"': to.add("&quot;"); return 1;
    case '\'': to.add("&apos;"); return 1;
    // As references, so that an attribute's value keeps them.
    case '\t':
    case '\n':
    case '\r': addCharacterReference(to, byte); return 1;
    default: break;
    }
    // XML 1.0 has no place for the other C0 controls, nor for U+FFFE and
    // U+FFFF; DEL and the C1 controls it allows, as references.
    if (byte < 0x20) {
        to.add(replacement);
        return 1;
    }
    if (byte == 0x7F) {
        addCharacterReference(to, byte);
        return 1;
    }
    const std::size_t length = utf8SequenceLength(bytes);
    if (length == 0) {
        to.add(replacement);
        return 1;
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (length == 2 && byte == 0xC2 && second < 0xA0) {
        addCharacterReference(to, second);
        return length;
    }
    if (length == 3 && byte == 0xEF && second == 0xBF && static_cast<unsigned char>(bytes[2]) >= 0xBE) {
        to.add(replacement);
        return length;
    }
    to.add(bytes.substr(0, length));
    return length;
}

}  // namespace

void appendXmlAttribute(AppendBuffer& to, std::string_view name, std::string_view value)
{
    to.add(' ');
    to.add(name);
    to.add("=\"");
    appendXmlText(to, value);
    to.add('"');
}

void appendXmlText(AppendBuffer& to, std::string_view bytes)
{
    if (addAllPlain<'&', '<', '>', '"', '\''>(to, bytes)) return;
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += addPlainRun<'&', '<', '>', '"', '\''>(to, bytes.substr(i), false);
        if (i == bytes.size()) return;
        i += addXmlPiece(to, bytes.substr(i));
    }
}
