// git started on Windows (linter/rules/git_process_win32.cpp), shown with
// a stand-in git.exe (tests/wine/git_stand_in.cpp) first on PATH: the
// arguments reach it as given, the run's paths in git's form; its input
// is written and its output read as records; what it says on standard
// error is its failure's reason; the settings reach its environment, and
// it runs in the directory asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linter/rules/git_process.h"
#include "platform/win32/windows_api.h"

namespace {

class GitProcessWin32Test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The stand-in's directory, as the system names it (Z:\...): git is
        // looked for in PATH's absolute directories, once for the run.
        wchar_t directory[MAX_PATH];
        const std::string given = RANDVEEG_GIT_STAND_IN_DIR;
        const std::wstring wide(given.begin(), given.end());
        ASSERT_NE(GetFullPathNameW(wide.c_str(), MAX_PATH, directory, nullptr), 0u);
        ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", directory));
    }

    static std::string output(GitProcess& git)
    {
        std::string out;
        char block[4096];
        for (ssize_t got; (got = git.read(block, sizeof block)) > 0;) out.append(block, static_cast<std::size_t>(got));
        return out;
    }
};

TEST_F(GitProcessWin32Test, ArgumentsReachGitAsGivenAndPathsInItsForm)
{
    const std::vector<std::string> given = {"plain",      "two words",   "quote\"d",  "back\\slash\\",
                                            "trail\\\\",  "",            "\xC3\xBC-\xE6\x97\xA5", "/C:/x/y",
                                            "--opt=/C:/z", "NAME=/D:/w", ":(top)a b"};
    const std::vector<std::string> received = {"plain",     "two words",   "quote\"d", "back\\slash\\",
                                               "trail\\\\", "",            "\xC3\xBC-\xE6\x97\xA5", "C:/x/y",
                                               "--opt=C:/z", "NAME=D:/w",  ":(top)a b"};
    std::vector<std::string> arguments = {"args"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    int failure = 0;
    std::unique_ptr<GitProcess> git = GitProcess::start(arguments, "", false, &failure);
    ASSERT_NE(git, nullptr) << failure;
    GitRecords records(*git);
    std::vector<std::string> got;
    for (std::string_view record; records.next(&record);) got.emplace_back(record);
    EXPECT_TRUE(git->finish());
    EXPECT_EQ(got, received);
}

TEST_F(GitProcessWin32Test, InputIsWrittenAndOutputRead)
{
    int failure = 0;
    std::unique_ptr<GitProcess> git = GitProcess::start({"cat"}, "", true, &failure);
    ASSERT_NE(git, nullptr) << failure;
    const std::string bytes = std::string("one\0two\r\n", 9) + std::string(3000, 'x');
    EXPECT_TRUE(git->write(bytes));
    git->closeInput();
    EXPECT_EQ(output(*git), bytes);
    EXPECT_TRUE(git->finish());
}

TEST_F(GitProcessWin32Test, AFailureIsToldInGitsWords)
{
    int failure = 0;
    std::unique_ptr<GitProcess> git = GitProcess::start({"fail"}, "", false, &failure);
    ASSERT_NE(git, nullptr) << failure;
    EXPECT_EQ(output(*git), "");
    std::string said;
    EXPECT_FALSE(git->finish(&said));
    EXPECT_EQ(said, "fatal: it failed");
    EXPECT_EQ(git->said(), "warning: first\r\nfatal: it failed\r\n\tadvice after it\r\n");
}

TEST_F(GitProcessWin32Test, SettingsAndTheDirectoryReachIt)
{
    int failure = 0;
    std::unique_ptr<GitProcess> git =
        GitProcess::start({"env", "GIT_INDEX_FILE"}, "", false, &failure, {"GIT_INDEX_FILE=/C:/repo/.git/x"});
    ASSERT_NE(git, nullptr) << failure;
    EXPECT_EQ(output(*git), "C:/repo/.git/x");
    EXPECT_TRUE(git->finish());

    wchar_t system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    char narrow[MAX_PATH * 3];
    ASSERT_GT(WideCharToMultiByte(CP_UTF8, 0, system, -1, narrow, sizeof narrow, nullptr, nullptr), 0);
    std::string run = narrow;
    for (char& c : run)
        if (c == '\\') c = '/';
    git = GitProcess::start({"cwd"}, "/" + run, false, &failure);
    ASSERT_NE(git, nullptr) << failure;
    EXPECT_EQ(output(*git), narrow);
    EXPECT_TRUE(git->finish());
}

}  // namespace
