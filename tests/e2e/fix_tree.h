// The fixture of the end-to-end tests of --fix: a tree whose names can be
// listed (a copy left behind shows there), and runs under the fault shim.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/check_tree.h"

class FixTree : public CheckTree {
protected:
    // The names in a directory of the tree, its top by default.
    std::vector<std::string> namesInTree(const std::string& directory = "") const
    {
        std::vector<std::string> names;
        DIR* listed = opendir(directory.empty() ? tree.c_str() : path(directory).c_str());
        if (listed == nullptr) return names;
        while (const dirent* entry = readdir(listed)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(listed);
        std::sort(names.begin(), names.end());
        return names;
    }

    ProgramOptions shimmed(const std::vector<std::string>& settings) const
    {
        std::vector<std::string> environment = {std::string("LD_PRELOAD=") + RANDVEEG_FAULT_SHIM};
        environment.insert(environment.end(), settings.begin(), settings.end());
        return checkOptions(environment);
    }
};
