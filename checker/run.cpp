#include "checker/run.h"

#include "checker/arguments.h"
#include "checker/catalogue_sink.h"
#include "checker/engine/examine.h"
#include "checker/engine/run_hold.h"
#include "checker/messages.h"
#include "checker/resolution.h"
#include "platform/runtime.h"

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
