// base/memory.cpp — checked allocation and the out-of-memory handler of operator new.
// Relies on ReportError, which ends the program.
#include "base/memory.h"

#include <cstdlib>
#include <new>

#include "base/messages.h"

void* CheckedAlloc(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (p == nullptr) ReportError(67);
    return p;
}

void* CheckedRealloc(void* block, size_t size) {
    void* p = realloc(block, size == 0 ? 1 : size);
    if (p == nullptr) ReportError(67);
    return p;
}

void OutOfMemoryHandler() { ReportError(67); }

void InstallOutOfMemoryHandler() { std::set_new_handler(OutOfMemoryHandler); }
