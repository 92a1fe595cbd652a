#include "../platform/runtime.h"
#include "run.h"

int main(int argumentCount, char* arguments[])
{
    processStart();
    return randveegRun(argumentCount, arguments);
}
