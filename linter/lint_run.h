#pragma once

// The whole of randveeg-check: returns its exit status.
int checkRun(int argumentCount, char* arguments[]);
