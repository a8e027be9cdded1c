// platform/memory/memory.h — the OS/2 private memory services: DosAllocMem and DosFreeMem.
// Objects are whole tiles in the low 512 MB, as every private object of an OS/2 2.x process is.
#pragma once
#include "platform/memory/access.h"  // CheckMemoryAccess
#include "platform/os2.h"

// Allocation flags of DosAllocMem.
inline constexpr ULONG PAG_READ = 0x0001;
inline constexpr ULONG PAG_WRITE = 0x0002;
inline constexpr ULONG PAG_EXECUTE = 0x0004;
inline constexpr ULONG PAG_GUARD = 0x0008;   // accepted; no guard page is made
inline constexpr ULONG PAG_COMMIT = 0x0010;  // without it the object is reserved, not accessible
inline constexpr ULONG OBJ_TILE = 0x0040;    // every object is tiled here anyway
inline constexpr ULONG OBJ_ANY = 0x0400;     // accepted; objects still lie low

// Allocates a private memory object of `size` bytes (rounded up to 64 KB) and writes its
// address to *base. The pages are zeroed and, with PAG_COMMIT, accessible as the PAG_ bits
// say (write implies read); without it they are reserved and any access faults. Returns
// NO_ERROR, ERROR_INVALID_PARAMETER (size 0, no access bit, unknown flags, null base) or
// ERROR_NOT_ENOUGH_MEMORY (no room left in the low 512 MB).
APIRET DosAllocMem(PPVOID base, ULONG size, ULONG flags);

// Frees the private object that begins at `base`, or ends this process's access to the shared
// object that begins there (sharedmem.h). NO_ERROR, or ERROR_INVALID_ADDRESS when no object of
// DosAllocMem or DosAllocSharedMem begins there (the layer's own low memory cannot be freed
// this way).
APIRET DosFreeMem(PVOID base);

// The mmap protection of OS/2's PAG_READ, PAG_WRITE and PAG_EXECUTE bits (x86 pages cannot be
// write-only or execute-only, so both also read).
int PageProtection(ULONG pagFlags);
