// The program's entry routine: one run from the argument to the outcome.
#pragma once

// Always returns 0: the outcome is told by the output alone.
int randveegRun(int argumentCount, char* arguments[]);
