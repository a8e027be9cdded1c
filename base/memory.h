// base/memory.h — allocation that never returns null: exhausted memory is message 67.
// Relies on the message table (base/messages.h) for the report.
#pragma once
#include <cstddef>

// malloc and realloc (a size of 0 taken as 1) that report message 67 instead of failing.
void* CheckedAlloc(size_t size);
void* CheckedRealloc(void* block, size_t size);

// Installed at start: makes every failed allocation, operator new included, report 67.
void OutOfMemoryHandler();
void InstallOutOfMemoryHandler();
