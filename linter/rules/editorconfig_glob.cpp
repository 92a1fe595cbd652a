#include "linter/rules/editorconfig_glob.h"

#include <charconv>

namespace {

using Token = EditorConfigGlob::Token;
using Kind = EditorConfigGlob::Token::Kind;
using Sequence = EditorConfigGlob::Sequence;
constexpr std::size_t none = std::string_view::npos;

// The character at `at`, a UTF-8 sequence whole ("?" and a set take one
// character, not one byte), and its length; a byte that begins no valid
// sequence is a character alone.
char32_t decode(std::string_view text, std::size_t at, std::size_t* length)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t size = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    char32_t point = size == 1 ? lead : size == 2 ? lead & 0x1F : size == 3 ? lead & 0x0F : lead & 0x07;
    for (std::size_t i = 1; i < size; ++i) {
        if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            *length = 1;
            return lead;
        }
        point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    *length = size;
    return point;
}

Token token(Kind kind)
{
    Token made;
    made.kind = kind;
    return made;
}

void addLiteral(Sequence& sequence, char c)
{
    if (sequence.empty() || sequence.back().kind != Kind::literal) sequence.push_back(token(Kind::literal));
    sequence.back().text += c;
}

// The "}" that closes the "{" at `open`, or none; the commas between that
// stand in no inner braces go onto `commas`.
std::size_t closingBrace(std::string_view glob, std::size_t open, std::size_t end, std::vector<std::size_t>* commas)
{
    int depth = 0;
    for (std::size_t i = open; i < end; ++i) {
        if (glob[i] == '\\') {
            ++i;
        } else if (glob[i] == '{') {
            ++depth;
        } else if (glob[i] == '}') {
            if (--depth == 0) return i;
        } else if (glob[i] == ',' && depth == 1) {
            commas->push_back(i);
        }
    }
    return none;
}

bool parseInteger(std::string_view text, long long* value)
{
    if (text.empty()) return false;
    const char* first = text.data();
    if (*first == '+') ++first;
    if (first == text.data() + text.size()) return false;
    const auto [stop, failed] = std::from_chars(first, text.data() + text.size(), *value);
    return failed == std::errc() && stop == text.data() + text.size() && (*first != '-' || first + 1 != stop);
}

// "{n1..n2}": the braces' content as two integers.
bool numberRange(std::string_view content, Token* range)
{
    const std::size_t dots = content.find("..");
    if (dots == none) return false;
    long long low = 0;
    long long high = 0;
    for (const char c : content)
        if (c != '.' && c != '-' && c != '+' && (c < '0' || c > '9')) return false;
    if (!parseInteger(content.substr(0, dots), &low) || !parseInteger(content.substr(dots + 2), &high)) return false;
    *range = token(Kind::number);
    range->low = low < high ? low : high;
    range->high = low < high ? high : low;
    return true;
}

// "[...]" from `open`: its end past the "]", or none where it is no set (no
// "]", or a "/" inside).
std::size_t parseSet(std::string_view glob, std::size_t open, std::size_t end, Token* set)
{
    *set = token(Kind::set);
    std::size_t i = open + 1;
    if (i < end && glob[i] == '!') {
        set->negated = true;
        ++i;
    }
    const std::size_t first = i;
    while (i < end) {
        if (glob[i] == ']' && i != first) return i + 1;
        if (glob[i] == '/') return none;
        if (glob[i] == '\\' && i + 1 < end) ++i;
        std::size_t length = 1;
        const char32_t from = decode(glob, i, &length);
        i += length;
        char32_t to = from;
        if (i + 1 < end && glob[i] == '-' && glob[i + 1] != ']') {
            ++i;
            if (glob[i] == '/') return none;
            if (glob[i] == '\\' && i + 1 < end) ++i;
            to = decode(glob, i, &length);
            i += length;
        }
        set->ranges.emplace_back(from, to);
    }
    return none;
}

// Whether each "}" closes a "{" and each "{" is closed: where not, all
// braces of the glob are literal.
bool bracesPaired(std::string_view glob)
{
    int depth = 0;
    for (std::size_t i = 0; i < glob.size(); ++i) {
        if (glob[i] == '\\') ++i;
        else if (glob[i] == '{') ++depth;
        else if (glob[i] == '}' && --depth < 0) return false;
    }
    return depth == 0;
}

