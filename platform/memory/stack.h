// platform/memory/stack.h — a large stack of its own for the interpreter, and running code on it.
// The stack lies in the low 512 MB of the address space when it can, as 16-bit calls need.
#pragma once
#include <cstddef>

struct StackRegion {
    char* low;   // lowest usable address (a guard page lies below it)
    char* high;  // one past the highest usable address
};

// Maps a stack of `size` bytes (rounded up to whole pages) with an inaccessible guard page
// below it, in the low 512 MB when that space has room, else anywhere. False when no memory.
bool CreateStack(StackRegion* region, size_t size);

// Calls function(argument) on the region's stack, on the same thread, and returns when it
// returns. The function may also end the process without returning; a long jump must not
// leave it for a point outside.
void RunOnStack(const StackRegion* region, void (*function)(void*), void* argument);

// True when the address lies in the low 512 MB (where 16-bit code can reach it).
inline bool IsLowAddress(const void* p) { return reinterpret_cast<size_t>(p) < 0x20000000u; }
