// Names and line texts as shown: what may reach a terminal, a log or a
// JSON reader, byte for byte.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "linter/formats/plain_bytes.h"
#include "linter/formats/shown_text.h"

namespace {

struct ShownCase {
    const char* what;
    std::string bytes;
    bool utf8;
    std::string shown;
};

const ShownCase shownCases[] = {
    {"plain ASCII", "a b\\c", true, "a b\\c"},
    {"TAB, CR, LF", "a\tb\rc\nd", true, "a\\tb\\rc\\nd"},
    {"ESC and BEL", "\x1b[31mred\a", true, "\\x1b[31mred\\x07"},
    {"NUL and DEL", std::string("a\0b\x7f", 4), true, "a\\x00b\\x7f"},
    {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"C1 control U+009B (8-bit CSI)", "a\xC2\x9B" "b", true, "a\\xc2\\x9bb"},
    {"U+00A0 is no control", "\xC2\xA0", true, "\xC2\xA0"},
    {"a lone continuation byte", "a\x80z", true, "a\\x80z"},
    {"a cut sequence at the end", "a\xE2\x82", true, "a\\xe2\\x82"},
    {"an overlong slash", "\xC0\xAF", true, "\\xc0\\xaf"},
    {"an overlong three-byte form", "\xE0\x80\xAF", true, "\\xe0\\x80\\xaf"},
    {"a surrogate", "\xED\xA0\x80", true, "\\xed\\xa0\\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", true, "\\xf4\\x90\\x80\\x80"},
    {"U+10FFFF itself", "\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},
    {"0xFF", "\xFF", true, "\\xff"},
    {"Latin-1 letters in a Latin-1 locale", "caf\xE9", false, "caf\xE9"},
    {"C1 bytes in a Latin-1 locale", "a\x9B" "b\x85", false, "a\\x9bb\\x85"},
};

TEST(ShownText, EscapesEveryControlByteAndNothingElse)
{
    for (const ShownCase& c : shownCases) {
        std::string out;
        appendShown(out, c.bytes, c.utf8);
        EXPECT_EQ(out, c.shown) << c.what;
    }
}

struct JsonCase {
    const char* what;
    std::string bytes;
    std::string json;
    bool replaced;
};

const JsonCase jsonCases[] = {
    {"quotes and backslashes", "say \"a\\b\"", "say \\\"a\\\\b\\\"", false},
    {"the short escapes", "\b\f\n\r\t", "\\b\\f\\n\\r\\t", false},
    {"other controls", std::string("\0\x1b\x7f", 3), "\\u0000\\u001b\\u007f", false},
    {"UTF-8 kept", "\xC3\xA9\xE2\x86\x92", "\xC3\xA9\xE2\x86\x92", false},
    {"C1 controls escaped, U+00A0 after them kept", "\xC2\x80\xC2\x9B\xC2\x9F\xC2\xA0",
     "\\u0080\\u009b\\u009f\xC2\xA0", false},
    {"each bad byte one U+FFFD", "a\xFF\xFE" "b\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD", true},
};

TEST(ShownText, JsonStringsAreValidForAnyBytes)
{
    for (const JsonCase& c : jsonCases) {
        std::string out;
        EXPECT_EQ(appendJsonString(out, c.bytes), c.replaced) << c.what;
        EXPECT_EQ(out, c.json) << c.what;
    }
}

TEST(ShownText, Base64OfEveryTailLength)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFF\x00\x80", 3), "/wCA"},
    };
    for (const auto& [bytes, encoded] : cases) {
        std::string out;
        appendBase64(out, bytes);
        EXPECT_EQ(out, encoded) << bytes;
    }
}

TEST(ShownText, GithubEscapesPropertiesAndData)
{
    std::string property;
    appendGithubProperty(property, "dir,a:b%c\nd\r.txt");
    // CR and LF as GitHub defines them: no command can start on a new line.
    EXPECT_EQ(property, "dir%2Ca%3Ab%25c%0Ad%0D.txt");
    std::string data;
    appendGithubData(data, "50% done: a, b\r\n");
    EXPECT_EQ(data, "50%25 done: a, b%0D%0A");
    // Other control bytes and bytes that are no UTF-8 are shown escaped,
    // whatever the locale: GitHub reads UTF-8.
    std::string other;
    appendGithubProperty(other, "\x1b[1m\xe9\xc3\xa9\t");
    EXPECT_EQ(other, "\\x1b[1m\\xe9\xc3\xa9\\t");
}

