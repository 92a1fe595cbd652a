// <windows.h> beside the layer's own names: the Control Program's types
// come first, and Windows's own ULONG and HFILE, of other widths, are read
// under other names, so that the layer's mean what they mean everywhere.
// Its NO_ERROR and ERROR_NO_MORE_FILES are macros of the layer's values.
#pragma once

#include "platform/os2types.h"

#define ULONG WINDOWS_ULONG
#define HFILE WINDOWS_HFILE
#include <windows.h>
#undef ULONG
#undef HFILE

// The console's events that end a run as a break: Ctrl+C and Ctrl+Break,
// the console's close, the user's logoff and the system's shutdown.
inline bool isBreakEvent(DWORD event)
{
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
           event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}
