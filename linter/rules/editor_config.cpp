/*
 * Works out which pairs of the .editorconfig files above a path hold for it, and turns three of
 * the properties into a RuleSay. A directory's list is made from its parent's and its own file;
 * the lookup by path keeps these lists in a map under the mutex, while the static functions work
 * on what they are handed. Answers come from one pass over the matching sections, farthest file
 * first, so that a later pair replaces an earlier one.
 */
#include "linter/rules/editor_config.h"

#include <utility>

#include "linter/rules/paths.h"
#include "linter/system_calls.h"

namespace {

std::string pathOf(const std::string& directory, std::string_view name)
{
    // "/" is emptied first, so that it and "a.c" give "/a.c", not "//a.c": the `below` offsets
    // count on a single slash.
    std::string path = directory == "/" ? std::string() : directory;
    path += '/';
    path += name;
    return path;
}

// Each pair of the sections that match `path` and hold a key of `says`
// (0: any), in order, the farthest file first.
template <typename Take>
void eachPair(const EditorConfigsIn& in, const std::string& path, unsigned says, Take take)
{
    for (const EditorConfigsIn::Applying& applying : in.files) {
        // For a file in "/src", `below` is 5, so "/src/lib/a.c" is matched as "lib/a.c", with no
        // leading slash.
        const std::string_view below = std::string_view(path).substr(applying.below);
        for (const EditorConfigSection& section : applying.file->sections) {
            // A bit test spares the glob match. A section that passes still hands over all its
            // pairs, so `take` has to look at the key.
            if (says != 0 && (section.says & says) == 0) continue;
            if (section.matchesNothing || !section.glob.matches(below)) continue;
            for (const auto& [key, value] : section.pairs) take(key, value);
        }
    }
}

// "unset", and the values EditorConfig does not define, leave the
// property to the other rules.
void take(RuleSay& say, const std::string* endOfLine, const std::string* trim, const std::string* finalNewline)
{
    if (endOfLine != nullptr) {
        if (*endOfLine == "crlf") say.lineEnds = LineEndRule::crlf;
        else if (*endOfLine == "lf") say.lineEnds = LineEndRule::lf;
        else if (*endOfLine == "cr") say.lineEnds = LineEndRule::cr;
    }
    if (trim != nullptr && (*trim == "true" || *trim == "false")) say.trailingBlanks = *trim == "true";
    if (finalNewline != nullptr && (*finalNewline == "true" || *finalNewline == "false"))
        say.finalLineEnd = *finalNewline == "true";
}

}  // namespace

EditorConfig::EditorConfig(std::string fileName) : fileName_(std::move(fileName)) {}

std::shared_ptr<const EditorConfigFile> EditorConfig::readIn(int directoryFd) const
{
    return readEditorConfig(directoryFd, fileName_.c_str());
}

EditorConfigs EditorConfig::joined(const EditorConfigs& parent, std::shared_ptr<const EditorConfigFile> own,
                                   const std::string& absolute)
{
    // A path below that cannot be placed is matched by nothing.
    if (absolute.empty() || absolute[0] != '/') return nullptr;
    if (own == nullptr) return parent;
    auto made = std::make_shared<EditorConfigsIn>();
    // The parent's list is shared, so it is copied before it is added to. With root = true nothing
    // is copied, and a malformed file farther up no longer counts.
    if (!own->root && parent != nullptr) *made = *parent;
    made->malformed = made->malformed || own->malformed;
    made->says |= own->says;
    // Moving `own` comes last, after its flags are read.
    made->files.push_back(EditorConfigsIn::Applying{std::move(own), absolute == "/" ? 1 : absolute.size() + 1});
    return made;
}

EditorConfigs EditorConfig::at(const std::string& absolute)
{
    if (absolute.empty() || absolute[0] != '/') return nullptr;
    // Held during the reads too, so a second thread asking for the same directory waits and then
    // finds it in the map.
    const std::lock_guard<std::mutex> held(mutex_);
    // Up to the first directory known, or to "/", in a loop (a deep tree
    // costs no stack); then down, each joined to its parent's.
    std::vector<std::string> unknown;
    EditorConfigs known;
    for (std::string at = absolute;; at = parentOf(at)) {
        // A null list is a known answer too (no files apply), hence the test of the iterator and
        // not of the pointer.
        if (const auto found = byPath_.find(at); found != byPath_.end()) {
            known = found->second;
            break;
        }
        unknown.push_back(at);
        if (at == "/") break;
    }
    for (auto at = unknown.rbegin(); at != unknown.rend(); ++at) {
        known = joined(known, readEditorConfig(AT_FDCWD, pathOf(*at, fileName_).c_str()), *at);
        // The path is moved into the map only after the read and the join have used it.
        byPath_.emplace(std::move(*at), known);
    }
    return known;
}

RuleSay EditorConfig::rules(const EditorConfigs& in, const std::string& absolute, std::string_view name)
{
    RuleSay say;
    if (!mayApply(in)) return say;
    // These point into the pairs owned by `in`, which outlives the call. As the last value wins, a
    // nearer "unset" cancels a farther "crlf".
    const std::string* endOfLine = nullptr;
    const std::string* trim = nullptr;
    const std::string* finalNewline = nullptr;
    eachPair(*in, pathOf(absolute, name), in->says, [&](const std::string& key, const std::string& value) {
        if (key == "end_of_line") endOfLine = &value;
        else if (key == "trim_trailing_whitespace") trim = &value;
        else if (key == "insert_final_newline") finalNewline = &value;
    });
    take(say, endOfLine, trim, finalNewline);
    return say;
}

RuleSay EditorConfig::rules(const std::string& directory, const std::string& name)
{
    return rules(at(directory), directory, name);
}

EditorConfig::Pairs EditorConfig::pairsOf(const EditorConfigs& in, const std::string& absolute, std::string_view name,
                                          unsigned says)
{
    Pairs pairs;
    // mayApply would be too strict here: a file with just indent_size has no bits set, yet has
    // pairs to give.
    if (in == nullptr || in->malformed) return pairs;
    eachPair(*in, pathOf(absolute, name), says, [&](const std::string& key, const std::string& value) {
        for (auto& [known, was] : pairs)
            if (known == key) {
                // The key keeps its first place: indent_size=4, tab_width=8, indent_size=2 gives
                // indent_size=2, then tab_width=8.
                was = value;
                return;
            }
        pairs.emplace_back(key, value);
    });
    return pairs;
}
