// libgit2 is opened only when a walk needs it; where it cannot be opened
// the walk must learn so, with the loader's reason, rather than crash on a
// missing call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linter/walk/git_library.h"

TEST(GitLibrary, OpensTheLibraryTheBuildWasConfiguredWith)
{
    const GitLibrary git;
    ASSERT_NE(git.calls(), nullptr) << git.failure();
    // Set up: a path that is in no repository is told apart from a failure
    // of the library.
    git_repository* repository = nullptr;
    EXPECT_NE(git.calls()->openRepository(&repository, "/proc"), 0);
    EXPECT_EQ(repository, nullptr);
}

TEST(GitLibrary, ALibraryThatCannotBeOpenedLeavesNoCallsAndSaysWhy)
{
    const GitLibrary git("libgit2-not-installed.so.0");
    EXPECT_EQ(git.calls(), nullptr);
    EXPECT_NE(git.failure().find("libgit2-not-installed.so.0"), std::string::npos) << git.failure();
}

TEST(GitLibrary, EveryCallOfTheTableIsBound)
{
    const GitLibrary git;
    ASSERT_NE(git.calls(), nullptr) << git.failure();
    // The table is function pointers only: a call left out of the loader's
    // list would stay null and crash the first run that needs it.
    static_assert(sizeof(GitCalls) % sizeof(void (*)()) == 0);
    constexpr std::size_t count = sizeof(GitCalls) / sizeof(void (*)());
    void (*entries[count])();
    std::memcpy(entries, git.calls(), sizeof entries);
    for (std::size_t at = 0; at < count; ++at) EXPECT_NE(entries[at], nullptr) << "call " << at;
}
