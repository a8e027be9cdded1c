// base/stackcheck.h — the depth check of the interpreter stack.
// The run sequence sets StackLimit to the lowest address the interpreter may use.
#pragma once
#include <cstdint>

#include "base/limits.h"

// Lowest safe address of the stack the script runs on; null until the stack is set up
// (then no check is made).
extern char* StackLimit;

// True when the running code is within Limits::StackReserve of the end of its stack; the
// caller reports message 67 instead of overrunning it.
inline bool StackExhausted() {
    char here;
    return StackLimit != nullptr &&
           reinterpret_cast<uintptr_t>(&here) < reinterpret_cast<uintptr_t>(StackLimit) + Limits::StackReserve;
}
