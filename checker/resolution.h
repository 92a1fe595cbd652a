// Turns the argument into the name of one existing entry of the file system.
#pragma once

// Fills sourceName (CCHMAXPATH bytes) and returns true, or prints the one
// message of the failure and returns false. Holds nothing afterwards.
bool resolveSourceName(const char* argument, char* sourceName);
