/*
 * Runs the check and returns its result as the exit status; running out of memory gives 2.
 */
#include <cstdio>
#include <new>

#include "linter/lint_run.h"
#include "linter/texts.h"

int main(int argumentCount, char* arguments[])
{
    try {
        return checkRun(argumentCount, arguments);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "randveeg-check: %s\n", tr("out of memory"));
        return 2;
    }
}
