// base/stackcheck.h — the depth check of the interpreter stack.
// The run sequence sets StackLimit to the lowest address the interpreter may use.
#pragma once
#include <cstdint>

#include "base/limits.h"

// Lowest safe address of the stack the script runs on; null until the stack is set up
// (then no check is made). An ending signal raises it, so that the next check fails and takes
// the signal (base/safepoint.h).
extern char* StackLimit;

// True when the running code is within Limits::StackReserve of limit.
[[gnu::always_inline]] inline bool StackBelowReserve(const char* limit) {
    char here;
    return reinterpret_cast<uintptr_t>(&here) < reinterpret_cast<uintptr_t>(limit) + Limits::StackReserve;
}

// The check failed: at a safe point an ending signal is taken here (never returns); else true
// when the stack really is exhausted (base/safepoint.cpp).
bool StackCheckFailed(bool safePoint);

// True when the running code is within Limits::StackReserve of the end of its stack; the
// caller reports message 67 instead of overrunning it. A safe point of the interpreter (a
// call, a statement list, an expression): a pending ending signal is taken here.
inline bool StackExhausted() {
    return StackLimit != nullptr && StackBelowReserve(StackLimit) && StackCheckFailed(true);
}

// The same in the middle of an operation on values, which must not be left half done: a
// pending signal waits for the next safe point.
inline bool StackExhaustedInValue() {
    return StackLimit != nullptr && StackBelowReserve(StackLimit) && StackCheckFailed(false);
}
