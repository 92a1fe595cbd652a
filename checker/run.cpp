#include "run.h"

#include "../platform/runtime.h"
#include "arguments.h"
#include "census.h"
#include "messages.h"
#include "resolution.h"
#include "scan.h"

int randveegRun(int argumentCount, char* arguments[])
{
    messagePrint(msgEmptyLine);
    if (argumentRefused(argumentCount, arguments)) {
        printUsageText();
        return 0;
    }

    char sourceName[sourceNameSize] = {};
    if (!resolveSourceName(arguments[1], sourceName)) return 0;

    RunHold hold = {};
    EXCEPTIONREGISTRATIONRECORD breakRegistration = {};
    ULONGLONG fileSize = 0;
    if (!openAndAllocate(sourceName, &hold, &fileSize)) return 0;
    registerBreakHandler(&hold, &breakRegistration);
    if (!lineEndCensus(sourceName, fileSize, &hold)) return 0;
    trailingBlankScan(sourceName, &hold);
    return 0;
}
