#pragma once

// Opens an existing file read-only and not inherited; refuses a directory.
// Returns the descriptor, or minus the errno of the failure.
int openForReading(const char* fileName, bool sequential);
