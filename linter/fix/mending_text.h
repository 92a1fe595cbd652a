// What --fix did with a file, in words: the locale's language, or English
// where machines read it.
#pragma once

#include <string>

#include "linter/report.h"

std::string mendingMessage(const Mending& mending, bool translated);
// JSON's names of the kinds of fix, and of why a file was left alone.
const char* leftAloneName(Mending::Outcome outcome);