// Plain bytes are found eight at a time: a byte to escape must be caught
// at every place in a word and in the bytes after the last whole word, and
// the runs between must come out whole however long they are.
enum class Escaping { shownUtf8, shownLatin1, json, githubProperty, githubData };

struct ScanCase {
    const char* what;
    Escaping escaping;
    std::string byte;
    std::string escaped;
};

const ScanCase scanCases[] = {
    {"a C0 control", Escaping::shownUtf8, "\x01", "\\x01"},
    {"DEL", Escaping::shownUtf8, "\x7f", "\\x7f"},
    {"TAB", Escaping::shownUtf8, "\t", "\\t"},
    {"a UTF-8 letter, kept", Escaping::shownUtf8, "\xC3\xA9", "\xC3\xA9"},
    {"a lone continuation byte", Escaping::shownUtf8, "\x80", "\\x80"},
    {"a C1 control in UTF-8", Escaping::shownUtf8, "\xC2\x9B", "\\xc2\\x9b"},
    {"a Latin-1 letter, kept", Escaping::shownLatin1, "\xE9", "\xE9"},
    {"a C1 control in Latin-1", Escaping::shownLatin1, "\x9B", "\\x9b"},
    {"ESC in Latin-1", Escaping::shownLatin1, "\x1b", "\\x1b"},
    {"a quote in JSON", Escaping::json, "\"", "\\\""},
    {"a backslash in JSON", Escaping::json, "\\", "\\\\"},
    {"DEL in JSON", Escaping::json, "\x7f", "\\u007f"},
    {"a bad byte in JSON", Escaping::json, "\xFF", "\xEF\xBF\xBD"},
    {"a colon in a property", Escaping::githubProperty, ":", "%3A"},
    {"a comma in a property", Escaping::githubProperty, ",", "%2C"},
    {"a percent sign in a property", Escaping::githubProperty, "%", "%25"},
    {"an LF in a property", Escaping::githubProperty, "\n", "%0A"},
    {"ESC in a property", Escaping::githubProperty, "\x1b", "\\x1b"},
    {"a colon in data, kept", Escaping::githubData, ":", ":"},
    {"a percent sign in data", Escaping::githubData, "%", "%25"},
};

std::string escapedBy(Escaping escaping, const std::string& bytes)
{
    std::string out;
    switch (escaping) {
    case Escaping::shownUtf8: appendShown(out, bytes, true); break;
    case Escaping::shownLatin1: appendShown(out, bytes, false); break;
    case Escaping::json: appendJsonString(out, bytes); break;
    case Escaping::githubProperty: appendGithubProperty(out, bytes); break;
    case Escaping::githubData: appendGithubData(out, bytes); break;
    }
    return out;
}

TEST(ShownText, AByteToEscapeIsFoundAtEveryOffsetOfARun)
{
    const std::string plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    for (const ScanCase& c : scanCases) {
        for (std::size_t before = 0; before <= 33; ++before) {
            for (const std::size_t after : {0, 1, 7, 8, 9, 15, 16, 17}) {
                const std::string bytes = plain.substr(0, before) + c.byte + plain.substr(0, after);
                const std::string expected = plain.substr(0, before) + c.escaped + plain.substr(0, after);
                EXPECT_EQ(escapedBy(c.escaping, bytes), expected) << c.what << ", " << before << " before, " << after
                                                                  << " after";
            }
        }
    }
}

TEST(ShownText, LongRunsAndManyEscapesComeOutWhole)
{
    // Past the size of the buffer in which a report is gathered (512 bytes),
    // in one run and in many short pieces.
    const std::string run(5000, 'x');
    for (const ScanCase& c : scanCases) {
        EXPECT_EQ(escapedBy(c.escaping, run + c.byte + run), run + c.escaped + run) << c.what;
        std::string bytes;
        std::string expected;
        for (int i = 0; i < 700; ++i) {
            bytes += c.byte + "ab";
            expected += c.escaped + "ab";
        }
        EXPECT_EQ(escapedBy(c.escaping, bytes), expected) << c.what;
    }
}

