// --exclude against git itself: random patterns over random trees, the
// files randveeg-check checks compared with the files that
// `git ls-files --others --exclude-from` lists for the same lines. A fixed
// seed in the suite; longer runs by hand:
//   RANDVEEG_EXCLUDE_CASES=20000 RANDVEEG_EXCLUDE_SEED=7
//   check_e2e_tests --gtest_filter='CheckExcludesGit.*'
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"
#include "tests/e2e/program.h"

namespace {

class CheckExcludesGit : public CheckTree {};

unsigned long fromEnvironment(const char* name, unsigned long fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoul(value, nullptr, 10) : fallback;
}

template <std::size_t n>
const char* pick(std::mt19937& random, const char* const (&choices)[n])
{
    return choices[std::uniform_int_distribution<std::size_t>(0, n - 1)(random)];
}

// A part of a path: mostly plain short names, so that patterns meet them,
// now and then one that holds a wildcard, a "!", a "#", a "\" or blanks.
std::string randomName(std::mt19937& random)
{
    static const char* const names[] = {"a", "b", "c", "a", "b", "c", "ab", "ba", "bc", "aa", "abc", "cab",
                                        "*",  "?", "[a]", "!a", "#a", "\\", "a b", " a", "a ", "a*b"};
    return pick(random, names);
}

// A pattern from the pieces of gitignore's syntax.
std::string randomPattern(std::mt19937& random)
{
    static const char* const pieces[] = {"a", "b", "c", "a", "b", "c", "ab", "*", "*", "**", "**", "?",
                                         "/", "/", "/", "[a-c]", "[!a]", "[^b]", "[]a]", "[[:alpha:]]", "[[:space:]]",
                                         "[a\\]]", "!", "#", "\\", " ", "\\ "};
    for (;;) {
        std::string pattern;
        for (int n = std::uniform_int_distribution<int>(1, 7)(random); n > 0; --n) pattern += pick(random, pieces);
        // In a file, git reads a line that starts with "#" as a comment.
        if (pattern[0] != '#') return pattern;
    }
}

// Where randveeg-check is run and what it is given: the names it shows
// start with `shownFrom`.
struct PathForm {
    const char* what;
    bool fromParent;   // run from the tree's parent, else from the tree
    bool absolute;     // the tree named by its absolute path
    const char* path;  // else this (nullptr: no PATH)
    bool list;         // every file named in a --files0-from list instead
};
constexpr PathForm pathForms[] = {
    {"no PATH, run in the tree", false, false, nullptr, false},
    {"the tree by its absolute path", false, true, nullptr, false},
    {"the tree by its name, from its parent", true, false, nullptr, false},
    {"\".\" in the tree", false, false, ".", false},
    {"its files in a --files0-from list, run in the tree", false, false, nullptr, true},
};

std::string listed(const std::set<std::string>& names)
{
    std::string out;
    for (const std::string& name : names) out += "  \"" + name + "\"\n";
    return out;
}

// Show that randveeg-check checks exactly the files that git lists as not
// excluded, whichever way the tree is named, and the same of a list of all
// its files: git's own word on each random case, not ours.
TEST_F(CheckExcludesGit, RandomPatternsLeaveOutWhatGitLeavesOut)
{
    const ProgramOptions gitOptions = [&] {
        ProgramOptions options = inTree();
        options.binary = "/usr/bin/env";
        options.environment = {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "LC_ALL=C"};
        return options;
    }();
    if (runProgram({"git", "init", "-q", "--bare", path("git")}, gitOptions).status != 0)
        GTEST_SKIP() << "git init failed: is git installed?";
    const unsigned long cases = fromEnvironment("RANDVEEG_EXCLUDE_CASES", 300);
    const unsigned long seed = fromEnvironment("RANDVEEG_EXCLUDE_SEED", 30);
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    int failures = 0;
    for (unsigned long number = 0; number < cases && failures < 5; ++number) {
        // Each case a tree of its own: files, with no name both a file and
        // a directory.
        const std::string top = "t" + std::to_string(number);
        mkdir(path(top).c_str(), 0755);
        std::set<std::string> files;
        std::set<std::string> directories;
        for (int n = std::uniform_int_distribution<int>(8, 24)(random); n > 0; --n) {
            std::string name = randomName(random);
            std::vector<std::string> made;
            for (int depth = std::uniform_int_distribution<int>(0, 3)(random); depth > 0; --depth) {
                made.push_back(name);
                name += "/" + randomName(random);
            }
            bool clash = files.count(name) != 0 || directories.count(name) != 0;
            for (const std::string& directory : made) clash = clash || files.count(directory) != 0;
            if (clash) continue;
            for (const std::string& directory : made)
                if (directories.insert(directory).second) mkdir(path(top + "/" + directory).c_str(), 0755);
            files.insert(name);
            write(top + "/" + name, "x \n");
        }
        std::vector<std::string> patterns;
        for (int n = std::uniform_int_distribution<int>(1, 3)(random); n > 0; --n)
            patterns.push_back(randomPattern(random));

        std::string lines;
        for (const std::string& pattern : patterns) lines += pattern + "\n";
        write(top + ".patterns", lines);
        ProgramOptions inTop = gitOptions;
        inTop.directory = path(top);
        const ProgramResult git = runProgram({"git", "--git-dir=" + path("git"), "--work-tree=.", "ls-files", "-z",
                                              "--others", "--exclude-from=" + path(top + ".patterns")},
                                             inTop);
        ASSERT_EQ(git.status, 0) << git.err;
        std::set<std::string> gitKept;
        for (std::size_t at = 0, end; (end = git.out.find('\0', at)) != std::string::npos; at = end + 1)
            gitKept.insert(git.out.substr(at, end - at));

        const PathForm& form = pathForms[number % std::size(pathForms)];
        std::vector<std::string> arguments = {"--line-ends=lf", "--format=gnu", "-q"};
        for (const std::string& pattern : patterns) arguments.push_back("--exclude=" + pattern);
        ProgramOptions options = checkOptions();
        options.directory = form.fromParent ? tree : path(top);
        std::string shownFrom;
        if (form.list) {
            std::string names;
            for (const std::string& name : files) names += name + '\0';
            write(top + ".names", names);
            arguments.push_back("--files0-from=" + path(top + ".names"));
        }
        if (form.absolute) arguments.push_back(shownFrom = path(top));
        else if (form.fromParent) arguments.push_back(shownFrom = top);
        else if (form.path != nullptr) arguments.push_back(shownFrom = form.path);
        if (!shownFrom.empty()) shownFrom += "/";
        const ProgramResult ours = runProgram(arguments, options);
        ASSERT_EQ(ours.setupFailure, "");
        std::set<std::string> checked;
        std::istringstream findings(ours.out);
        const std::string finding = ":1:2: 1 trailing blank";
        for (std::string line; std::getline(findings, line);) {
            if (line.size() < finding.size() || line.compare(line.size() - finding.size(), finding.size(), finding) != 0 ||
                line.compare(0, shownFrom.size(), shownFrom) != 0) {
                ADD_FAILURE() << "an unexpected line: " << line;
                continue;
            }
            checked.insert(line.substr(shownFrom.size(), line.size() - finding.size() - shownFrom.size()));
        }
        // A named directory left with nothing to check says so.
        const bool nothing = checked.empty() && !shownFrom.empty();
        EXPECT_EQ(ours.status, checked.empty() ? (nothing ? 2 : 0) : 1) << ours.err;
        if (checked == gitKept) continue;
        ++failures;
        std::string shownPatterns;
        for (const std::string& pattern : patterns) shownPatterns += "  \"" + pattern + "\"\n";
        ADD_FAILURE() << "case " << number << " of seed " << seed << ", " << form.what << "\npatterns:\n"
                      << shownPatterns << "files:\n" << listed(files) << "git lists:\n" << listed(gitKept)
                      << "randveeg-check checks:\n" << listed(checked);
    }
}

}  // namespace
