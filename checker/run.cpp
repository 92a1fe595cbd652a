#include "run.h"

#include "../platform/runtime.h"
#include "arguments.h"
#include "catalogue_sink.h"
#include "examine.h"
#include "messages.h"
#include "resolution.h"
#include "run_hold.h"

int randveegRun(int argumentCount, char* arguments[])
{
    messagePrint(msgEmptyLine);
    if (argumentRefused(argumentCount, arguments)) {
        printUsageText();
        return 0;
    }

    char sourceName[sourceNameSize] = {};
    if (!resolveSourceName(arguments[1], sourceName)) return 0;

    examineFile(sourceName, &catalogueSink);
    return 0;
}
