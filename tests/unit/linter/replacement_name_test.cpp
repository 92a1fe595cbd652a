// The new files that --fix writes beside their originals, as a walk meets
// them: this run's are passed over, anything else is a file of the tree.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "linter/fix/replacement_name.h"

namespace {

TEST(ReplacementName, AWalkPassesOverOnlyThisRunsNewFiles)
{
    const std::string pid = std::to_string(getpid());
    const struct {
        std::string name;
        bool passedOver;
    } cases[] = {
        {".a.txt.randveeg-check-" + pid + "-0", true},
        {".a.randveeg-check-" + pid + ".txt.randveeg-check-" + pid + "-12", true},
        {".a.txt.randveeg-check-" + pid + "1-0", false},  // another run's
        {".a.txt.randveeg-check-" + pid + "-", false},
        {".a.txt.randveeg-check-" + pid + "-0x", false},
        {"a.txt.randveeg-check-" + pid + "-0", false},  // not hidden: a user's file
        {"a.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isOwnReplacement(c.name), c.passedOver) << c.name;
}

}  // namespace
