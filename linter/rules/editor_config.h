// What the .editorconfig files above a file say of it: end_of_line,
// trim_trailing_whitespace, insert_final_newline.
//
// Each .editorconfig is read and parsed once in a run. A directory's files
// (EditorConfigsIn) are its parent's and its own, shared where it has none
// of its own and immutable once made: a file's answer costs a few glob
// matches, no call and no lock, on any thread. The walk reads a
// directory's own file through the descriptor it lists it by, where the
// listing shows one (readIn, joined); the directories above a walk,
// and those of files named, are read by path, once each (EditorConfig::at).
// Neither follows a link to a .editorconfig.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "linter/rules/path_rules.h"
#include "linter/rules/editorconfig_file.h"

// The .editorconfig files that apply in one directory, the farthest first,
// back to the nearest that says root = true.
struct EditorConfigsIn {
    struct Applying {
        std::shared_ptr<const EditorConfigFile> file;
        // Where, in the absolute path of a file below, its path below this
        // file's directory begins.
        std::size_t below;
    };
    std::vector<Applying> files;
    bool malformed = false;  // one of them: they say nothing
    unsigned says = 0;       // the EditorConfigFile::Says bits of them all
};
using EditorConfigs = std::shared_ptr<const EditorConfigsIn>;

class EditorConfig {
public:
    // `fileName`: ".editorconfig" but in a test of the format.
    explicit EditorConfig(std::string fileName = ".editorconfig");
    const std::string& fileName() const { return fileName_; }

    // The files of the directory `absolute` (without a final "/" but for
    // "/"), read by path where not read before. Safe from any thread; the
    // walk asks it for a walk's top and for the files it is named.
    EditorConfigs at(const std::string& absolute);
    // A directory's own file, read through `directoryFd`, the directory's
    // own descriptor, as the walk lists it; nullptr: none.
    std::shared_ptr<const EditorConfigFile> readIn(int directoryFd) const;
    // The files of the directory `absolute`, whose parent's are `parent`,
    // its own `own` (nullptr: none).
    static EditorConfigs joined(const EditorConfigs& parent, std::shared_ptr<const EditorConfigFile> own,
                                const std::string& absolute);
    // What `in`, the files of the directory `absolute`, say of its file `name`.
    static RuleSay rules(const EditorConfigs& in, const std::string& absolute, std::string_view name);
    // The same by path, for a file named: safe from any thread.
    RuleSay rules(const std::string& directory, const std::string& name);
    // Whether `in` can say anything of the checks' properties.
    static bool mayApply(const EditorConfigs& in) { return in != nullptr && !in->malformed && in->says != 0; }

    // Every pair that applies to `name` in the order they come, the nearer
    // and later overriding, but of the sections `says` holds none of
    // (0: every section): each key with its last value.
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    static Pairs pairsOf(const EditorConfigs& in, const std::string& absolute, std::string_view name,
                         unsigned says = 0);

private:
    std::string fileName_;
    std::mutex mutex_;  // guards byPath_
    std::unordered_map<std::string, EditorConfigs> byPath_;
};

// What the files of a directory (absolute) say of each of its files, on
// the check's thread.
class EditorConfigSay final : public DirectorySay {
public:
    EditorConfigSay(EditorConfigs in, std::string absolute) : in_(std::move(in)), absolute_(std::move(absolute)) {}
    RuleSay of(std::string_view name) const override { return EditorConfig::rules(in_, absolute_, name); }

private:
    EditorConfigs in_;
    std::string absolute_;
};
