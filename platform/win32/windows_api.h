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
