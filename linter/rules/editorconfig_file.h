// One .editorconfig, parsed once: its preamble's root, its sections in
// order, each with its glob compiled and its pairs.
//
// EditorConfig's lines: blank; a comment, whose first non-blank character
// is ";" or "#"; "[glob]", a section, its name all between the first "["
// and the last "]", blanks inside kept, what follows the "]" passed over,
// and a comment too, a ";" or "#" after a blank; or "key = value" (or "key : value", the
// first of "=" and ":" parting them), blanks around each dropped, ";" and
// "#" text in the value. Keys are lowercased, and the
// values of the properties EditorConfig defines too; the preamble's
// "root = true" (any case) stops the search for files farther up. A UTF-8
// byte order mark and CR line ends are taken. Sections, keys and values
// are of any length; a section name past sectionNameMost, past what its
// matching's depth is sized for, matches nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linter/rules/editorconfig_glob.h"

struct EditorConfigSection {
    explicit EditorConfigSection(std::string_view name);

    EditorConfigGlob glob;
    bool matchesNothing = false;
    std::vector<std::pair<std::string, std::string>> pairs;  // in order, a key again later overriding
    // The checks' own properties among its keys: the Says bits.
    unsigned says = 0;
};

struct EditorConfigFile {
    enum Says : unsigned { endOfLine = 1, trimTrailingWhitespace = 2, insertFinalNewline = 4 };
    static constexpr std::size_t sectionNameMost = 4096;

    bool root = false;
    // A line that is none of those above: the file says nothing, as its
    // rules cannot be known.
    bool malformed = false;
    std::vector<EditorConfigSection> sections;
    unsigned says = 0;  // the bits of all its sections
};

EditorConfigFile parseEditorConfig(std::string_view text);

// The .editorconfig `name` in the directory `directory` (AT_FDCWD: `name`
// is a path), never through a link, nor anything but a regular file;
// nullptr where there is none or it cannot be read.
std::shared_ptr<const EditorConfigFile> readEditorConfig(int directory, const char* name);