// A JSON string's inside written the slow way, for comparison: each
// character decoded to its code point and judged by its value (overlong
// forms, surrogates and code points past U+10FFFF are no characters), each
// byte that begins none replaced by U+FFFD, one by one.
std::string referenceJson(const std::string& bytes, bool& replaced)
{
    std::string out;
    replaced = false;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const std::size_t length = lead < 0x80          ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        constexpr unsigned leadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
        std::uint32_t point = lead & leadBits[length];
        bool whole = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            whole = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        constexpr std::uint32_t leastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!whole || point < leastOfLength[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            out += "\xEF\xBF\xBD";
            replaced = true;
            ++i;
            continue;
        }
        const char* shortEscape = point == '"' ? "\\\"" : point == '\\' ? "\\\\" : point == '\b' ? "\\b"
                                  : point == '\f' ? "\\f" : point == '\n' ? "\\n" : point == '\r' ? "\\r"
                                  : point == '\t' ? "\\t" : nullptr;
        if (shortEscape != nullptr) out += shortEscape;
        else if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) {
            char escape[7];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(point));
            out += escape;
        } else out.append(bytes, i, length);
        i += length;
    }
    return out;
}

// Whether out is what a JSON string may hold between its quotes, in UTF-8:
// no raw control byte, quote or lone backslash, and only whole characters.
bool validJsonInside(const std::string& out)
{
    for (std::size_t i = 0; i < out.size();) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte < 0x20 || byte == '"') return false;
        if (byte == '\\') {
            if (i + 1 == out.size()) return false;
            const char next = out[i + 1];
            if (next == 'u') {
                if (out.size() - i < 6) return false;
                for (std::size_t k = 2; k < 6; ++k)
                    if (!std::isxdigit(static_cast<unsigned char>(out[i + k]))) return false;
                i += 6;
                continue;
            }
            if (std::string_view("\"\\/bfnrt").find(next) == std::string_view::npos) return false;
            i += 2;
            continue;
        }
        const std::size_t length = utf8SequenceLength(std::string_view(out).substr(i));
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Bytes mostly plain, as a line's text is, with the bytes that are hard to
// escape among them: every control, quote, backslash, DEL, any high byte,
// and whole UTF-8 characters of every length, C1 controls among them.
std::string randomText(std::mt19937& random, std::size_t size)
{
    static const std::string pieces[] = {
        "\"", "\\", "\x7f", std::string(1, '\0'), "\xC3\xA9", "\xC2\x9B", "\xC2\xA0", "\xE2\x82\xAC", "\xED\x9F\xBF",
        "\xEF\xBF\xBD", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
    };
    std::string text;
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> printable(0x20, 0x7E);
    std::uniform_int_distribution<int> control(0, 0x1F);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    while (text.size() < size) {
        const int k = kind(random);
        if (k < 85) text += static_cast<char>(printable(random));
        else if (k < 90) text += static_cast<char>(control(random));
        else if (k < 95) text += static_cast<char>(anyByte(random));
        else text += pieces[piece(random)];
    }
    return text;
}

// Show that any bytes come out as the reference writes them, and as valid
// JSON: short texts and long ones (past the 512 bytes in which a report is
// gathered), nearly plain and full of bytes to escape.
TEST(ShownText, JsonStringsOfRandomBytesAreAsTheReferenceWritesThem)
{
    std::mt19937 random(20261224);
    std::uniform_int_distribution<std::size_t> shortSize(0, 80);
    std::uniform_int_distribution<std::size_t> longSize(400, 1500);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t size = round % 10 == 0 ? longSize(random) : shortSize(random);
        const std::string bytes = randomText(random, size);
        bool replacedByReference = false;
        const std::string expected = referenceJson(bytes, replacedByReference);
        std::string out;
        const bool replaced = appendJsonString(out, bytes);
        ASSERT_EQ(out, expected) << "round " << round;
        ASSERT_EQ(replaced, replacedByReference) << "round " << round;
        ASSERT_TRUE(validJsonInside(out)) << "round " << round;
    }
}

