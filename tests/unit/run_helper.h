// Runs the checker in-process against the fake platform.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "checker/run.h"
#include "tests/fake/fake_platform.h"

// Runs randveeg with one argument and returns its exit status.
inline int runChecker(const std::string& argument)
{
    std::string program = "randveeg";
    std::string copy = argument;
    char* arguments[] = {program.data(), copy.data(), nullptr};
    return randveegRun(2, arguments);
}

// A fresh fake holding one file "f" with these bytes, each DosRead
// delivering at most readSize bytes (0: what it is asked for); runs
// randveeg on "f" and returns its exit status.
inline int runCheckerOn(const std::string& bytes, std::size_t readSize = 0)
{
    fake::reset();
    fake::setReadSize(readSize);
    fake::addFile("f", bytes);
    return runChecker("f");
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
