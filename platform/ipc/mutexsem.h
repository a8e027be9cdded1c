// platform/ipc/mutexsem.h — OS/2 mutex semaphores, private or shared between processes, by handle
// or by name. Relies on the registry in /dev/shm (registry.h): each is a robust, process-shared
// pthread mutex there, so that one whose owner dies is handed on with ERROR_SEM_OWNER_DIED.
#pragma once
#include "platform/ipc/eventsem.h"
#include "platform/os2.h"

using HMTX = ULONG;  // handle: (generation << 16) | (0x4000 + slot + 1), never 0
using PHMTX = HMTX*;

inline constexpr APIRET ERROR_TOO_MANY_SEM_REQUESTS = 103;
inline constexpr APIRET ERROR_SEM_OWNER_DIED = 105;
inline constexpr APIRET ERROR_NOT_OWNER = 288;
inline constexpr APIRET ERROR_SEM_BUSY = 301;

// Creates a mutex semaphore and stores its handle in *mutex; `owned` true makes this process
// its owner with one request. DC_SEM_SHARED, or a name ("\\SEM32\\..."), makes it shared as for
// event semaphores; semaphore names are one name space for both kinds. The creator has it open
// once. Returns 0; ERROR_INVALID_PARAMETER (null pointer, other attribute bits);
// ERROR_INVALID_NAME; ERROR_DUPLICATE_NAME; ERROR_TOO_MANY_SEMAPHORES; ERROR_NOT_ENOUGH_MEMORY
// when there is no registry.
APIRET DosCreateMutexSem(PCSZ name, PHMTX mutex, ULONG attributes, BOOL owned);

// Opens the mutex semaphore named `name` (its handle goes into *mutex), or with `name` null the
// one whose handle is in *mutex. Each open counts. Returns 0; ERROR_INVALID_HANDLE;
// ERROR_SEM_NOT_FOUND, ERROR_INVALID_NAME; ERROR_TOO_MANY_OPENS; ERROR_INVALID_PARAMETER.
APIRET DosOpenMutexSem(PCSZ name, PHMTX mutex);

// Closes one open; when no process has it open any more the semaphore ends. Returns 0;
// ERROR_INVALID_HANDLE; ERROR_SEM_BUSY when this process owns it (it must release it first).
APIRET DosCloseMutexSem(HMTX mutex);

// Waits until this process owns the semaphore, at most `timeout` milliseconds
// (SEM_INDEFINITE_WAIT, SEM_IMMEDIATE_RETURN); the owner's requests are counted (OS/2's mutexes
// are recursive) and each needs its release. Returns 0; ERROR_TIMEOUT; ERROR_SEM_OWNER_DIED when
// the owner ended without releasing it (this process owns it now, with one request);
// ERROR_TOO_MANY_SEM_REQUESTS after 65535 requests; ERROR_INVALID_HANDLE.
APIRET DosRequestMutexSem(HMTX mutex, ULONG timeout);

// Takes back one request of the owner; the last lets the next waiter have it. Returns 0;
// ERROR_NOT_OWNER when this process does not own it; ERROR_INVALID_HANDLE.
APIRET DosReleaseMutexSem(HMTX mutex);

// The owner's process and thread id (the one thread of a Tamro process is 1) and its requests
// not yet released; all 0 when nobody owns it. Returns 0; ERROR_SEM_OWNER_DIED when the owner
// ended without releasing it (its ids and requests are still given); ERROR_INVALID_HANDLE;
// ERROR_INVALID_PARAMETER for null pointers.
APIRET DosQueryMutexSem(HMTX mutex, PID* owner, TID* thread, PULONG requests);
