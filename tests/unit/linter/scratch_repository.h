// A git repository of the test's own in a temporary directory, and git run
// in it through the program's own runner.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "linter/rules/git_process.h"

class ScratchRepository : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/scratch-repository-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        top_ = std::string(pattern) + "/";
        ASSERT_TRUE(git({"init", "-q"}));
    }
    void TearDown() override { std::filesystem::remove_all(top_); }

    // Runs git in the repository, `input` on its standard input (none when
    // empty); true when it exited 0, its output in `out`, and otherwise its
    // own words in `said` (or "not started: " and errno).
    bool git(const std::vector<std::string>& arguments, std::string* out = nullptr, const std::string& input = "",
             std::string* said = nullptr) const
    {
        int failure = 0;
        auto process = GitProcess::start(arguments, top_, !input.empty(), &failure);
        if (!process) {
            if (said != nullptr) *said = "not started: " + std::to_string(failure);
            return false;
        }
        if (!input.empty()) {
            process->write(input);
            process->closeInput();
        }
        char block[7];  // reads of a few bytes at a time
        for (ssize_t got; (got = process->read(block, sizeof block)) > 0;)
            if (out != nullptr) out->append(block, static_cast<std::size_t>(got));
        return process->finish(said);
    }

    std::string top_;  // with a final "/"
};
