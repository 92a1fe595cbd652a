// What the .editorconfig files above a file say of it, asked of
// libeditorconfig: end_of_line, trim_trailing_whitespace,
// insert_final_newline.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "linter/rules/path_rules.h"

class EditorConfig {
public:
    // `directory`: the file's directory as an absolute path, without a final
    // "/"; `name`: the file's name in it.
    // Safe to ask from any thread.
    RuleSay rules(const std::string& directory, const std::string& name);
    // Whether any .editorconfig can say something of a file in `directory`:
    // asked once for a directory's files, it spares each of them a look.
    bool mayApply(const std::string& directory);

private:
    // Whether a .editorconfig lies in the directory or above it: where none
    // does, as in most trees, no file is parsed, which libeditorconfig
    // would do afresh for every file.
    bool anyAbove(const std::string& directory);

    // Guards anyAbove_, and libeditorconfig's parsing, which says nothing of
    // threads.
    std::mutex mutex_;
    std::unordered_map<std::string, bool> anyAbove_;
};
