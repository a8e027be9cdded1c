// platform/ipc/eventsem.h — OS/2 event semaphores, private or shared between processes, opened by
// handle or by name. Relies on a system-wide table in /dev/shm (registry.h) and a futex in each slot.
#pragma once
#include "platform/os2.h"

using HEV = ULONG;  // handle: (generation << 16) | (slot + 1), never 0
using PHEV = HEV*;

inline constexpr ULONG DC_SEM_SHARED = 0x01;
inline constexpr ULONG SEM_INDEFINITE_WAIT = 0xFFFFFFFFu;  // -1
inline constexpr ULONG SEM_IMMEDIATE_RETURN = 0;

inline constexpr const char* SemaphoreNamePrefix = "\\SEM32\\";  // every semaphore name starts so

inline constexpr APIRET ERROR_TOO_MANY_SEMAPHORES = 100;
inline constexpr APIRET ERROR_SEM_NOT_FOUND = 187;
inline constexpr APIRET ERROR_DUPLICATE_NAME = 285;
inline constexpr APIRET ERROR_TOO_MANY_OPENS = 291;
inline constexpr APIRET ERROR_TOO_MANY_POSTS = 298;
inline constexpr APIRET ERROR_ALREADY_POSTED = 299;
inline constexpr APIRET ERROR_ALREADY_RESET = 300;

// Creates an event semaphore and stores its handle in *semaphore. With DC_SEM_SHARED in
// `attributes` any process of the user can open it by handle; without, only this one. A name
// ("\SEM32\..." in any case, '/' for '\') makes it shared, and any process of the user can
// open it by that name until it ends. `posted` true creates it posted (post count 1). The
// creator has it open once. Returns 0; ERROR_INVALID_PARAMETER for a null handle pointer or
// other attribute bits; ERROR_INVALID_NAME; ERROR_DUPLICATE_NAME (a semaphore of that name
// lives); ERROR_TOO_MANY_SEMAPHORES when the table is full.
APIRET DosCreateEventSem(PCSZ name, PHEV semaphore, ULONG attributes, BOOL posted);

// Opens the semaphore named `name` (its handle goes into *semaphore), or with `name` null the
// one whose handle is in *semaphore. Each open counts and needs its own DosCloseEventSem.
// Returns 0; ERROR_INVALID_HANDLE when no such semaphore exists or it is the private semaphore
// of another process; ERROR_SEM_NOT_FOUND, ERROR_INVALID_NAME for a name; ERROR_TOO_MANY_OPENS
// after 65535 opens; ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosOpenEventSem(PCSZ name, PHEV semaphore);

// Closes one open; when no process has it open any more the semaphore ends and its handle
// becomes invalid. Returns 0, or ERROR_INVALID_HANDLE when this process has it not open.
APIRET DosCloseEventSem(HEV semaphore);

// Posts the semaphore: counts the post and, on the first post after a reset, wakes every
// waiter of every process. Returns 0; ERROR_ALREADY_POSTED when it was posted already (the
// post still counts); ERROR_TOO_MANY_POSTS at 65535 posts; ERROR_INVALID_HANDLE.
APIRET DosPostEventSem(HEV semaphore);

// Resets the semaphore and stores the posts counted since the last reset in *postCount.
// Returns 0; ERROR_ALREADY_RESET when it was reset already; ERROR_INVALID_HANDLE;
// ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosResetEventSem(HEV semaphore, PULONG postCount);

// Waits until the semaphore is posted, at most `timeout` milliseconds (SEM_INDEFINITE_WAIT:
// for ever, SEM_IMMEDIATE_RETURN: not at all). The wait sleeps on a futex; signals do not end
// it. Before it returns posted, objects given to this process are mapped
// (AcceptGivenSharedMem). Returns 0; ERROR_TIMEOUT; ERROR_INVALID_HANDLE.
APIRET DosWaitEventSem(HEV semaphore, ULONG timeout);

// Stores the posts counted since the last reset in *postCount. Returns 0,
// ERROR_INVALID_HANDLE, or ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosQueryEventSem(HEV semaphore, PULONG postCount);
