// A repository is read without libgit2 only where the reading cannot
// differ from libgit2's: a configuration is understood whole or not at
// all, and the files read are those libgit2 itself would read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "linter/walk/git_library.h"
#include "linter/walk/plain_repository.h"

namespace {

struct ConfigurationCase {
    const char* what;
    const char* text;
    bool understood;
    bool attributesFileSet = false;
};

// Show which configurations the reader takes as plain: what git writes
// itself and people commonly add, and nothing that libgit2 would read
// another way, refuse, or follow to another file.
TEST(PlainConfiguration, IsUnderstoodWholeOrLeftToLibgit)
{
    const ConfigurationCase cases[] = {
        {"empty", "", true},
        {"git init's", "[core]\n\trepositoryformatversion = 0\n\tfilemode = true\n\tbare = false\n"
                       "\tlogallrefupdates = true\n", true},
        {"comments and blank lines", "# a\n; b\n\n  \n[core]\n\tbare = false\n", true},
        {"a subsection and a value with spaces and UTF-8",
         "[credential \"https://example.org\"]\n\thelper = store --file x\n[user]\n\tname = J\xc3\xbcrgen B\n", true},
        {"a remote", "[remote \"origin\"]\n\turl = https://example.org/r.git\n"
                     "\tfetch = +refs/heads/*:refs/remotes/origin/*\n", true},
        {"a last line without its line end", "[core]\n\tbare = false", true},
        {"a key without a value outside core", "[diff]\n\tcolorMoved\n", true},
        {"format version 1", "[core]\n\trepositoryformatversion = 1\n", true},
        {"core.ignorecase false, spelt another way", "[Core]\n\tIgnoreCase = FALSE\n\tbare = 0\n", true},
        {"core.attributesFile named", "[core]\n\tattributesFile = /a\n", true, true},
        {"core.bare in a subsection of core is another key", "[core \"x\"]\n\tbare = true\n", true},
        {"format version 2", "[core]\n\trepositoryformatversion = 2\n", false},
        {"format version in another spelling", "[core]\n\trepositoryformatversion = 00\n", false},
        {"a bare repository", "[core]\n\tbare = true\n", false},
        {"bare without a value is true", "[core]\n\tbare\n", false},
        {"core.ignorecase", "[core]\n\tignorecase = true\n", false},
        {"core.worktree", "[core]\n\tworktree = /elsewhere\n", false},
        {"extensions", "[core]\n\trepositoryformatversion = 1\n[extensions]\n\tobjectFormat = sha256\n", false},
        {"an include", "[include]\n\tpath = more\n", false},
        {"an include in capitals", "[Include]\n\tpath = more\n", false},
        {"a conditional include", "[includeIf \"gitdir:~/w/\"]\n\tpath = more\n", false},
        {"a quoted value", "[user]\n\tname = \"A B\"\n", false},
        {"a value continued on the next line", "[user]\n\tname = a \\\n b\n", false},
        {"a comment after a value", "[user]\n\tname = a # b\n", false},
        {"text after a section header", "[core] bare = false\n", false},
        {"an old-style subsection", "[branch.main]\n\tremote = origin\n", false},
        {"an escape in a subsection", "[branch \"a\\\"b\"]\n\tremote = origin\n", false},
        {"CR LF line ends", "[core]\r\n\tbare = false\r\n", false},
        {"a byte order mark", "\xef\xbb\xbf[core]\n\tbare = false\n", false},
        {"a key before any section", "name = x\n", false},
        {"a key that does not begin with a letter", "[user]\n\t1name = x\n", false},
        {"a header never closed", "[user\n", false},
    };
    for (const ConfigurationCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ConfigurationSays> says = readPlainConfiguration(c.text);
        EXPECT_EQ(says.has_value(), c.understood);
        if (says) {
            EXPECT_EQ(says->attributesFileSet, c.attributesFileSet);
        }
    }
}

// libgit2's search path at a level, as a string.
std::string searchPath(const GitCalls& git, int level)
{
    git_buf path = GIT_BUF_INIT;
    if (git.options(GIT_OPT_GET_SEARCH_PATH, level, &path) != 0) return "(none)";
    std::string text = path.ptr != nullptr ? path.ptr : "";
    git.disposeBuffer(&path);
    return text;
}

// Show that the configurations read in libgit2's place are those it reads:
// its search paths for the user's, the XDG and the system's files, as the
// environment sets them up when libgit2 is loaded.
TEST(PlainConfiguration, IsLookedForWhereLibgitLooks)
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::optional<std::string> kept = xdg != nullptr ? std::optional<std::string>(xdg) : std::nullopt;
    for (const char* setting : {"", "/tmp/plain-repository-xdg"}) {
        SCOPED_TRACE(setting);
        if (*setting != '\0') setenv("XDG_CONFIG_HOME", setting, 1);
        const ConfigurationPlaces places = configurationPlaces();
        const GitLibrary git;
        ASSERT_NE(git.calls(), nullptr) << git.failure();
        if (!places.known) continue;  // an environment left to libgit2
        EXPECT_EQ(searchPath(*git.calls(), GIT_CONFIG_LEVEL_GLOBAL) + "/.gitconfig", places.global);
        EXPECT_EQ(searchPath(*git.calls(), GIT_CONFIG_LEVEL_XDG), places.xdgDirectory);
        EXPECT_EQ(searchPath(*git.calls(), GIT_CONFIG_LEVEL_SYSTEM), places.system);
    }
    if (kept) setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
