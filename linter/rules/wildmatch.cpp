#include "linter/rules/wildmatch.h"

#include <cstring>

namespace {

constexpr std::size_t none = std::string_view::npos;

// git's named classes, on the ASCII bytes alone as git has them: its
// "space" is TAB, LF, CR and SPACE, without VT and FF.
bool inNamedClass(std::string_view name, int c)
{
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    const bool digit = c >= '0' && c <= '9';
    const bool graph = c > ' ' && c < 0x7f;
    if (name == "alnum") return upper || lower || digit;
    if (name == "alpha") return upper || lower;
    if (name == "blank") return c == ' ' || c == '\t';
    if (name == "cntrl") return c < ' ' || c == 0x7f;
    if (name == "digit") return digit;
    if (name == "graph") return graph;
    if (name == "lower") return lower;
    if (name == "print") return graph || c == ' ';
    if (name == "punct") return graph && !upper && !lower && !digit;
    if (name == "space") return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (name == "upper") return upper;
    if (name == "xdigit") return digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

bool knownClass(std::string_view name)
{
    for (const char* known : {"alnum", "alpha", "blank", "cntrl", "digit", "graph", "lower", "print", "punct", "space",
                              "upper", "xdigit"})
        if (name == known) return true;
    return false;
}

// The class that opens at pattern[at] ("["), into `bytes`; the place past
// its "]", or `none` when it never closes or names an unknown class.
std::size_t readClass(std::string_view pattern, std::size_t at, std::bitset<256>& bytes)
{
    ++at;
    const bool negated = at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^');
    if (negated) ++at;
    int previous = -1;  // the last single byte, which a "-" makes a range's start
    for (bool first = true;; first = false) {
        if (at >= pattern.size()) return none;
        unsigned char c = static_cast<unsigned char>(pattern[at]);
        // "]" right after the opening (and its "!") is a member.
        if (c == ']' && !first) break;
        if (c == '\\') {
            if (++at >= pattern.size()) return none;
            c = static_cast<unsigned char>(pattern[at]);
        } else if (c == '-' && previous >= 0 && at + 1 < pattern.size() && pattern[at + 1] != ']') {
            unsigned char last = static_cast<unsigned char>(pattern[++at]);
            if (last == '\\') {
                if (++at >= pattern.size()) return none;
                last = static_cast<unsigned char>(pattern[at]);
            }
            for (int b = previous; b <= last; ++b) bytes.set(static_cast<std::size_t>(b));
            previous = -1;
            ++at;
            continue;
        } else if (c == '[' && at + 1 < pattern.size() && pattern[at + 1] == ':') {
            const std::size_t close = pattern.find(']', at + 2);
            if (close == none) return none;
            // Without the ":]" it is no named class, and the "[" is a member.
            if (close > at + 2 && pattern[close - 1] == ':') {
                const std::string_view name = pattern.substr(at + 2, close - 1 - (at + 2));
                if (!knownClass(name)) return none;
                for (int b = 0; b < 128; ++b)
                    if (inNamedClass(name, b)) bytes.set(static_cast<std::size_t>(b));
                previous = -1;
                at = close + 1;
                continue;
            }
        }
        bytes.set(c);
        previous = c;
        ++at;
    }
    if (negated) bytes.flip();
    bytes.reset('/');
    return at + 1;
}

}  // namespace

Wildmatch::Wildmatch(std::string_view pattern)
{
    Part part{false, 0, 0};
    std::size_t stars = 0;  // the part's "*" bytes
    bool starsAlone = true;  // and nothing else in it
    // A part ends at a "/" (`plainSlash`: not "\/") or at the end.
    auto endPart = [&](bool plainSlash) {
        if (starsAlone && stars >= 2) {
            tokens_.resize(part.first);
            // "**/" may stand for no directory at all; "/**" at the end and
            // "**\/" take one part of the path at least.
            if (!plainSlash) {
                tokens_.push_back(Token{Token::star, 0, 0});
                parts_.push_back(Part{false, part.first, 1});
            }
            parts_.push_back(Part{true, 0, 0});
        } else {
            part.count = static_cast<std::uint32_t>(tokens_.size()) - part.first;
            parts_.push_back(part);
        }
        part = Part{false, static_cast<std::uint32_t>(tokens_.size()), 0};
        stars = 0;
        starsAlone = true;
    };
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(pattern[at]);
        if (c == '/' || (c == '\\' && at + 1 < pattern.size() && pattern[at + 1] == '/')) {
            endPart(c == '/');
            if (c == '\\') ++at;
            continue;
        }
        if (c == '*') {
            ++stars;
            if (tokens_.size() == part.first || tokens_.back().kind != Token::star)
                tokens_.push_back(Token{Token::star, 0, 0});
            continue;
        }
        starsAlone = false;
        if (c == '\\') {
            if (++at == pattern.size()) {
                never_ = true;
                return;
            }
            tokens_.push_back(Token{Token::byte, static_cast<unsigned char>(pattern[at]), 0});
        } else if (c == '?') {
            tokens_.push_back(Token{Token::anyByte, 0, 0});
        } else if (c == '[') {
            std::bitset<256> bytes;
            const std::size_t past = readClass(pattern, at, bytes);
            if (past == none) {
                never_ = true;
                return;
            }
            tokens_.push_back(Token{Token::byteClass, 0, static_cast<std::uint32_t>(classes_.size())});
            classes_.push_back(bytes);
            at = past - 1;
        } else {
            tokens_.push_back(Token{Token::byte, c, 0});
        }
    }
    endPart(false);
    const Part& last = parts_.back();
    if (last.anyParts) return;
    std::uint32_t from = last.first + last.count;
    while (from > last.first && tokens_[from - 1].kind == Token::byte) --from;
    for (; from < last.first + last.count; ++from) ending_.push_back(tokens_[from].value);
}

