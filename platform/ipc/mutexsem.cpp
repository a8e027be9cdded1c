// platform/ipc/mutexsem.cpp — mutex semaphores as slots of the registry's mutex table, each a
// robust process-shared recursive pthread mutex. Relies on registry.h and the kernel's robust
// futex list, which hands a dead owner's mutex to the next requester with EOWNERDEAD.
#include "platform/ipc/mutexsem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

#include "platform/ipc/registry.h"
#include "platform/ipc/sharedmem.h"

// The owner fields (ownerPid, ownerRecord, ownerGeneration, requests) are written only by the
// process that holds the pthread mutex, and read by DosQueryMutexSem without it: they are
// atomic words, and ownerPid is written last when a process takes ownership and first when it
// lets go.

namespace {

using namespace PlatformLimits;

constexpr TID OnlyThread = 1;

HMTX HandleOf(uint32_t slot, uint32_t generation) { return (generation << 16) | (MutexHandleTag + slot + 1); }
uint32_t SlotOf(HMTX handle) { return (handle & 0xFFFFu) - MutexHandleTag - 1; }  // huge for other kinds

// This process's opens, by slot.
struct OpenMutex {
    HMTX handle;
    uint32_t opens;
};
OpenMutex Opened[RegistryMutexSems];

MutexRecord* OpenedRecord(HMTX handle) {
    uint32_t slot = SlotOf(handle);
    if (slot >= RegistryMutexSems || Opened[slot].opens == 0 || Opened[slot].handle != handle) return nullptr;
    return &MapRegistry()->mutexes[slot];
}

uint32_t Load(const uint32_t& word) { return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(); }
void Store(uint32_t& word, uint32_t value) { std::atomic_ref<uint32_t>(word).store(value); }

bool OwnedHere(const MutexRecord& record) { return Load(record.ownerPid) == static_cast<uint32_t>(getpid()); }

// Notes this process as the owner with one request (the pthread mutex is held).
void BecomeOwner(MutexRecord* record) {
    uint32_t generation = 0;
    int self = OwnRecord(&generation);
    Store(record->requests, 1);
    Store(record->ownerRecord, static_cast<uint32_t>(self));
    Store(record->ownerGeneration, generation);
    Store(record->ownerPid, static_cast<uint32_t>(getpid()));
}

bool InitializeMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    bool done = pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return done;
}

int FindFreeSlot(Registry* registry) {
    for (uint32_t slot = 0; slot < RegistryMutexSems; ++slot)
        if (registry->mutexes[slot].kind == SemaphoreFree) return static_cast<int>(slot);
    return -1;
}

// Whether the owner noted in the record is alive (the record of its process is still its own).
bool OwnerAlive(Registry* registry, const MutexRecord& record) {
    uint32_t pid = Load(record.ownerPid), index = Load(record.ownerRecord);
    if (pid == 0 || index >= RegistryProcesses) return pid == 0;
    const ProcessRecord& process = registry->processes[index];
    return Load(process.pid) == pid && Load(process.generation) == Load(record.ownerGeneration) &&
           ProcessIsAlive(static_cast<pid_t>(pid), process.startTime);
}

timespec DeadlineAfter(ULONG milliseconds) {
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    return deadline;
}

}  // namespace

void ForgetInheritedMutexes() { memset(Opened, 0, sizeof Opened); }

void FreeMutexRecord(MutexRecord* record) {
    record->kind = SemaphoreFree;
    record->openers = 0;
    Store(record->ownerPid, 0);
    Store(record->requests, 0);
    record->generation = record->generation % 0xFFFFu + 1;  // every old handle becomes invalid
}

