/*
 * Decides from the argument count and the text of the single argument whether the usage text is
 * due, and prints that text as six messages in sequence.
 */
#include "checker/arguments.h"

#include "checker/messages.h"
#include "platform/runtime.h"

namespace {

bool isHelpRequest(const char* argument)
{
    // Each test guards the next, so a short string is not read past its zero; "/?x" is no help
    // request.
    return (argument[0] == '/' || argument[0] == '-') && argument[1] == '?' && argument[2] == '\0';
}

}  // namespace

bool argumentRefused(int argumentCount, char* arguments[])
{
    // The count includes the program's name, so 2 means one argument, and arguments[1] exists
    // below.
    if (argumentCount != 2) return true;
    const char* argument = arguments[1];
    return argument[0] == '\0' || isHelpRequest(argument);
}

void printUsageText()
{
    messagePrint(msgUsage1);
    messagePrint(msgUsage2);
    messagePrint(msgUsage3);
    messagePrint(msgUsage4);
    messagePrint(msgUsage5);
    messagePrint(msgUsage6);
}
