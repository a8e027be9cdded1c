// platform/ipc/registry.h — the system-wide registry of the shared services (inside platform/ only):
// one directory per user in /dev/shm, its files mapped by every process that uses the services,
// the registry guarded by a robust mutex.
#pragma once
#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

#include "platform/limits.h"
#include "platform/os2.h"

// The shared services of a user live in one directory, /dev/shm/tamro-<uid>-v<version>-<size of
// the registry in hex>, of mode 0700 and owned by the user: no other user can create, remove or
// open anything in it (and a build that lays the registry out otherwise uses another). It holds
//
//   - "registry": the tables below (mode 0600);
//   - "arena": the pages of every shared object, one sparse file as large as the shared range,
//     an object's pages at its offset in the range (mode 0600).
//
// When that name is taken by something that is not such a directory (another user can make it
// before the user first runs), the process makes a directory of its own with an unguessable
// name (the well-known name followed by -XXXXXX) and hands it to the programs it starts in the
// variable TAMRO_SHARED_DIRECTORY, which a process takes before the well-known name when it
// names such a directory of the user. The last process to leave a directory of its own
// removes it.
//
// The registry holds
//   - processes: one record per process that uses the layer, with its pid and start time, and
//     a robust mutex that the process holds while it lives, so that a later process can tell
//     a dead owner without asking the system and reclaim what it left behind;
//   - tile heads: for each 64 KB tile of the shared range, the tile that starts its object;
//   - objects: indexed by the object's first tile: size, flags and how many processes hold it;
//   - event semaphores: a futex word counting posts, and how many processes have it open;
//   - mutex semaphores: a robust process-shared mutex, its owner, how many have it open;
//   - queues: the elements written and not yet read, the owner, how many have it open;
//   - names: the names of named semaphores, queues and shared memory, each with the object it
//     names and that object's generation (or serial), so that a name whose object has ended
//     is no longer found and its record is free again;
//   - holds: which process holds which object (with its rights), semaphore or queue, a list for
//     each process, so that releasing a process costs what it holds;
//   - message queues: one per process record, a ring of posted messages with a futex word.
//
// Everything is changed under the lock, except the futex words, the message queues (each has
// its own robust mutex) and the counters that the process records publish (read and written
// atomically). An object, a semaphore and a process record are freed when the last process
// that holds them ends or lets go; a process that ends without letting go (abort, kill) is found
// dead by the next process that attaches, which releases its share.

inline constexpr uint32_t ProcessHasQueue = 0x1;  // ProcessRecord::pmFlags: WinCreateMsgQueue done
inline constexpr uint32_t ProcessFrameVisible = 0x2;  // the switch entry's frame has WS_VISIBLE

struct ProcessRecord {
    uint32_t pid;          // 0: the record is free
    uint32_t generation;   // counts the takers of this record (part of window handles)
    uint64_t startTime;    // the process's start time in clock ticks after boot
    uint32_t givenCount;   // bumped whenever an object is given to the process (atomic)
    uint32_t frameWindow;  // the window of its switch entry, 0 when none (atomic)
    uint32_t pmFlags;      // ProcessHasQueue, ProcessFrameVisible (atomic)
    uint32_t firstHold;    // index + 1 of the first of its holds, 0 when none
    pthread_mutex_t alive; // robust: locked by the process from when it takes the record
    uint32_t reserved[2];
};
static_assert(sizeof(ProcessRecord) == 64, "a process record is one cache line");

struct ObjectRecord {
    uint32_t serial;   // non-zero while the tile starts an object; unique for every allocation
    uint32_t tiles;    // tiles the object spans
    uint32_t size;     // bytes, in whole pages
    uint32_t flags;    // the allocation's OBJ_ and PAG_ flags
    uint32_t holders;  // processes with access (holds)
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
    uint32_t openers;            // processes that have it open (holds)
};

inline constexpr uint8_t HoldObject = 1;
inline constexpr uint8_t HoldSemaphore = 2;
inline constexpr uint8_t HoldMutex = 3;
inline constexpr uint8_t HoldQueue = 4;