Sequence parse(std::string_view glob, std::size_t begin, std::size_t end, bool braces)
{
    Sequence sequence;
    for (std::size_t i = begin; i < end;) {
        const char c = glob[i];
        if (c == '\\') {
            addLiteral(sequence, i + 1 < end ? glob[i + 1] : '\\');
            i += 2;
        } else if (c == '?') {
            sequence.push_back(token(Kind::one));
            ++i;
        } else if (c == '*') {
            std::size_t run = i;
            while (run < end && glob[run] == '*') ++run;
            const bool partBegins = i == 0 || glob[i - 1] == '/';
            if (run - i == 1) {
                sequence.push_back(token(Kind::star));
            } else if (partBegins && run < end && glob[run] == '/') {
                sequence.push_back(token(Kind::dirs));
                ++run;
            } else {
                sequence.push_back(token(Kind::starStar));
            }
            i = run;
        } else if (c == '[') {
            Token set;
            const std::size_t past = parseSet(glob, i, end, &set);
            if (past == none) {
                addLiteral(sequence, c);
                ++i;
            } else {
                sequence.push_back(std::move(set));
                i = past;
            }
        } else if (c == '{' && braces) {
            std::vector<std::size_t> commas;
            const std::size_t close = closingBrace(glob, i, end, &commas);
            Token range;
            if (close != none && !commas.empty()) {
                Token choice = token(Kind::choice);
                std::size_t from = i + 1;
                commas.push_back(close);
                for (const std::size_t comma : commas) {
                    choice.choices.push_back(parse(glob, from, comma, braces));
                    from = comma + 1;
                }
                sequence.push_back(std::move(choice));
                i = close + 1;
            } else if (close != none && numberRange(glob.substr(i + 1, close - i - 1), &range)) {
                sequence.push_back(std::move(range));
                i = close + 1;
            } else {
                addLiteral(sequence, c);
                ++i;
            }
        } else {
            addLiteral(sequence, c);
            ++i;
        }
    }
    return sequence;
}

// What follows a choice: the rest of the sequence it stands in, then what
// follows that.
struct Rest {
    const Sequence* sequence;
    std::size_t at;
    const Rest* then;
};

// One path matched. A glob of many stars could take time exponential in
// their number: where it has a few, a position of its own sequence that
// failed at a place in the path is not tried again, which bounds the
// work by their product.
struct Match {
    std::string_view path;
    const Sequence* top;
    std::vector<unsigned char>* failed;  // by token and place; nullptr: not kept
};

bool matchFrom(const Match& m, const Sequence& sequence, std::size_t at, std::size_t pos, const Rest* then);

bool matchRest(const Match& m, std::size_t pos, const Rest* then)
{
    if (then == nullptr) return pos == m.path.size();
    return matchFrom(m, *then->sequence, then->at, pos, then->then);
}

// One character at `pos`, in the set or not: its length, 0 if none. "?"
// and a set never match "/"; a set negated does, as EditorConfig's
// reference core has it.
std::size_t oneCharacter(const Token& t, std::string_view path, std::size_t pos)
{
    if (pos >= path.size() || (path[pos] == '/' && !t.negated)) return 0;
    std::size_t length = 1;
    const char32_t c = decode(path, pos, &length);
    if (t.kind == Kind::one) return length;
    bool in = false;
    for (const auto& [from, to] : t.ranges) in = in || (c >= from && c <= to);
    return in != t.negated ? length : 0;
}

