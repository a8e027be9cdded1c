// platform/memory/memory.cpp — DosAllocMem and DosFreeMem over the layer's low-memory allocator.
// Relies on platform/memory/tiled for blocks at tile-aligned addresses below 512 MB.
#include "platform/memory/memory.h"

#include <cerrno>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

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

namespace {

// One piece of CheckMemoryAccess: the kernel reads the bytes of this process into a buffer of
// ours, and for a write writes them back where they were.
// Where the system refuses those calls (a sandbox), a pipe does the same: the kernel reads the
// bytes into it and, for a write, back from it.
bool KernelCopies(uintptr_t address, size_t n, bool write) {
    char buffer[4096];
    iovec local = {buffer, n};
    iovec remote = {reinterpret_cast<void*>(address), n};
    pid_t self = getpid();
    ssize_t got = process_vm_readv(self, &local, 1, &remote, 1, 0);
    if (got == static_cast<ssize_t>(n))
        return !write || process_vm_writev(self, &local, 1, &remote, 1, 0) == static_cast<ssize_t>(n);
    if (got >= 0 || errno == EFAULT) return false;
    int ends[2];
    if (pipe(ends) != 0) return false;
    bool ok = ::write(ends[1], reinterpret_cast<void*>(address), n) == static_cast<ssize_t>(n);
    if (ok && write) ok = read(ends[0], reinterpret_cast<void*>(address), n) == static_cast<ssize_t>(n);
    close(ends[0]);
    close(ends[1]);
    return ok;
}

}  // namespace

APIRET CheckMemoryAccess(const void* address, ULONG size, bool write) {
    auto at = reinterpret_cast<uintptr_t>(address);
    if (size == 0) return NO_ERROR;
    if (at + size < at) return ERROR_INVALID_ADDRESS;  // wraps past the top of the address space
    while (size > 0) {
        size_t n = size < 4096 ? size : 4096;
        if (!KernelCopies(at, n, write)) return ERROR_INVALID_ADDRESS;
        at += n;
        size -= static_cast<ULONG>(n);
    }
    return NO_ERROR;
}