// One process's access to one object, event semaphore, mutex semaphore or queue.
struct HoldRecord {
    uint32_t next;     // index + 1 of the process's next hold (of the next free hold); 0 ends
    uint16_t process;  // record + 1; 0: the hold is free
    uint8_t kind;      // HoldObject, HoldSemaphore, HoldMutex or HoldQueue
    uint8_t rights;    // an object's PAG_ rights
    uint32_t target;   // the object's first tile, or the slot
};

// A message as it waits in a queue.
struct QueuedMessage {
    uint32_t hwnd;
    uint32_t msg;
    uint32_t mp1;
    uint32_t mp2;
    uint32_t time;
};

// The message queue of one process record. Posters and the owner take its lock; the owner
// waits on `word`, which every post bumps.
struct MessageQueue {
    pthread_mutex_t lock;  // robust; made when the record's first queue is created
    uint32_t owner;        // the generation of the record whose queue it is; 0: no queue (atomic)
    uint32_t head;         // messages taken, counting on (the ring index is modulo its size)
    uint32_t tail;         // messages posted (atomic)
    uint32_t word;         // the futex word: bumped by every post (atomic)
    uint32_t sleeping;     // the owner is in or entering its futex wait (atomic)
    uint32_t lockMade;     // 1 once the lock is made (under the registry's lock)
    QueuedMessage ring[PlatformLimits::QueueMessages];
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
    uint32_t openers;            // processes that have it open (holds)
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
    uint32_t openers;          // processes that have it open (holds)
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
    uint32_t user;         // the user it belongs to
    uint32_t arenaReady;   // 1 once the arena file has been made empty for this registry
    pthread_mutex_t lock;  // robust and process-shared
    uint32_t nextSerial;   // the last object serial handed out
    uint32_t nextSemaphore;  // where the next semaphore search starts
    uint32_t nextRecord;     // where the next search for a free process record starts
    uint32_t freeHold;       // index + 1 of the first free hold, 0 when none is free
    uint32_t arenaBytes;     // the arena file's size: it grows as objects lie further up
    uint16_t tileHead[PlatformLimits::SharedArenaTiles];  // 0 free, else first tile + 1
    ProcessRecord processes[PlatformLimits::RegistryProcesses];
    ObjectRecord objects[PlatformLimits::SharedArenaTiles];
    SemaphoreRecord semaphores[PlatformLimits::RegistryEventSems];
    MutexRecord mutexes[PlatformLimits::RegistryMutexSems];
    QueueRecord queues[PlatformLimits::RegistryQueues];
    NameRecord names[PlatformLimits::RegistryNames];
    HoldRecord holds[PlatformLimits::RegistryHolds];
    MessageQueue messageQueues[PlatformLimits::RegistryProcesses];  // apart: scans of the records skip them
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

// The registry, mapped (and its directory and files made if need be) on first use; null when
// /dev/shm cannot give one (then every shared service fails with its "no resources" code, and
// SharedServicesFailure, sharedmem.h, says why).
Registry* MapRegistry();

// The directory of the shared services this process uses (after MapRegistry), or null.
const char* SharedServicesDirectory();

// "TAMRO_SHARED_DIRECTORY=<path>" when this process uses a directory of its own that programs
// it starts must be told of (see above), else null.
const char* SharedDirectoryAssignment();

// The descriptor of the arena file (after MapRegistry), or -1.
int ArenaDescriptor();

// Makes the arena file reach `end` bytes at least (in steps of PlatformLimits::ArenaGrowth), so
// that pages of objects up to there can be used. False, with SharedServicesFailure saying why,
// when it cannot grow (a file size limit of the process below `end`, a full file system). Under
// the lock.
bool GrowArena(Registry* registry, uint32_t end);

// This process's record in the registry, taken on first use (reclaiming the records of dead
// processes first); -1 when there is no registry or no free record. The generation of the
// record is stored in *generation when it is not null.
int OwnRecord(uint32_t* generation = nullptr);

// This process's record when it has taken one, else -1; takes none.
int AttachedRecord();

// Whether the process of record `index` still runs: its mutex held means so at once; else the
// system is asked. Without the registry lock.
bool RecordIsLive(Registry* registry, uint32_t index);

// The record of the live process pid when it has one, else -1. Without the lock; the last few
// found are tried first.
int FindProcessRecord(Registry* registry, pid_t pid);

// The record of the live process pid, taken on its behalf when it has none yet (so that an
// object can be given to a process before it first uses the layer). Under the lock. -1 with
// *failure set when there is none: ERROR_INVALID_PROCID when pid is no live process,
// ERROR_ACCESS_DENIED when it belongs to another user, ERROR_NOT_ENOUGH_MEMORY when no
// record is free.
int ProcessRecordFor(Registry* registry, pid_t pid, APIRET* failure);

// ---- Holds (all under the lock) --------------------------------------------------------------
// The hold of process record `process` on a target, or null.
HoldRecord* FindHold(Registry* registry, uint32_t process, uint8_t kind, uint32_t target);

// A new hold of `process` on the target, counted in the target's record; null when every hold
// of the table is taken.
HoldRecord* AddHold(Registry* registry, uint32_t process, uint8_t kind, uint32_t target, uint8_t rights);

// Ends the hold of `process` on the target (when it has one) and returns how many holders the
// target has left.
uint32_t DropHold(Registry* registry, uint32_t process, uint8_t kind, uint32_t target);

// Calls visit(hold) for each hold of `process` (a visit must not add or drop holds).
template <typename Visit>
void ForEachHold(Registry* registry, uint32_t process, Visit visit) {
    for (uint32_t h = registry->processes[process].firstHold; h != 0; h = registry->holds[h - 1].next)
        visit(registry->holds[h - 1]);
}

// Whether the object starting at `address` exists (for the tests of what a process leaves).
bool SharedObjectExists(uintptr_t address);

// Frees the object that starts at tile `head`: its pages (the arena's range is emptied, so the
// next object there starts zeroed, unless `cleared` says its pages are all zeros already), its
// tiles and its record. Under the lock; the object's pages must no longer be accessible in
// this process.
void FreeObjectRecord(Registry* registry, uint32_t head, bool cleared = false);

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

// Takes a robust process-shared mutex of the registry (a queue's); false when it cannot be had.
// A holder that died leaves it to the next taker as it was.
bool LockRobust(pthread_mutex_t* mutex);

// Releases the records of processes that have died: their access to objects, their opens of
// semaphores, their queue, their record. Under the lock.
void ReleaseDeadProcesses(Registry* registry);

// Finishes what a holder of the lock left half done when it died: rebuilds the holds' lists and
// counts from the holds, releases the dead, then frees tiles without an object, objects without
// holders and semaphores without openers.
void RepairRegistry(Registry* registry);

// Each module's share of a forked child's start: the child inherits the parent's mappings and
// descriptors but none of its rights, so each module forgets what it held (defined in
// sharedmem.cpp, eventsem.cpp and pm.cpp; called from the fork handler of registry.cpp).
void ForgetInheritedSharedMem();
void ForgetInheritedSemaphores();
void ForgetInheritedMessageQueue();
void ForgetInheritedMutexes();
void ForgetInheritedQueues();

// Frees a mutex semaphore's record (its handles become invalid), and ends a queue: every hold
// on it dropped, its reader woken, its record freed. Under the lock (defined in mutexsem.cpp and
// queues.cpp).
void FreeMutexRecord(MutexRecord* record);
void EndQueue(Registry* registry, uint32_t slot);

// Drops every process's hold on the target (a queue that ends with its owner). Under the lock.
void DropAllHolds(Registry* registry, uint8_t kind, uint32_t target);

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
void FutexWakeOne(uint32_t* word);

// Waits a little, without sleeping, for *word to change from `seen`: true when it did. The
// partner of a round trip often answers within a few microseconds, far sooner than a sleeping
// thread wakes on another processor, or than two sleeps hand one processor over. The wait
// watches with pauses for PlatformLimits::SpinPauseMicroseconds (where the process may run on
// more than one processor), then yields the processor between looks, so that a partner (or
// anything else) ready to run on the same processor runs; it ends after at most
// PlatformLimits::SpinWaitMicroseconds, less as the waits of the process find the partner
// slower (none at all, but for every 16th wait, while it keeps the wait sleeping).
bool SpinWhileUnchanged(const uint32_t* word, uint32_t seen);
