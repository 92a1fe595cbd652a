// Runs the checker in-process against the fake platform.
#pragma once

#include <string>
#include <vector>

#include "fake_platform.h"
#include "run.h"

// Runs randveeg with one argument and returns its exit status.
inline int runChecker(const std::string& argument)
{
    std::string program = "randveeg";
    std::string copy = argument;
    char* arguments[] = {program.data(), copy.data(), nullptr};
    return randveegRun(2, arguments);
}

// The fake's events without the prints: what was acquired and given back.
inline std::vector<std::string> resourceEvents()
{
    std::vector<std::string> result;
    for (const std::string& e : fake::events())
        if (e != "print") result.push_back(e);
    return result;
}

using Events = std::vector<std::string>;
