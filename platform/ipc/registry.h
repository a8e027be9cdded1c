// platform/ipc/registry.h — the system-wide registry of the shared services (inside platform/ only):
// one file in /dev/shm, mapped by every process that uses them, guarded by a robust mutex.
#pragma once
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

#include "platform/limits.h"
#include "platform/os2.h"

// The registry is one file per user, /dev/shm/tamro-<uid>-v<version>-registry (mode 0600,
// owned by the user; a file that is not is refused), holding these tables:
//
//   - processes: one record per process that uses the layer, with its pid and start time (a
//     reused pid has another start time), so that a later process can tell a dead owner and
//     reclaim what it left behind;
//   - tile heads: for each 64 KB tile of the shared range, the tile that starts its object;
//   - objects: indexed by the object's first tile: size, flags and the access rights of every
//     process record; the pages live in /dev/shm/tamro-<uid>-v<version>-mem-<address in hex>;
//   - event semaphores: a futex word counting posts, and which processes have it open;
//   - mutex semaphores: a robust process-shared mutex, its owner, which processes have it open;
//   - queues: the elements written and not yet read, the owner, which processes have it open;
//   - names: the names of named semaphores, queues and shared memory, each with the object it
//     names and that object's generation (or serial), so that a name whose object has ended
//     is no longer found and its record is free again.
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

// Handles of the three kinds of shared object differ in their low half, so that one kind's
// handle is never taken for another's: (generation << 16) | (tag + slot + 1).
inline constexpr uint32_t MutexHandleTag = 0x4000;
inline constexpr uint32_t QueueHandleTag = 0x8000;

struct MutexRecord {
    pthread_mutex_t mutex;       // robust, process-shared, recursive: the ownership itself
    uint32_t generation;         // 1..65535, the high half of the handle; changes when freed
    uint32_t kind;               // SemaphoreFree, SemaphorePrivate or SemaphoreShared
    uint32_t creatorRecord;      // the creating process's record and its generation
    uint32_t creatorGeneration;
    uint32_t ownerPid;           // 0: not owned; changed by the owner only (atomic)
    uint32_t ownerRecord;        // the owner's record and its generation, to tell a dead owner
    uint32_t ownerGeneration;
    uint32_t requests;           // the owner's requests not yet released (atomic)
    uint8_t openers[PlatformLimits::RegistryProcesses];  // 1 where that process has it open
};

struct QueueElement {
    uint32_t sequence;  // 0: a free slot; else the element's number, in the order of writing
    uint32_t writer;    // the writing process's id
    uint32_t request;   // the writer's request word
    uint32_t length;    // the writer's data: its length and address
    uint32_t address;
    uint32_t priority;  // 0..15
};

inline constexpr uint32_t QueueFree = 0;
inline constexpr uint32_t QueueAlive = 1;

struct QueueRecord {
    uint32_t generation;       // 1..65535, the high half of the handle; changes when freed
    uint32_t kind;             // QueueFree or QueueAlive
    uint32_t ownerRecord;      // the creating process's record and its generation: the reader
    uint32_t ownerGeneration;
    uint32_t ownerPid;
    uint32_t order;            // QUE_FIFO, QUE_LIFO or QUE_PRIORITY, with QUE_CONVERT_ADDRESS
    uint32_t word;             // futex word: moves on with every write and when the queue ends
    uint32_t count;            // elements held
    uint32_t nextSequence;     // the number of the next element written
    uint32_t notify;           // an event semaphore to post at each write (DosReadQueue), or 0
    QueueElement elements[PlatformLimits::QueueElements];
    uint8_t openers[PlatformLimits::RegistryProcesses];  // 1 where that process has it open
};

inline constexpr uint32_t NameFree = 0;
inline constexpr uint32_t NameEventSem = 1;
inline constexpr uint32_t NameMutexSem = 2;
inline constexpr uint32_t NameQueue = 3;
inline constexpr uint32_t NameSharedMem = 4;

struct NameRecord {
    uint32_t kind;    // NameFree, or the kind of object named
    uint32_t index;   // its slot (semaphores, queues) or first tile (shared memory)
    uint32_t serial;  // its generation (serial for shared memory) when it was named
    char name[PlatformLimits::SharedObjectName];  // upper case, '/' written '\', zero-terminated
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
    MutexRecord mutexes[PlatformLimits::RegistryMutexSems];
    QueueRecord queues[PlatformLimits::RegistryQueues];
    NameRecord names[PlatformLimits::RegistryNames];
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
void ForgetInheritedMutexes();
void ForgetInheritedQueues();

// What the process of record `index` holds of mutex semaphores and queues, let go (its opens;
// a queue it owns ends). Under the lock (defined in mutexsem.cpp and queues.cpp).
void ReleaseMutexShares(Registry* registry, uint32_t index);
void ReleaseQueueShares(Registry* registry, uint32_t index);

// The records of mutex semaphores and queues that nobody holds, freed. Under the lock.
void RepairMutexes(Registry* registry);
void RepairQueues(Registry* registry);

// ---- Names (names.cpp) ----
// Checks a shared object's name: it starts with `prefix` ("\SEM32\", "\QUEUES\",
// "\SHAREMEM\"; '/' counts as '\', case does not matter) and fits, with more after the
// prefix; the name as the registry keeps it (upper case, '\') goes into `kept`.
bool KeptName(const char* name, const char* prefix, char* kept);

// The live name record that holds `kept`, or null. Under the lock.
NameRecord* FindName(Registry* registry, const char* kept);

// Records `kept` for the object (kind, index, serial). False when the table is full. Under the lock.
bool AddName(Registry* registry, const char* kept, uint32_t kind, uint32_t index, uint32_t serial);

// Frees every name of an object that a slot held before (a new object there is unnamed, or
// gets its own name). Under the lock.
void DropNamesOf(Registry* registry, uint32_t kind, uint32_t index);

// Posts the event semaphore `handle` as DosPostEventSem does, on behalf of a process that has it
// open: a queue's writer tells its reader so. Nothing when the handle is no longer valid.
// Under the lock (defined in eventsem.cpp).
void PostSemaphoreOnBehalf(Registry* registry, uint32_t handle);

// Reserves the shared range in this process (sharedmem.cpp); false when something else holds
// any part of it.
bool ReserveSharedArena();

// Raw futex operations on a word in a shared mapping.
long FutexWait(uint32_t* word, uint32_t expected, const struct timespec* absoluteMonotonic);
void FutexWakeAll(uint32_t* word);