// Show that the block test (SSE2 where built with it) and the word test
// agree with the byte-by-byte definition: every byte value at every place
// of a block of otherwise plain bytes, for each set of excepted bytes.
TEST(ShownText, PlainBlocksAndWordsAreTheirBytesJudgedOneByOne)
{
    const auto plainByte = [](unsigned char byte, std::string_view except) {
        return byte >= 0x20 && byte < 0x7F && except.find(static_cast<char>(byte)) == std::string_view::npos;
    };
    for (std::size_t at = 0; at < plainBytes::blockSize; ++at) {
        for (unsigned value = 0; value < 256; ++value) {
            std::string block(plainBytes::blockSize, 'k');
            block[at] = static_cast<char>(value);
            const auto byte = static_cast<unsigned char>(value);
            SCOPED_TRACE(std::to_string(value) + " at " + std::to_string(at));
            const char* bytes = block.data();
            EXPECT_EQ(plainBytes::plainBlockAt<>(bytes), plainByte(byte, ""));
            EXPECT_EQ((plainBytes::plainBlockAt<'"', '\\'>(bytes)), plainByte(byte, "\"\\"));
            EXPECT_EQ((plainBytes::plainBlockAt<'%', ':', ','>(bytes)), plainByte(byte, "%:,"));
            if (at >= plainBytes::wordSize) continue;
            EXPECT_EQ(plainBytes::plainWordAt<>(bytes), plainByte(byte, ""));
            EXPECT_EQ((plainBytes::plainWordAt<'"', '\\'>(bytes)), plainByte(byte, "\"\\"));
            EXPECT_EQ((plainBytes::plainWordAt<'%', ':', ','>(bytes)), plainByte(byte, "%:,"));
        }
    }
    // Two bytes that are not plain, where a borrow or a carry from one
    // could hide the other.
    for (const char* pair : {"\xFF\x7F", "\x7F\xFF", "\x00\x20", "\x80\x1F", "\x21\x22", "\x5B\x5C"}) {
        for (std::size_t at = 0; at + 1 < plainBytes::wordSize; ++at) {
            std::string block(plainBytes::blockSize, 'k');
            block[at] = pair[0];
            block[at + 1] = pair[1];
            const bool plain = plainByte(static_cast<unsigned char>(pair[0]), "\"\\") &&
                               plainByte(static_cast<unsigned char>(pair[1]), "\"\\");
            EXPECT_EQ((plainBytes::plainWordAt<'"', '\\'>(block.data())), plain) << at;
            EXPECT_EQ((plainBytes::plainBlockAt<'"', '\\'>(block.data())), plain) << at;
        }
    }
}

// Show that a number comes out as printf writes it, at each length's
// first and last value and at each power of two, where the length is
// estimated from the bit width; and whole where the buffer is nearly full.
TEST(ShownText, NumbersAreWrittenAsPrintfWritesThem)
{
    std::vector<std::uint64_t> values = {0, UINT64_MAX};
    for (std::uint64_t power = 1;; power *= 10) {
        values.insert(values.end(), {power - 1, power, power + 1});
        if (power > UINT64_MAX / 10) break;
    }
    for (int bit = 0; bit < 64; ++bit) {
        const std::uint64_t power = std::uint64_t{1} << bit;
        values.insert(values.end(), {power - 1, power, power + 1});
    }
    for (const std::size_t before : {std::size_t{0}, AppendBuffer::capacity - 5}) {
        for (const std::uint64_t value : values) {
            std::string out;
            {
                AppendBuffer to(out);
                to.add(std::string(before, '.'));
                to.addNumber(value);
                to.add('|');
            }
            char expected[24];
            std::snprintf(expected, sizeof expected, "%llu|", static_cast<unsigned long long>(value));
            EXPECT_EQ(out, std::string(before, '.') + expected) << value;
        }
    }
}

}  // namespace

namespace {

std::string asXml(const std::string& bytes)
{
    std::string out;
    {
        AppendBuffer to(out);
        appendXmlText(to, bytes);
    }
    return out;
}

// XML 1.0 takes in a document only TAB, LF, CR and the characters from
// U+0020 on but for the surrogates, U+FFFE and U+FFFF: the rest cannot be
// written even as references, and an attribute's value keeps TAB, LF and
// CR only as references.
TEST(XmlText, MarkupEscapedAndWhatXmlCannotCarryReplaced)
{
    const struct {
        const char* what;
        std::string bytes;
        std::string xml;
    } cases[] = {
        {"plain text", "a.txt", "a.txt"},
        {"the markup characters", "a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e&apos;f"},
        {"TAB, LF and CR as references", "a\tb\nc\rd", "a&#x09;b&#x0a;c&#x0d;d"},
        {"other C0 controls replaced", std::string("a\0b\x01\x1b", 5), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"DEL and a C1 control as references", "\x7F\xC2\x9B", "&#x7f;&#x9b;"},
        {"UTF-8 kept", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
        {"U+FFFE and U+FFFF replaced, U+FFFD kept", "\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"each byte that is no part of UTF-8 replaced", "a\xFF\xC0\xAF\xED\xA0",
         "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a long plain run with one ampersand at its end", std::string(600, 'x') + "&", std::string(600, 'x') + "&amp;"},
    };
    for (const auto& c : cases) EXPECT_EQ(asXml(c.bytes), c.xml) << c.what;
}

}  // namespace
