#include "checker/engine/run_hold.h"

#include "checker/engine/break_handler.h"
#include "platform/doscalls.h"
#include "platform/runtime.h"

void releaseFileAndBuffers(RunHold* hold)
{
    if (hold->fileOpen) {
        DosClose(hold->file);
        hold->fileOpen = false;
    }
    if (hold->sourceStream != nullptr) {
        textStreamClose(hold->sourceStream);
        hold->sourceStream = nullptr;
    }
    if (hold->readBuffer != nullptr) {
        if (hold->lentMemory == nullptr) heapFree(hold->readBuffer);
        hold->readBuffer = nullptr;
    }
    if (hold->lineCopy != nullptr) {
        if (hold->lentMemory == nullptr) heapFree(hold->lineCopy);
        hold->lineCopy = nullptr;
    }
}

void removeBreakRegistration(RunHold* hold)
{
    if (hold->breakRegistration == nullptr) return;
    // Written out while breaks are still taken: a break during this write
    // changes nothing, and a second one ends the write, not the process.
    outputFlush();
    DosUnsetExceptionHandler(hold->breakRegistration);
    hold->breakRegistration = nullptr;
}

void releaseRun(RunHold* hold)
{
    releaseFileAndBuffers(hold);
    removeBreakRegistration(hold);
}

bool windDownAtCheckpoint(RunHold* hold)
{
    if (!breakCheckpoint()) return false;
    releaseRun(hold);
    return true;
}
