// One section name of a .editorconfig, compiled once, matched against the
// paths of the files below the .editorconfig's directory.
//
// EditorConfig's globs: "*" any run of characters but "/", "**" any run at
// all, "?" one character but "/", "[abc]" and "[a-z]" one character of a
// set but "/", "[!...]" one not of it ("/" too); a set that holds "/", or
// has no "]", is no set: its "[" is literal. "{a,b}" one of the choices
// (each a glob, nested braces too); braces that hold no "," and no range
// are literal, and all of a glob's braces where one is not paired.
// "{n1..n2}" an integer between the two; "\" makes the next
// character literal. A glob without "/" matches a name at any depth; one
// with "/" is relative to the .editorconfig's directory, a leading "/" or
// not. A "**/" that begins a part of the path matches any number of
// directories, none too. Case matters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class EditorConfigGlob {
public:
    explicit EditorConfigGlob(std::string_view section);

    // `path`: a file's path below the .editorconfig's directory, "a/b.c".
    bool matches(std::string_view path) const;

    struct Token;
    using Sequence = std::vector<Token>;

private:
    Sequence tokens_;
    bool remembersFailures_ = false;  // see matches()
};

struct EditorConfigGlob::Token {
    enum class Kind {
        literal,    // text
        one,        // "?"
        star,       // "*"
        starStar,   // "**"
        dirs,       // "**/" at the start of a part: none or more "name/"
        set,        // "[...]": ranges, negated
        choice,     // "{a,b}": choices
        number,     // "{n1..n2}": low, high
    } kind;
    std::string text;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool negated = false;
    std::vector<Sequence> choices;
    long long low = 0;
    long long high = 0;
};
