// platform/memory/memory.cpp — DosAllocMem and DosFreeMem over the layer's low-memory allocator.
// Relies on platform/memory/tiled for blocks at tile-aligned addresses below 512 MB.
#include "platform/memory/memory.h"

#include <sys/mman.h>

#include "platform/ipc/sharedmem.h"
#include "platform/memory/tiled.h"

static_assert(PAG_READ == LowRead && PAG_WRITE == LowWrite && PAG_EXECUTE == LowExecute,
              "the access bits are passed on as they are");

APIRET DosAllocMem(PPVOID base, ULONG size, ULONG flags) {
    constexpr ULONG Access = PAG_READ | PAG_WRITE | PAG_EXECUTE;
    constexpr ULONG Known = Access | PAG_GUARD | PAG_COMMIT | OBJ_TILE | OBJ_ANY;
    if (base == nullptr || size == 0 || (flags & Access) == 0 || (flags & ~Known) != 0) return ERROR_INVALID_PARAMETER;
    ULONG access = (flags & PAG_COMMIT) ? (flags & Access) : 0;
    void* p = AllocateLowMemory(size, access, LowMemoryOwner::Private);
    if (p == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    *base = p;
    return NO_ERROR;
}

APIRET DosFreeMem(PVOID base) {
    // One call frees both kinds, as on OS/2: shared objects live in a range of their own.
    if (IsSharedAddress(base)) return FreeSharedObject(base);
    return FreeLowMemory(base, LowMemoryOwner::Private);
}

int PageProtection(ULONG pagFlags) {
    int protection = PROT_NONE;
    if (pagFlags & PAG_READ) protection |= PROT_READ;
    if (pagFlags & PAG_WRITE) protection |= PROT_READ | PROT_WRITE;
    if (pagFlags & PAG_EXECUTE) protection |= PROT_READ | PROT_EXEC;
    return protection;
}
