/*
 * Checks the argument, resolves it to one name and hands that to the examination. Refusals are
 * printed directly and never reach the sink.
 */
#include "checker/run.h"

#include "checker/arguments.h"
#include "checker/catalogue_sink.h"
#include "checker/engine/examine.h"
#include "checker/engine/run_hold.h"
#include "checker/messages.h"
#include "checker/resolution.h"
#include "platform/runtime.h"

bool runOnArgument(int argumentCount, char* arguments[], const CheckSink* sink)
{
    messagePrint(msgEmptyLine);
    if (argumentRefused(argumentCount, arguments)) {
        printUsageText();
        return false;
    }

    // Holds the name and its terminating zero, so the longest name has sourceNameSize - 1
    // characters.
    char sourceName[sourceNameSize] = {};
    if (!resolveSourceName(arguments[1], sourceName)) return false;

    examineFile(sourceName, sink);
    return true;
}

int randveegRun(int argumentCount, char* arguments[])
{
    runOnArgument(argumentCount, arguments, &catalogueSink);
    return 0;
}
