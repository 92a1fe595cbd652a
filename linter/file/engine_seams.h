// The seams the engine and randveeg's messages call, as this program
// supplies them: breaks are the process's affair (linter/break_watch.h), and messages
// go into the report of the file being checked on this thread.
#pragma once

#include <string>

#include <functional>

// Until the next call, messagePrint on this thread appends to `into`
// (nullptr: drops them) and then calls `afterEach`, when given.
void captureMessages(std::string* into, const std::function<void()>* afterEach = nullptr);
