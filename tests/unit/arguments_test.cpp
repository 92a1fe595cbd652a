#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/arguments.h"

namespace {

struct ArgumentCase {
    std::vector<std::string> arguments;  // element 0 included
    bool refused;
};

// Show which command lines get the usage text: only a missing, empty or
// surplus argument, or exactly "/?" or "-?". (What the program then prints
// is tests/e2e/usage_e2e_test.cpp's.)
TEST(ArgumentTest, OnlyTheUsageFormsAreRefused)
{
    const ArgumentCase cases[] = {
        {{"randveeg"}, true},
        {{"randveeg", "a", "b"}, true},
        {{"randveeg", "a", "b", "c"}, true},
        {{"randveeg", ""}, true},
        {{"randveeg", "/?"}, true},
        {{"randveeg", "-?"}, true},
        {{"randveeg", "/?", "a.txt"}, true},
        {{"randveeg", "a.txt", "-?"}, true},
        {{"randveeg", "a.txt"}, false},
        {{"randveeg", "/?x"}, false},
        {{"randveeg", "-x"}, false},
        {{"randveeg", "-?-"}, false},
        {{"randveeg", "?"}, false},
        {{"randveeg", "x?"}, false},
        {{"randveeg", "/"}, false},
        {{"randveeg", "-"}, false},
        {{"randveeg", "?/"}, false},
    };
    for (const ArgumentCase& c : cases) {
        std::vector<std::string> copies = c.arguments;
        std::vector<char*> vector;
        for (std::string& s : copies) vector.push_back(s.data());
        vector.push_back(nullptr);
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "(none)");
        EXPECT_EQ(argumentRefused(static_cast<int>(c.arguments.size()), vector.data()), c.refused);
    }
}

}  // namespace
