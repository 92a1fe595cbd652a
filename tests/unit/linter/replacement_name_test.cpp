// The new files that --fix writes beside their originals, as a walk meets
// them: any run's are passed over, anything else is a file of the tree.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "linter/fix/replacement_name.h"

namespace {

TEST(ReplacementName, AWalkPassesOverTheNewFilesOfAnyRun)
{
    const struct {
        std::string name;
        bool passedOver;
    } cases[] = {
        {".~rvcA1b2C3", true},
        {".~rvc000000", true},
        {".~rvczzzzzz", true},
        {".~rvcA1b2C", false},     // one short
        {".~rvcA1b2C3x", false},   // one long: a user's name
        {".~rvcA1b-C3", false},
        {"~rvcA1b2C3x", false},    // not hidden
        {"..~rvcA1b2C", false},
        {".~RVCA1b2C3", false},
        {"a.txt", false},
        {".a.txt.randveeg-check-12-0", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isReplacementName(c.name), c.passedOver) << c.name;
}

// Show that every name drawn has the form the walk passes over, and that
// they differ.
TEST(ReplacementName, DrawnNamesHaveTheFormAndDiffer)
{
    std::set<std::string> drawn;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = drawReplacementName();
        EXPECT_TRUE(isReplacementName(name)) << name;
        drawn.insert(name);
    }
    EXPECT_GT(drawn.size(), 990u);
}

}  // namespace
