// platform/ipc/registry.h — the system-wide registry of the shared services (inside platform/ only):
// one file in /dev/shm, mapped by every process that uses them, guarded by a robust mutex.
#pragma once
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

#include "platform/limits.h"
#include "platform/os2.h"

// The registry is one file per user, /dev/shm/tamro-<uid>-v<version>-registry (mode 0600,
// owned by the user; a file that is not is refused), holding four tables:
//
//   - processes: one record per process that uses the layer, with its pid and start time (a
//     reused pid has another start time), so that a later process can tell a dead owner and
//     reclaim what it left behind;
//   - tile heads: for each 64 KB tile of the shared range, the tile that starts its object;
//   - objects: indexed by the object's first tile: size, flags and the access rights of every
//     process record; the pages live in /dev/shm/tamro-<uid>-v<version>-mem-<address in hex>;
//   - event semaphores: a futex word counting posts, and which processes have it open.
//
// Everything is changed under the lock, except the futex words and the counters that the
// process records publish (read and written atomically). An object, a semaphore and a process
// record are freed when the last process that holds them ends or lets go; a process that ends
// without letting go (abort, kill) is found dead by the next process that attaches, which
// releases its share.

inline constexpr uint32_t ProcessHasQueue = 0x1;  // ProcessRecord::pmFlags: WinCreateMsgQueue done
inline constexpr uint32_t ProcessFrameVisible = 0x2;  // the switch entry's frame has WS_VISIBLE

struct ProcessRecord {
    uint32_t pid;          // 0: the record is free
    uint32_t generation;   // counts the takers of this record (part of window handles)
    uint64_t startTime;    // the process's start time in clock ticks after boot
    uint32_t givenCount;   // bumped whenever an object is given to the process (atomic)
    uint32_t frameWindow;  // the window of its switch entry, 0 when none (atomic)
    uint32_t pmFlags;      // ProcessHasQueue, ProcessFrameVisible (atomic)
    uint32_t reserved;
};

struct ObjectRecord {
    uint32_t serial;  // non-zero while the tile starts an object; unique for every allocation
    uint32_t tiles;   // tiles the object spans
    uint32_t size;    // bytes, in whole pages
    uint32_t flags;   // the allocation's OBJ_ and PAG_ flags
    uint8_t access[PlatformLimits::RegistryProcesses];  // PAG_ rights of each process record
};

inline constexpr uint32_t SemaphoreFree = 0;
inline constexpr uint32_t SemaphorePrivate = 1;  // only its creating process may open it
inline constexpr uint32_t SemaphoreShared = 2;   // DC_SEM_SHARED

struct SemaphoreRecord {
    uint32_t word;               // the futex word: posts since the last reset in the low half,
                                 // in the high half a count of the posts that ended a reset
    uint32_t waiters;            // threads in or entering a wait (atomic)
    uint32_t generation;         // 1..65535, the high half of the handle; changes when freed
    uint32_t kind;               // SemaphoreFree, SemaphorePrivate or SemaphoreShared
    uint32_t creatorRecord;      // the creating process's record
    uint32_t creatorGeneration;  // ... and its generation
    uint8_t openers[PlatformLimits::RegistryProcesses];  // 1 where that process has it open
};

struct Registry {
    char magic[8];         // "TAMROREG"
    uint32_t version;      // PlatformLimits::RegistryVersion
    uint32_t layoutSize;   // sizeof(Registry): the same build layout in every process
    uint32_t arenaBase;    // PlatformLimits::SharedArenaBase
    uint32_t arenaTiles;   // PlatformLimits::SharedArenaTiles
    pthread_mutex_t lock;  // robust and process-shared
    uint32_t nextTile;     // where the next allocation starts looking (next fit)
    uint32_t nextSerial;   // the last object serial handed out
    uint32_t nextSemaphore;  // where the next semaphore search starts
    uint32_t reserved;
    uint16_t tileHead[PlatformLimits::SharedArenaTiles];  // 0 free, else first tile + 1
    ProcessRecord processes[PlatformLimits::RegistryProcesses];
    ObjectRecord objects[PlatformLimits::SharedArenaTiles];
    SemaphoreRecord semaphores[PlatformLimits::RegistryEventSems];
};

