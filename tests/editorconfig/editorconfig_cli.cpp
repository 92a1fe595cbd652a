// The command EditorConfig's core test suite drives, on randveeg-check's
// own reading of .editorconfig files: for each file named, the properties
// that apply to it as "key=value" lines ("[file]" before them where more
// than one is named).
//
//   editorconfig_cli [-f NAME] [-b VERSION] FILE...
//   editorconfig_cli -v | --version
//
// -f: the name of the files to read in place of ".editorconfig";
// -b: the EditorConfig version whose defaults apply. Beside what the
// files say, EditorConfig's defaults for indentation: indent_style = tab
// brings indent_size = tab (from 0.10.0 on), indent_size brings tab_width,
// and indent_size = tab takes tab_width's value where that is set.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "linter/rules/editor_config.h"

namespace {

constexpr const char* version = "0.17.2";

// "0.9.1" as {0, 9, 1}; false where it is no version.
bool parseVersion(const char* text, int parts[3])
{
    return std::sscanf(text, "%d.%d.%d", &parts[0], &parts[1], &parts[2]) == 3;
}

const std::string* valueOf(const EditorConfig::Pairs& pairs, const char* key)
{
    for (const auto& [name, value] : pairs)
        if (name == key) return &value;
    return nullptr;
}

void set(EditorConfig::Pairs& pairs, const char* key, const std::string& value)
{
    for (auto& [name, was] : pairs)
        if (name == key) {
            was = value;
            return;
        }
    pairs.emplace_back(key, value);
}

void addDefaults(EditorConfig::Pairs& pairs, const int asOf[3])
{
    const bool tabSizeDefault = asOf[0] > 0 || asOf[1] >= 10;
    const std::string* style = valueOf(pairs, "indent_style");
    if (tabSizeDefault && style != nullptr && *style == "tab" && valueOf(pairs, "indent_size") == nullptr)
        set(pairs, "indent_size", "tab");
    const std::string* size = valueOf(pairs, "indent_size");
    const std::string* tabWidth = valueOf(pairs, "tab_width");
    if (size != nullptr && *size != "tab" && tabWidth == nullptr) set(pairs, "tab_width", std::string(*size));
    else if (size != nullptr && *size == "tab" && tabWidth != nullptr) set(pairs, "indent_size", std::string(*tabWidth));
}

int usage()
{
    std::fputs("usage: editorconfig_cli [-f NAME] [-b VERSION] FILE...\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string fileName = ".editorconfig";
    int asOf[3] = {};
    parseVersion(version, asOf);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-v" || argument == "--version") {
            std::printf("EditorConfig (randveeg-check's reading) Version %s\n", version);
            return 0;
        }
        if ((argument == "-f" || argument == "-b") && i + 1 < argc) {
            if (argument == "-f") fileName = argv[++i];
            else if (!parseVersion(argv[++i], asOf)) return usage();
        } else if (!argument.empty() && argument[0] == '-') {
            return usage();
        } else {
            files.push_back(argument);
        }
    }
    if (files.empty()) return usage();
    EditorConfig editorConfig(fileName);
    int status = 0;
    for (const std::string& file : files) {
        std::string path = file;
        if (path[0] != '/') {
            char here[4096];
            if (getcwd(here, sizeof here) == nullptr) return 1;
            path = std::string(here) + "/" + path;
        }
        const std::size_t slash = path.rfind('/');
        const std::string directory = slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = path.substr(slash + 1);
        const EditorConfigs in = editorConfig.at(directory);
        if (in != nullptr && in->malformed) {
            std::fprintf(stderr, "editorconfig_cli: a %s above %s cannot be parsed\n", fileName.c_str(), file.c_str());
            status = 1;
            continue;
        }
        EditorConfig::Pairs pairs = EditorConfig::pairsOf(in, directory, name);
        addDefaults(pairs, asOf);
        if (files.size() > 1) std::printf("[%s]\n", file.c_str());
        for (const auto& [key, value] : pairs) std::printf("%s=%s\n", key.c_str(), value.c_str());
    }
    return status;
}
