/*
 * Passes the command line on to checkRun and returns its result as the exit status.
 */
#include "run.h"

int main(int argumentCount, char* arguments[])
{
    return checkRun(argumentCount, arguments);
}
