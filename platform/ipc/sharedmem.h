// platform/ipc/sharedmem.h — OS/2 shared memory: named, gettable and giveable objects at the same
// address in every process that has access. Relies on the registry in /dev/shm (registry.h).
#pragma once
#include "platform/memory/memory.h"
#include "platform/os2.h"

// The PAG_ flags, OBJ_TILE and OBJ_ANY are those of DosAllocMem; two more say who else may
// have access to a shared object.
inline constexpr ULONG OBJ_GIVEABLE = 0x0100;
inline constexpr ULONG OBJ_GETTABLE = 0x0200;

inline constexpr const char* SharedMemNamePrefix = "\\SHAREMEM\\";  // every shared memory name starts so
inline constexpr APIRET ERROR_ALREADY_EXISTS = 183;

// Prepares this process for the shared services: reserves the shared address range (128 MB at
// PlatformLimits::SharedArenaBase, no memory committed), and arranges that at exit the
// process gives up every object, semaphore and record it holds, and that a forked child
// starts without the parent's rights. Runs by itself before main; programs call it first
// thing as well, and every service calls it, so calling it again does nothing. Touches no
// file: the registry is opened by the first service that needs it. False when the range is
// taken by something else (then shared memory fails with ERROR_NOT_ENOUGH_MEMORY).
bool InitializeSharedServices();

// Why the shared services cannot be had, as a phrase ("/dev/shm/tamro-1000-v2-5f6ae0: No space
// left on device", "4095 processes of the user use the shared services already"); null while
// nothing has failed.
const char* SharedServicesFailure();

// Allocates a shared object of `size` bytes (rounded up to whole pages) and stores
// its address in *address: a multiple of 64 KB in the shared range, not used by any other
// object of any process. `flags` is PAG_READ / PAG_WRITE / PAG_EXECUTE (at least one) with
// PAG_COMMIT, PAG_GUARD, OBJ_TILE, OBJ_ANY and OBJ_GIVEABLE / OBJ_GETTABLE. The calling
// process has access with the PAG_ rights given. The pages are zeroed; without PAG_COMMIT
// they are only reserved and every access faults, in every process, as with DosAllocMem
// (DosSetMem, which would commit them, is not provided). A name ("\SHAREMEM\..." in any case,
// '/' for '\') lets any process of the user have the object with DosGetNamedSharedMem while it
// lives. Returns 0; ERROR_INVALID_PARAMETER for a null address, a zero size or bad flags;
// ERROR_INVALID_NAME; ERROR_ALREADY_EXISTS (an object of that name lives); ERROR_NOT_ENOUGH_MEMORY
// when the range or the registry has no room.
APIRET DosAllocSharedMem(PPVOID address, PCSZ name, ULONG size, ULONG flags);

// Gives the calling process access to the gettable object that starts at `address`, mapped at
// that address with the PAG_ rights in `flags`. Access already held is kept as it is.
// Returns 0; ERROR_INVALID_PARAMETER for bad flags; ERROR_INVALID_ADDRESS when no object
// starts there; ERROR_ACCESS_DENIED when the object is not gettable; ERROR_NOT_ENOUGH_MEMORY
// when it cannot be mapped.
APIRET DosGetSharedMem(PVOID address, ULONG flags);

// Gives the calling process access to the object named `name`, mapped at its address (stored in
// *address) with the PAG_ rights in `flags`; access already held is kept. Returns 0;
// ERROR_INVALID_PARAMETER for null pointers or bad flags; ERROR_INVALID_NAME;
// ERROR_FILE_NOT_FOUND when no object of that name lives; ERROR_NOT_ENOUGH_MEMORY when it
// cannot be mapped.
APIRET DosGetNamedSharedMem(PPVOID address, PCSZ name, ULONG flags);

// Gives process `pid` access to the giveable object at `address`, which the caller has access
// to, with the PAG_ rights in `flags`. The receiver maps it at the same address when it next
// fetches a message (WinGetMsg), returns from DosWaitEventSem, or calls AcceptGivenSharedMem:
// so it is usable by the time the receiver handles the next message posted after this call.
// Returns 0; ERROR_INVALID_PARAMETER for bad flags; ERROR_INVALID_ADDRESS when the caller has
// no object there; ERROR_ACCESS_DENIED when it is not giveable or pid belongs to another
// user; ERROR_INVALID_PROCID when pid is no live process; ERROR_NOT_ENOUGH_MEMORY when the
// registry has no record for the receiver.
APIRET DosGiveSharedMem(PVOID address, PID pid, ULONG flags);

// Bytes of the shared range that no object of any process occupies (0 when the range could
// not be reserved).
ULONG FreeSharedMemory();

// True when address lies in the shared range (DosFreeMem hands such addresses here).
bool IsSharedAddress(const void* address);

// DosFreeMem for the shared range: ends the calling process's access to the shared object at
// `address` and unmaps it here; the object itself is freed when no process has access any
// more. Returns 0, or ERROR_INVALID_ADDRESS when the process has no object starting there.
APIRET FreeSharedObject(PVOID address);

// Maps the objects that other processes have given to this one since the last call. Cheap
// when nothing was given (one atomic read). WinGetMsg and DosWaitEventSem call it.
void AcceptGivenSharedMem();
