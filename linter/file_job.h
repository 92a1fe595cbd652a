// One file to check, as the walk hands it to the ordered run.
#pragma once

#include <string>

struct FileJob {
    std::string name;
    // Named on the command line or in a list of names, not found by a walk:
    // a file that is probably not text is then reported, not skipped.
    bool named = true;
};
