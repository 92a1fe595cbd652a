// Names and line texts as shown: what may reach a terminal, a log or a
// JSON reader, byte for byte.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