APIRET DosCreateMutexSem(PCSZ name, PHMTX mutex, ULONG attributes, BOOL owned) {
    if (mutex == nullptr || (attributes & ~DC_SEM_SHARED) != 0) return ERROR_INVALID_PARAMETER;
    char kept[SharedObjectName];
    if (name != nullptr && !KeptName(name, SemaphoreNamePrefix, kept)) return ERROR_INVALID_NAME;
    uint32_t generation = 0;
    int self = OwnRecord(&generation);
    if (self < 0) return ERROR_NOT_ENOUGH_MEMORY;
    Registry* registry = MapRegistry();
    MutexRecord* record;
    HMTX handle;
    {
        RegistryLock lock(registry);
        if (!lock.Held()) return ERROR_NOT_ENOUGH_MEMORY;
        if (name != nullptr && FindName(registry, kept) != nullptr) return ERROR_DUPLICATE_NAME;
        int slot = FindFreeSlot(registry);
        if (slot < 0) {
            ReleaseDeadProcesses(registry);
            slot = FindFreeSlot(registry);
        }
        if (slot < 0) return ERROR_TOO_MANY_SEMAPHORES;
        record = &registry->mutexes[slot];
        if (!InitializeMutex(&record->mutex)) return ERROR_NOT_ENOUGH_MEMORY;
        DropNamesOf(registry, NameMutexSem, static_cast<uint32_t>(slot));
        if (name != nullptr && !AddName(registry, kept, NameMutexSem, static_cast<uint32_t>(slot), record->generation))
            return ERROR_TOO_MANY_SEMAPHORES;
        record->openers = 0;
        if (AddHold(registry, static_cast<uint32_t>(self), HoldMutex, static_cast<uint32_t>(slot), 0) == nullptr)
            return ERROR_TOO_MANY_SEMAPHORES;
        record->creatorRecord = static_cast<uint32_t>(self);
        record->creatorGeneration = generation;
        Store(record->ownerPid, 0);
        Store(record->requests, 0);
        record->kind = (name != nullptr || (attributes & DC_SEM_SHARED)) ? SemaphoreShared : SemaphorePrivate;
        handle = HandleOf(static_cast<uint32_t>(slot), record->generation);
        Opened[slot] = {handle, 1};
    }
    if (owned) {
        pthread_mutex_lock(&record->mutex);  // new: nobody else can hold it
        BecomeOwner(record);
    }
    *mutex = handle;
    return NO_ERROR;
}

APIRET DosOpenMutexSem(PCSZ name, PHMTX mutex) {
    if (mutex == nullptr) return ERROR_INVALID_PARAMETER;
    uint32_t generation = 0;
    int self = OwnRecord(&generation);
    Registry* registry = self >= 0 ? MapRegistry() : nullptr;
    HMTX handle = *mutex;
    if (name != nullptr) {
        char kept[SharedObjectName];
        if (!KeptName(name, SemaphoreNamePrefix, kept)) return ERROR_INVALID_NAME;
        if (registry == nullptr) return ERROR_SEM_NOT_FOUND;
        RegistryLock lock(registry);
        NameRecord* named = lock.Held() ? FindName(registry, kept) : nullptr;
        if (named == nullptr || named->kind != NameMutexSem) return ERROR_SEM_NOT_FOUND;
        handle = HandleOf(named->index, named->serial);
    }
    uint32_t slot = SlotOf(handle);
    if (slot >= RegistryMutexSems) return ERROR_INVALID_HANDLE;
    if (Opened[slot].opens != 0 && Opened[slot].handle == handle) {
        if (Opened[slot].opens >= EventSemMaxOpens) return ERROR_TOO_MANY_OPENS;
        ++Opened[slot].opens;
        *mutex = handle;
        return NO_ERROR;
    }
    if (registry == nullptr) return ERROR_INVALID_HANDLE;
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_INVALID_HANDLE;
    MutexRecord& record = registry->mutexes[slot];
    APIRET missing = name != nullptr ? ERROR_SEM_NOT_FOUND : ERROR_INVALID_HANDLE;
    if (record.kind == SemaphoreFree || record.generation != handle >> 16) return missing;
    if (record.kind == SemaphorePrivate &&
        (record.creatorRecord != static_cast<uint32_t>(self) || record.creatorGeneration != generation))
        return ERROR_INVALID_HANDLE;
    if (FindHold(registry, static_cast<uint32_t>(self), HoldMutex, slot) == nullptr &&
        AddHold(registry, static_cast<uint32_t>(self), HoldMutex, slot, 0) == nullptr)
        return ERROR_TOO_MANY_OPENS;
    Opened[slot] = {handle, 1};
    *mutex = handle;
    return NO_ERROR;
}

