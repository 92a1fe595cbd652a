#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "linter/rules/editor_config.h"
#include "linter/rules/editorconfig_file.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct ParseCase {
    const char* what;
    std::string text;
    bool root;
    bool malformed;
    Pairs firstSection;  // the pairs of its first section, if it is not malformed
};

// Show EditorConfig's lines: comments only where a line begins with them,
// blanks dropped around keys, values and section names, keys lowercased
// and the values of EditorConfig's own properties too, a byte order mark
// and CR LF taken, root only in the preamble, and what is malformed.
TEST(EditorConfigFileTest, ParsesByEditorConfigsRules)
{
    const ParseCase cases[] = {
        {"a byte order mark, CR LF, comments, blanks",
         "\xEF\xBB\xBF; a comment\r\nroot = True\r\n\r\n  [*.c]  \r\n# another\r\n Key = Value ; no comment\r\n"
         "End_Of_Line = CRLF\r\n",
         true, false, {{"key", "Value ; no comment"}, {"end_of_line", "crlf"}}},
        {"the preamble's other keys and a false root", "ignore = x\nroot = false\n[a]\nk=v\n", false, false,
         {{"k", "v"}}},
        {"root in a section is a pair", "[a]\nroot = true\n", false, false, {{"root", "true"}}},
        {"empty values, a blank inside a key", "[a]\nk=\nk2 =  \nke y=v", false, false,
         {{"k", ""}, {"k2", ""}, {"ke y", "v"}}},
        {"values of EditorConfig's properties lowercased, others kept",
         "[a]\nindent_style = Space\ncharset = UTF-8\nTest_Property = TestValue\n", false, false,
         {{"indent_style", "space"}, {"charset", "utf-8"}, {"test_property", "TestValue"}}},
        {"\":\" parts too, the first of the two", "[a]\nk : v\nj = a:b\n", false, false, {{"k", "v"}, {"j", "a:b"}}},
        {"a pair without a key", "[a]\n= v\n", false, false, {{"", "v"}}},
        {"what follows a section's last \"]\"", "[a]] ; comment\nk=v\n", false, false, {{"k", "v"}}},
        {"a section without its \"]\"", "[*.c\nk=v\n", false, true, {}},
        {"a section's \"]\" in its comment", "[a ;b]\nk=v\n", false, true, {}},
        {"a line of words alone", "[a]\njust words\n", false, true, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const EditorConfigFile file = parseEditorConfig(c.text);
        EXPECT_EQ(file.root, c.root);
        EXPECT_EQ(file.malformed, c.malformed);
        if (c.malformed) continue;
        ASSERT_FALSE(file.sections.empty());
        EXPECT_EQ(file.sections[0].pairs, c.firstSection);
    }
}

// Show that a section name keeps its inner blanks, ends at a comment, and that one past the
// longest taken matches nothing rather than what it would.
TEST(EditorConfigFileTest, SectionNames)
{
    const EditorConfigFile blanks = parseEditorConfig("[ a b ]\nk=v\n[a]] ; b]\nk=v\n");
    ASSERT_EQ(blanks.sections.size(), 2u);
    EXPECT_TRUE(blanks.sections[0].glob.matches(" a b "));
    EXPECT_FALSE(blanks.sections[0].glob.matches("a b"));
    EXPECT_TRUE(blanks.sections[1].glob.matches("a]"));

    const std::string longest(EditorConfigFile::sectionNameMost - 1, 'a');
    for (const std::string& name : {"*" + longest, "**" + longest}) {
        const EditorConfigFile file = parseEditorConfig("[" + name + "]\nend_of_line = lf\n");
        ASSERT_EQ(file.sections.size(), 1u);
        const bool taken = name.size() <= EditorConfigFile::sectionNameMost;
        EXPECT_EQ(!file.sections[0].matchesNothing && file.sections[0].glob.matches(longest), taken) << name.size();
        EXPECT_EQ(file.says, taken ? EditorConfigFile::endOfLine : 0u);
    }
}

EditorConfigs in(const EditorConfigs& parent, const char* text, const std::string& directory)
{
    return EditorConfig::joined(parent, std::make_shared<const EditorConfigFile>(parseEditorConfig(text)), directory);
}

// Show a directory's files together: the nearer and the later say over the
// farther, "unset" leaves a property to the other rules, root = true drops
// the files above, a malformed file makes them all say nothing, a glob
// with "/" is relative to its own file's directory, and a directory
// without a file of its own shares its parent's.
TEST(EditorConfigFileTest, NearerFilesSayOver)
{
    const EditorConfigs top = in(nullptr, "[*]\nend_of_line = lf\ntrim_trailing_whitespace = false\n"
                                          "[c/*.md]\nend_of_line = cr\n", "/p");
    const EditorConfigs nested = in(top, "[*.txt]\nend_of_line = crlf\n[b.txt]\nend_of_line = unset\n", "/p/c");
    const EditorConfigs rooted = in(top, "root = true\n[*]\ninsert_final_newline = true\n", "/p/r");
    const EditorConfigs broken = in(top, "[x\n", "/p/m");
    EXPECT_EQ(EditorConfig::joined(nested, nullptr, "/p/c/d"), nested);

    struct SayCase {
        const char* what;
        EditorConfigs in;
        const char* directory;
        const char* name;
        std::optional<LineEndRule> lineEnds;
        std::optional<bool> trailingBlanks;
        std::optional<bool> finalLineEnd;
    };
    const SayCase cases[] = {
        {"the top alone", top, "/p", "a.txt", LineEndRule::lf, false, std::nullopt},
        {"the nearer file", nested, "/p/c", "a.txt", LineEndRule::crlf, false, std::nullopt},
        {"a deeper directory", nested, "/p/c/d", "a.txt", LineEndRule::crlf, false, std::nullopt},
        {"unset", nested, "/p/c", "b.txt", std::nullopt, false, std::nullopt},
        {"a glob with \"/\" from its own directory", nested, "/p/c", "x.md", LineEndRule::cr, false, std::nullopt},
        {"... and not deeper", nested, "/p/c/d", "x.md", LineEndRule::lf, false, std::nullopt},
        {"root = true", rooted, "/p/r", "a.txt", std::nullopt, std::nullopt, true},
        {"malformed", broken, "/p/m", "a.txt", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const SayCase& c : cases) {
        SCOPED_TRACE(c.what);
        const RuleSay say = EditorConfig::rules(c.in, c.directory, c.name);
        EXPECT_EQ(say.lineEnds, c.lineEnds);
        EXPECT_EQ(say.trailingBlanks, c.trailingBlanks);
        EXPECT_EQ(say.finalLineEnd, c.finalLineEnd);
    }
    EXPECT_FALSE(EditorConfig::mayApply(broken));
    EXPECT_TRUE(EditorConfig::mayApply(rooted));

    // In the root directory, the paths below it begin past its "/".
    const EditorConfigs slash = in(nullptr, "[a/b]\nend_of_line = cr\n", "/");
    EXPECT_EQ(EditorConfig::rules(slash, "/a", "b").lineEnds, LineEndRule::cr);
}

}  // namespace