// What /proc/<pid>/stat says about a process.
struct ProcessStat {
    char state;          // 'R', 'S', ... 'Z' for a zombie
    uint32_t session;    // its session id
    uint64_t startTime;  // clock ticks after boot
    char name[16];       // the command name, zero-terminated
};

// Reads /proc/<pid>/stat; false when the process does not exist.
bool ReadProcessStat(pid_t pid, ProcessStat* stat);

// True when pid is a running process (not a zombie) that started at startTime.
bool ProcessIsAlive(pid_t pid, uint64_t startTime);

// The registry, mapped (and created if need be) on first use; null when /dev/shm cannot give
// one (then every shared service fails with its "no resources" code).
Registry* MapRegistry();

// This process's record in the registry, taken on first use (reclaiming the records of dead
// processes first); -1 when there is no registry or no free record. The generation of the
// record is stored in *generation when it is not null.
int OwnRecord(uint32_t* generation = nullptr);

// This process's record when it has taken one, else -1; takes none.
int AttachedRecord();

// True when any process holds a share (a non-zero byte among the per-process bytes).
inline bool AnyShare(const uint8_t* shares) {
    for (uint32_t i = 0; i < PlatformLimits::RegistryProcesses; ++i)
        if (shares[i] != 0) return true;
    return false;
}

// The record of the live process pid when it has one, else -1. Without the lock.
int FindProcessRecord(Registry* registry, pid_t pid);

// The record of the live process pid, taken on its behalf when it has none yet (so that an
// object can be given to a process before it first uses the layer). Under the lock. -1 with
// *failure set when there is none: ERROR_INVALID_PROCID when pid is no live process,
// ERROR_ACCESS_DENIED when it belongs to another user, ERROR_NOT_ENOUGH_MEMORY when no
// record is free.
int ProcessRecordFor(Registry* registry, pid_t pid, APIRET* failure);

// The file of the object at address: /dev/shm/tamro-<uid>-v<version>-mem-<8 hex digits>.
void ObjectFileName(uintptr_t address, char* name, size_t size);

// Frees the object that starts at tile `head`: its file, its tiles and its record. Under the
// lock; the object's pages must no longer be mapped in this process.
void FreeObjectRecord(Registry* registry, uint32_t head);

// Frees a semaphore record: its handles become invalid. Under the lock.
void FreeSemaphoreRecord(SemaphoreRecord* semaphore);

// Holds the registry's lock for its lifetime. When the previous holder died with it, the
// registry is repaired (dead processes released) before the guard returns.
class RegistryLock {
public:
    explicit RegistryLock(Registry* registry);
    ~RegistryLock();
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;
    bool Held() const { return held; }

private:
    Registry* registry;
    bool held;
};

// Releases the records of processes that have died: their access to objects, their opens of
// semaphores, their record. Under the lock.
void ReleaseDeadProcesses(Registry* registry);

// Finishes what a holder of the lock left half done when it died: releases the dead, then
// frees tiles without an object, objects without access and semaphores without openers.
void RepairRegistry(Registry* registry);

// Each module's share of a forked child's start: the child inherits the parent's mappings and
// descriptors but none of its rights, so each module forgets what it held (defined in
// sharedmem.cpp, eventsem.cpp and pm.cpp; called from the fork handler of registry.cpp).
void ForgetInheritedSharedMem();
void ForgetInheritedSemaphores();
void ForgetInheritedMessageQueue();

// Reserves the shared range in this process (sharedmem.cpp); false when something else holds
// any part of it.
bool ReserveSharedArena();

// Raw futex operations on a word in a shared mapping.
long FutexWait(uint32_t* word, uint32_t expected, const struct timespec* absoluteMonotonic);
void FutexWakeAll(uint32_t* word);
