#include "linter/walk/editor_config.h"

#include <cstring>
#include <sys/stat.h>
#include <utility>
#include <vector>

// libeditorconfig is linked, unlike libgit2: it does nothing as it is
// loaded and brings one library (PCRE2, which most processes map anyway),
// so a run that never asks it costs no measurable time.
#include <editorconfig/editorconfig.h>

namespace {

std::string parentOf(const std::string& directory)
{
    const std::size_t slash = directory.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return directory.substr(0, slash);
}

// The value of a property as .editorconfig writes it: any case.
bool sameWord(const char* value, const char* word)
{
    return strcasecmp(value, word) == 0;
}

void take(RuleSay& say, const char* name, const char* value)
{
    if (std::strcmp(name, "end_of_line") == 0) {
        if (sameWord(value, "crlf")) say.lineEnds = LineEndRule::crlf;
        else if (sameWord(value, "lf")) say.lineEnds = LineEndRule::lf;
        else if (sameWord(value, "cr")) say.lineEnds = LineEndRule::cr;
    } else if (std::strcmp(name, "trim_trailing_whitespace") == 0) {
        if (sameWord(value, "true")) say.trailingBlanks = true;
        else if (sameWord(value, "false")) say.trailingBlanks = false;
    } else if (std::strcmp(name, "insert_final_newline") == 0) {
        if (sameWord(value, "true")) say.finalLineEnd = true;
        else if (sameWord(value, "false")) say.finalLineEnd = false;
    }
    // "unset" and values it does not know leave the property to the default.
}

}  // namespace

bool EditorConfig::anyAbove(const std::string& directory)
{
    // Up from the directory to the first whose answer is known, that holds
    // a .editorconfig, or to "/": a loop, as a deep tree must cost no stack.
    std::vector<std::string> asked;
    bool any = false;
    for (std::string at = directory;; at = parentOf(at)) {
        if (const auto known = anyAbove_.find(at); known != anyAbove_.end()) {
            any = known->second;
            break;
        }
        asked.push_back(at);
        struct stat st;
        const std::string file = at == "/" ? "/.editorconfig" : at + "/.editorconfig";
        if (stat(file.c_str(), &st) == 0) {
            any = true;
            break;
        }
        if (at == "/") break;
    }
    for (std::string& at : asked) anyAbove_.emplace(std::move(at), any);
    return any;
}

bool EditorConfig::mayApply(const std::string& directory)
{
    const std::lock_guard<std::mutex> held(mutex_);
    return !directory.empty() && directory[0] == '/' && anyAbove(directory);
}

RuleSay EditorConfig::rules(const std::string& directory, const std::string& name)
{
    RuleSay say;
    const std::lock_guard<std::mutex> held(mutex_);
    if (directory.empty() || directory[0] != '/' || !anyAbove(directory)) return say;
    const std::string path = (directory == "/" ? "" : directory) + "/" + name;
    editorconfig_handle handle = editorconfig_handle_init();
    if (handle == nullptr) return say;
    // A .editorconfig that cannot be parsed says nothing: the file is
    // checked by the other rules.
    if (editorconfig_parse(path.c_str(), handle) == 0) {
        const int count = editorconfig_handle_get_name_value_count(handle);
        for (int i = 0; i < count; ++i) {
            const char* property = nullptr;
            const char* value = nullptr;
            editorconfig_handle_get_name_value(handle, i, &property, &value);
            if (property != nullptr && value != nullptr) take(say, property, value);
        }
    }
    editorconfig_handle_destroy(handle);
    return say;
}
