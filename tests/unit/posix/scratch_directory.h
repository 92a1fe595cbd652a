// A directory of each test's own on the real file system, removed after
// it with whatever it holds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>
#include <string>

class ScratchDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "randveeg-posix-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(base); }

    std::filesystem::path base;
};
