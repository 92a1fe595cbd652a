// One file to check, as the walk hands it to the ordered run.
#pragma once

#include <string>

#include "linter/path_rules.h"

struct FileJob {
    std::string name;  // as opened, and as reported unless shownAs says
    // Named on the command line or in a list of names, not found by a walk.
    bool named = true;
    PathRules rules = {};
    // The name the reports give it, when not `name`: standard input, read
    // into a file of its own, is "(standard input)".
    std::string shownAs = {};
    const std::string& shown() const { return shownAs.empty() ? name : shownAs; }
};
