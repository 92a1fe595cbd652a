// The command line: exactly one argument, the file's name or pattern.
#pragma once

// True when the usage text is due instead of a run: no argument or more
// than one, an empty one, or exactly "/?" or "-?".
bool argumentRefused(int argumentCount, char* arguments[]);

void printUsageText();
