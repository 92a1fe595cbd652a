#include "checker/run.h"
#include "platform/runtime.h"

int main(int argumentCount, char* arguments[])
{
    processStart();
    arguments = processArguments(&argumentCount, arguments);
    const int status = randveegRun(argumentCount, arguments);
    outputFlush();  // what was printed after the break handler's registration went
    return status;
}
