// Matching one directory entry's name against the name part of a pattern.
#pragma once

// "*" matches any run of bytes, also an empty one; "?" exactly one byte;
// every other byte matches itself, case-sensitively. A name that begins with
// "." matches only a pattern that begins with ".", as the shell hides such
// names.
bool wildcardMatch(const char* pattern, const char* name);
