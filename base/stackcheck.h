// base/stackcheck.h — the depth check of the interpreter stack.
// The run sequence sets StackLimit to the lowest address the interpreter may use.
#pragma once
#include <cstdint>

#include "base/limits.h"

// Lowest safe address of the stack the script runs on; null until the stack is set up
// (then no check is made). An ending signal raises it, so that the next check fails and takes
// the signal (base/safepoint.h).
extern char* StackLimit;

// True when the running code is within Limits::StackReserve of StackLimit.
[[gnu::always_inline]] inline bool StackBelowReserve() {
    char here;
    return reinterpret_cast<uintptr_t>(&here) < reinterpret_cast<uintptr_t>(StackLimit) + Limits::StackReserve;
}

// The check failed: an ending signal is taken here (never returns); else true, the stack is
// exhausted (base/safepoint.cpp).
bool StackCheckFailed();

// True when the running code is within Limits::StackReserve of the end of its stack; the
// caller reports message 67 instead of overrunning it.
inline bool StackExhausted() {
    return StackLimit != nullptr && StackBelowReserve() && StackCheckFailed();
}
