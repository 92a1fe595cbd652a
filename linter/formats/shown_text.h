// Names and line texts as they may be shown: no byte of them reaches a
// terminal, a log or a JSON reader that could steer it or break it.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "linter/formats/append_buffer.h"

// Whether a file's name is the one a report made its parts for last: the
// bytes compared as a length and one memcmp, with no call around them (a
// dirty file asks for every finding).
inline bool sameName(std::string_view file, const std::string& madeFor)
{
    return file.size() == madeFor.size() && std::memcmp(file.data(), madeFor.data(), file.size()) == 0;
}

// A file's records come one after another on one thread: what they share
// is made once for all of them, by `make`, into `made`, kept beside the
// file's `name`.
template <typename Make>
std::string_view madeOncePerFile(std::string_view file, std::string& name, std::string& made, Make make)
{
    if (!sameName(file, name) || made.empty()) {
        name.assign(file);
        made.clear();
        AppendBuffer to(made);
        make(to);
    }
    return made;
}

// Length of the well-formed UTF-8 sequence at the start of bytes (shortest
// form, no surrogate, at most U+10FFFF), or 0 when there is none.
std::size_t utf8SequenceLength(std::string_view bytes);

// Appends bytes with every control byte escaped: TAB, CR and LF as \t, \r
// and \n, the rest of C0, DEL and C1 as \xHH. In a UTF-8 locale (utf8) a
// byte that is not part of a well-formed sequence is escaped too; in other
// locales the bytes from 0xA0 up are the locale's own characters.
void appendShown(std::string& out, std::string_view bytes, bool utf8);
void appendShown(AppendBuffer& to, std::string_view bytes, bool utf8);

// Appends bytes as the inside of a JSON string: the C0 and C1 controls and
// DEL escaped as \u00XX. A byte that is not part of well-formed UTF-8
// becomes U+FFFD; returns whether any did.
bool appendJsonString(std::string& out, std::string_view bytes);
bool appendJsonString(AppendBuffer& to, std::string_view bytes);
void appendBase64(std::string& out, std::string_view bytes);
void appendBase64(AppendBuffer& to, std::string_view bytes);

// GitHub's workflow commands: a property value (file=...) and the message,
// escaped as GitHub defines and always in UTF-8.
void appendGithubProperty(std::string& out, std::string_view bytes);
void appendGithubData(std::string& out, std::string_view bytes);
void appendGithubProperty(AppendBuffer& to, std::string_view bytes);
void appendGithubData(AppendBuffer& to, std::string_view bytes);

// Appends bytes as XML 1.0 text or an attribute's value, in UTF-8: the
// five markup characters as entities, TAB, LF, CR, DEL and the C1 controls
// as character references; a byte that is no part of well-formed UTF-8,
// the other C0 controls, U+FFFE and U+FFFF, which XML cannot carry, as
// U+FFFD.
void appendXmlText(AppendBuffer& to, std::string_view bytes);
// ` name="value"`, the value as appendXmlText writes it.
void appendXmlAttribute(AppendBuffer& to, std::string_view name, std::string_view value);
