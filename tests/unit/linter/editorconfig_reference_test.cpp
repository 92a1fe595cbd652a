// randveeg-check's EditorConfig globs against EditorConfig's reference core
// (libeditorconfig), on seeded random globs and paths: both read the same
// .editorconfig, and each path must get the same sections from both.
#include <gtest/gtest.h>

#include <editorconfig/editorconfig.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "linter/rules/editor_config.h"

namespace {

// The pieces globs are made of. Left out where the two answer apart on
// purpose: a "[" without its "]" (literal here, matching nothing there),
// and a range after a star (here any integer in the range there matches,
// there only the first match of its regular expression counts).
const std::vector<std::string> globPieces = {"a", "b", "c", ".", "/", "*", "**", "?", "[ab]", "[!a]", "[a-c]",
                                             "{a,b}", "{a,{b,c}}", "{1..3}", "\\*", "{,a}", "{x}", "{", "}", ",",
                                             "-"};
const std::vector<std::string> pathPieces = {"a", "b", "c", ".", "/", "1", "2", "3", "*", "{",
                                             "}", "[", "]", ",", "-", "ab", "x", "10"};

std::string pieced(std::mt19937& random, const std::vector<std::string>& pieces)
{
    std::string made;
    const int count = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < count; ++i) made += pieces[random() % pieces.size()];
    return made;
}

bool rangeAfterStar(const std::string& glob)
{
    const std::size_t star = glob.find('*');
    return star != std::string::npos && glob.find("..", star) != std::string::npos;
}

std::set<std::string> referenceKeys(const std::string& path)
{
    std::set<std::string> keys;
    editorconfig_handle handle = editorconfig_handle_init();
    if (editorconfig_parse(path.c_str(), handle) == 0) {
        for (int i = 0; i < editorconfig_handle_get_name_value_count(handle); ++i) {
            const char* name = nullptr;
            const char* value = nullptr;
            editorconfig_handle_get_name_value(handle, i, &name, &value);
            keys.insert(name);
        }
    }
    editorconfig_handle_destroy(handle);
    return keys;
}

TEST(EditorConfigReferenceTest, RandomGlobsMatchAsTheReferenceCoreMatches)
{
    char pattern[] = "/tmp/editorconfig-reference-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    const std::string directory = made;
    std::mt19937 random(1);
    for (int round = 0; round < 8; ++round) {
        std::vector<std::string> globs;
        std::string text = "root = true\n";
        while (globs.size() < 200) {
            const std::string glob = pieced(random, globPieces);
            if (rangeAfterStar(glob)) continue;
            text += "[" + glob + "]\nk" + std::to_string(globs.size()) + " = 1\n";
            globs.push_back(glob);
        }
        const std::string file = directory + "/.editorconfig";
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        const EditorConfigs in =
            EditorConfig::joined(nullptr, std::make_shared<const EditorConfigFile>(parseEditorConfig(text)), directory);
        for (int i = 0; i < 300; ++i) {
            std::string below;
            for (const char c : pieced(random, pathPieces))
                if (c != '/' || (!below.empty() && below.back() != '/')) below += c;
            while (!below.empty() && below.back() == '/') below.pop_back();
            // A part "." or "..": no name a walk gives.
            const std::string parts = "/" + below + "/";
            if (below.empty() || parts.find("/./") != std::string::npos || parts.find("/../") != std::string::npos)
                continue;
            const std::string path = directory + "/" + below;
            const std::size_t slash = path.rfind('/');
            std::set<std::string> own;
            for (const auto& [key, value] : EditorConfig::pairsOf(in, path.substr(0, slash), path.substr(slash + 1)))
                own.insert(key);
            const std::set<std::string> reference = referenceKeys(path);
            if (own == reference) continue;
            for (std::size_t k = 0; k < globs.size(); ++k) {
                const std::string key = "k" + std::to_string(k);
                EXPECT_EQ(own.count(key), reference.count(key)) << "[" << globs[k] << "] ~ " << below;
            }
        }
    }
    unlink((directory + "/.editorconfig").c_str());
    rmdir(directory.c_str());
}

}  // namespace
