// Internal interface of the text-window subsystem for the rest of the library.
#pragma once
#include <atomic>
#include <mutex>

#include "zeflib.h"

// Number of the text window that reads a line, plus 1; 0 while no line input runs.
extern std::atomic<int> zef_input_owner;
// The recursive lock of the text subsystem (table, device contexts, line input).
std::recursive_mutex& TextLock();
