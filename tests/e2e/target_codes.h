// What the tested binary's platform layer says where Linux and Windows
// differ: the codes its messages show (Linux errno values, or the Windows
// system's), and what separates directories in a name.
#pragma once

#include <cerrno>

#ifdef RANDVEEG_TARGET_WINDOWS
inline constexpr unsigned directoryOpenRefused = 5;  // ERROR_ACCESS_DENIED
inline constexpr unsigned unreadableOpenRefused = 5;
inline constexpr bool backslashSeparatesDirectories = true;
// A program a Ctrl+C ended: STATUS_CONTROL_C_EXIT (0xC000013A), of which
// wine hands on the low byte as the exit status.
inline constexpr int controlCExitUnderWine = 0x3A;
#else
inline constexpr unsigned directoryOpenRefused = EISDIR;
inline constexpr unsigned unreadableOpenRefused = EACCES;
inline constexpr bool backslashSeparatesDirectories = false;
static_assert(EISDIR == 21 && EACCES == 13, "the codes of the refusals are the Linux errno values");
#endif
