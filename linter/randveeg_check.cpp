#include "linter/lint_run.h"

int main(int argumentCount, char* arguments[])
{
    return checkRun(argumentCount, arguments);
}