bool Wildmatch::partMatches(const Part& part, std::string_view text) const
{
    // Greedy, with one point to go back to: the last "*" seen. The part of
    // the path holds no "/", so that "*" never has to stop at one.
    const Token* token = tokens_.data() + part.first;
    const Token* const end = token + part.count;
    const Token* starToken = nullptr;
    std::size_t starAt = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        if (token != end && token->kind == Token::star) {
            starToken = ++token;
            starAt = at;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (token != end && (token->kind == Token::anyByte || (token->kind == Token::byte && token->value == c) ||
                             (token->kind == Token::byteClass && classes_[token->member].test(c)))) {
            ++token;
            ++at;
            continue;
        }
        if (starToken == nullptr) return false;
        token = starToken;
        at = ++starAt;
    }
    while (token != end && token->kind == Token::star) ++token;
    return token == end;
}

bool Wildmatch::matches(std::string_view text) const
{
    if (never_) return false;
    if (!ending_.empty() &&
        (text.size() < ending_.size() ||
         std::memcmp(text.data() + text.size() - ending_.size(), ending_.data(), ending_.size()) != 0))
        return false;
    // The same greedy matching one level up: the parts of the path against
    // the parts of the pattern, going back to the last "**" seen, which
    // then takes one more part of the path.
    auto partEnd = [&](std::size_t from) {
        const std::size_t slash = text.find('/', from);
        return slash == none ? text.size() : slash;
    };
    const std::size_t past = text.size() + 1;  // where the text's parts are all taken
    std::size_t part = 0;
    std::size_t at = 0;
    std::size_t starPart = none;
    std::size_t starAt = 0;
    while (at < past) {
        if (part < parts_.size() && parts_[part].anyParts) {
            starPart = part++;
            starAt = at;
            continue;
        }
        const std::size_t end = partEnd(at);
        if (part < parts_.size() && partMatches(parts_[part], text.substr(at, end - at))) {
            ++part;
            at = end + 1;
            continue;
        }
        if (starPart == none) return false;
        part = starPart + 1;
        starAt = partEnd(starAt) + 1;
        at = starAt;
    }
    while (part < parts_.size() && parts_[part].anyParts) ++part;
    return part == parts_.size();
}