bool matchNumber(const Match& m, const Sequence& sequence, std::size_t at, std::size_t pos, const Rest* then)
{
    const Token& t = sequence[at];
    const std::string_view path = m.path;
    const bool sign = pos < path.size() && (path[pos] == '-' || path[pos] == '+');
    const std::size_t digits = sign ? pos + 1 : pos;
    std::size_t stop = digits;
    while (stop < path.size() && stop - digits < 18 && path[stop] >= '0' && path[stop] <= '9') ++stop;
    // The longest run of digits after which the rest matches is the
    // integer, in the range or not (as EditorConfig's reference core takes
    // it), written plainly: no leading zero ("060" is no 60).
    for (; stop > digits; --stop) {
        if (!matchFrom(m, sequence, at + 1, stop, then)) continue;
        if (path[digits] == '0' && stop - digits > 1) return false;
        long long value = 0;
        std::from_chars(path.data() + digits, path.data() + stop, value);
        if (sign && path[pos] == '-') value = -value;
        return value >= t.low && value <= t.high;
    }
    return false;
}

bool matchToken(const Match& m, const Sequence& sequence, std::size_t at, std::size_t pos, const Rest* then);

bool matchFrom(const Match& m, const Sequence& sequence, std::size_t at, std::size_t pos, const Rest* then)
{
    if (m.failed == nullptr || then != nullptr || &sequence != m.top) return matchToken(m, sequence, at, pos, then);
    unsigned char& failed = (*m.failed)[at * (m.path.size() + 1) + pos];
    if (failed != 0) return false;
    const bool matched = matchToken(m, sequence, at, pos, then);
    failed = matched ? 0 : 1;
    return matched;
}

bool matchToken(const Match& m, const Sequence& sequence, std::size_t at, std::size_t pos, const Rest* then)
{
    const std::string_view path = m.path;
    for (; at < sequence.size(); ++at) {
        const Token& t = sequence[at];
        switch (t.kind) {
        case Kind::literal:
            if (path.substr(pos, t.text.size()) != t.text) return false;
            pos += t.text.size();
            break;
        case Kind::one:
        case Kind::set: {
            const std::size_t length = oneCharacter(t, path, pos);
            if (length == 0) return false;
            pos += length;
            break;
        }
        case Kind::star: {
            std::size_t stop = path.find('/', pos);
            if (stop == none) stop = path.size();
            // fast path: a last "*" takes the rest of the name.
            if (at + 1 == sequence.size() && then == nullptr) return stop == path.size();
            for (std::size_t end = pos; end <= stop; ++end)
                if (matchFrom(m, sequence, at + 1, end, then)) return true;
            return false;
        }
        case Kind::starStar:
            for (std::size_t end = pos; end <= path.size(); ++end)
                if (matchFrom(m, sequence, at + 1, end, then)) return true;
            return false;
        case Kind::dirs:
            for (std::size_t part = pos;;) {
                if (matchFrom(m, sequence, at + 1, part, then)) return true;
                const std::size_t slash = path.find('/', part);
                if (slash == none) return false;
                part = slash + 1;
            }
        case Kind::choice: {
            const Rest rest{&sequence, at + 1, then};
            for (const Sequence& choice : t.choices)
                if (matchFrom(m, choice, 0, pos, &rest)) return true;
            return false;
        }
        case Kind::number:
            return matchNumber(m, sequence, at, pos, then);
        }
    }
    return matchRest(m, pos, then);
}

}  // namespace

EditorConfigGlob::EditorConfigGlob(std::string_view section)
{
    // Without "/", a name at any depth: as if it began with "**/".
    if (section.find('/') == none) tokens_.push_back(token(Kind::dirs));
    const std::size_t begin = !section.empty() && section[0] == '/' ? 1 : 0;
    Sequence rest = parse(section, begin, section.size(), bracesPaired(section));
    tokens_.insert(tokens_.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    // Up to two runs tried over the path ("*.c" at any depth is two) need
    // no memory of the tries.
    std::size_t runs = 0;
    for (const Token& t : tokens_) runs += t.kind == Kind::star || t.kind == Kind::starStar || t.kind == Kind::dirs;
    remembersFailures_ = runs > 2;
}

bool EditorConfigGlob::matches(std::string_view path) const
{
    if (!remembersFailures_) return matchFrom(Match{path, &tokens_, nullptr}, tokens_, 0, 0, nullptr);
    std::vector<unsigned char> failed((tokens_.size() + 1) * (path.size() + 1));
    return matchFrom(Match{path, &tokens_, &failed}, tokens_, 0, 0, nullptr);
}