APIRET DosCloseMutexSem(HMTX mutex) {
    MutexRecord* record = OpenedRecord(mutex);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    if (OwnedHere(*record)) return ERROR_SEM_BUSY;
    OpenMutex& opened = Opened[SlotOf(mutex)];
    if (--opened.opens > 0) return NO_ERROR;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    int self = AttachedRecord();
    uint32_t slot = SlotOf(mutex);
    if (lock.Held() && self >= 0 && FindHold(registry, static_cast<uint32_t>(self), HoldMutex, slot) != nullptr &&
        DropHold(registry, static_cast<uint32_t>(self), HoldMutex, slot) == 0)
        FreeMutexRecord(record);
    return NO_ERROR;
}

APIRET DosRequestMutexSem(HMTX mutex, ULONG timeout) {
    MutexRecord* record = OpenedRecord(mutex);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    if (OwnedHere(*record)) {
        uint32_t requests = Load(record->requests);
        if (requests >= MutexSemMaxRequests) return ERROR_TOO_MANY_SEM_REQUESTS;
        if (pthread_mutex_lock(&record->mutex) != 0) return ERROR_TOO_MANY_SEM_REQUESTS;
        Store(record->requests, requests + 1);
        return NO_ERROR;
    }
    int result;
    if (timeout == SEM_IMMEDIATE_RETURN) {
        result = pthread_mutex_trylock(&record->mutex);
    } else if (timeout == SEM_INDEFINITE_WAIT) {
        result = pthread_mutex_lock(&record->mutex);
    } else {
        timespec deadline = DeadlineAfter(timeout);
        result = pthread_mutex_clocklock(&record->mutex, CLOCK_MONOTONIC, &deadline);
    }
    if (result == EOWNERDEAD) {
        // Its owner ended holding it: this process has it now, in the state it was left.
        pthread_mutex_consistent(&record->mutex);
        BecomeOwner(record);
        return ERROR_SEM_OWNER_DIED;
    }
    if (result == EBUSY || result == ETIMEDOUT) return ERROR_TIMEOUT;
    if (result != 0) return ERROR_INVALID_HANDLE;  // ENOTRECOVERABLE: nobody made it usable again
    BecomeOwner(record);
    AcceptGivenSharedMem();  // as after an event semaphore's wait
    return NO_ERROR;
}

APIRET DosReleaseMutexSem(HMTX mutex) {
    MutexRecord* record = OpenedRecord(mutex);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    if (!OwnedHere(*record)) return ERROR_NOT_OWNER;
    uint32_t requests = Load(record->requests);
    if (requests <= 1) {
        Store(record->ownerPid, 0);
        Store(record->requests, 0);
    } else {
        Store(record->requests, requests - 1);
    }
    pthread_mutex_unlock(&record->mutex);
    return NO_ERROR;
}

APIRET DosQueryMutexSem(HMTX mutex, PID* owner, TID* thread, PULONG requests) {
    MutexRecord* record = OpenedRecord(mutex);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    if (owner == nullptr || thread == nullptr || requests == nullptr) return ERROR_INVALID_PARAMETER;
    uint32_t pid = Load(record->ownerPid);
    *owner = pid;
    *thread = pid != 0 ? OnlyThread : 0;
    *requests = pid != 0 ? Load(record->requests) : 0;
    return OwnerAlive(MapRegistry(), *record) ? NO_ERROR : ERROR_SEM_OWNER_DIED;
}
