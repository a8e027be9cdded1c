// platform/ipc/eventsem.cpp — event semaphores as slots of the registry's semaphore table, posted
// and waited on through a futex word in the slot. Relies on registry.h and futex(2).
#include "platform/ipc/eventsem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/ipc/registry.h"
#include "platform/ipc/sharedmem.h"

// The futex word of a slot holds the post count (low 16 bits) and, above it, a count of the
// posts that ended a reset. A waiter sleeps only while the count is 0, on the word it saw; the
// post that ends the reset changes the word and wakes every sleeper. A waiter returns when
// the count is non-zero or the high half moved on, so that a post followed at once by a reset
// still releases everyone who waited for it, as OS/2 promises.
//
// Posting, resetting and waiting take no lock: a semaphore that a process has open cannot be
// freed under it, and the word is changed with atomic operations only. The `waiters` count
// spares the wake-up system call when nobody sleeps; both sides use sequentially consistent
// operations, so either the waiter sees the post or the poster sees the waiter.

namespace {

using namespace PlatformLimits;

constexpr uint32_t CountMask = 0xFFFFu;
constexpr uint32_t EndedReset = 0x10000u;
static_assert(EventSemMaxPosts <= CountMask, "the post count fits the low half of the word");

// This process's opens, by slot: the handle opened and how many times.
struct OpenSemaphore {
    HEV handle;
    uint32_t opens;
};
OpenSemaphore Opened[RegistryEventSems];

HEV HandleOf(uint32_t slot, uint32_t generation) { return (generation << 16) | (slot + 1); }
uint32_t SlotOf(HEV handle) { return (handle & 0xFFFFu) - 1; }  // wraps to a huge value for 0

// The slot of a semaphore this process has open under exactly this handle, else null.
SemaphoreRecord* OpenedRecord(HEV handle) {
    uint32_t slot = SlotOf(handle);
    if (slot >= RegistryEventSems || Opened[slot].opens == 0 || Opened[slot].handle != handle) return nullptr;
    return &MapRegistry()->semaphores[slot];
}

int FindFreeSlot(Registry* registry) {
    for (uint32_t n = 0; n < RegistryEventSems; ++n) {
        uint32_t slot = (registry->nextSemaphore + n) % RegistryEventSems;
        if (registry->semaphores[slot].kind == SemaphoreFree) return static_cast<int>(slot);
    }
    return -1;
}

}  // namespace

void ForgetInheritedSemaphores() { memset(Opened, 0, sizeof Opened); }

APIRET DosCreateEventSem(PCSZ name, PHEV semaphore, ULONG attributes, BOOL posted) {
    if (semaphore == nullptr || (attributes & ~DC_SEM_SHARED) != 0) return ERROR_INVALID_PARAMETER;
    char kept[SharedObjectName];
    if (name != nullptr && !KeptName(name, SemaphoreNamePrefix, kept)) return ERROR_INVALID_NAME;
    uint32_t generation = 0;
    int self = OwnRecord(&generation);
    if (self < 0) return ERROR_NOT_ENOUGH_MEMORY;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_NOT_ENOUGH_MEMORY;
    if (name != nullptr && FindName(registry, kept) != nullptr) return ERROR_DUPLICATE_NAME;
    int slot = FindFreeSlot(registry);
    if (slot < 0) {
        ReleaseDeadProcesses(registry);
        slot = FindFreeSlot(registry);
    }
    if (slot < 0) return ERROR_TOO_MANY_SEMAPHORES;
    SemaphoreRecord& record = registry->semaphores[slot];
    DropNamesOf(registry, NameEventSem, static_cast<uint32_t>(slot));
    // A named semaphore is shared, as OS/2 makes it.
    if (name != nullptr) {
        if (!AddName(registry, kept, NameEventSem, static_cast<uint32_t>(slot), record.generation))
            return ERROR_TOO_MANY_SEMAPHORES;
        attributes |= DC_SEM_SHARED;
    }
    std::atomic_ref<uint32_t>(record.word).store(posted ? 1 : 0);
    std::atomic_ref<uint32_t>(record.waiters).store(0);
    record.openers = 0;
    if (AddHold(registry, static_cast<uint32_t>(self), HoldSemaphore, static_cast<uint32_t>(slot), 0) == nullptr)
        return ERROR_TOO_MANY_SEMAPHORES;
    record.creatorRecord = static_cast<uint32_t>(self);
    record.creatorGeneration = generation;
    record.kind = (attributes & DC_SEM_SHARED) ? SemaphoreShared : SemaphorePrivate;
    registry->nextSemaphore = static_cast<uint32_t>(slot + 1) % RegistryEventSems;
    HEV handle = HandleOf(static_cast<uint32_t>(slot), record.generation);
    Opened[slot] = {handle, 1};
    *semaphore = handle;
    return NO_ERROR;
}

APIRET DosOpenEventSem(PCSZ name, PHEV semaphore) {
    if (semaphore == nullptr) return ERROR_INVALID_PARAMETER;
    if (name != nullptr) {
        // By name: the handle of the semaphore it names, then opened as by handle.
        char kept[SharedObjectName];
        if (!KeptName(name, SemaphoreNamePrefix, kept)) return ERROR_INVALID_NAME;
        Registry* registry = OwnRecord() >= 0 ? MapRegistry() : nullptr;
        if (registry == nullptr) return ERROR_SEM_NOT_FOUND;
        HEV found;
        {
            RegistryLock lock(registry);
            NameRecord* named = lock.Held() ? FindName(registry, kept) : nullptr;
            if (named == nullptr || named->kind != NameEventSem) return ERROR_SEM_NOT_FOUND;
            found = HandleOf(named->index, named->serial);
        }
        APIRET rc = DosOpenEventSem(nullptr, &found);
        if (rc == ERROR_INVALID_HANDLE) return ERROR_SEM_NOT_FOUND;  // it ended meanwhile
        if (rc == NO_ERROR) *semaphore = found;
        return rc;
    }
    HEV handle = *semaphore;
    uint32_t slot = SlotOf(handle);
    if (slot >= RegistryEventSems) return ERROR_INVALID_HANDLE;
    if (Opened[slot].opens != 0 && Opened[slot].handle == handle) {
        if (Opened[slot].opens >= EventSemMaxOpens) return ERROR_TOO_MANY_OPENS;
        ++Opened[slot].opens;
        return NO_ERROR;
    }
    uint32_t generation = 0;
    int self = OwnRecord(&generation);
    if (self < 0) return ERROR_INVALID_HANDLE;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_INVALID_HANDLE;
    SemaphoreRecord& record = registry->semaphores[slot];
    if (record.kind == SemaphoreFree || record.generation != handle >> 16) return ERROR_INVALID_HANDLE;
    if (record.kind == SemaphorePrivate &&
        (record.creatorRecord != static_cast<uint32_t>(self) || record.creatorGeneration != generation))
        return ERROR_INVALID_HANDLE;
    if (FindHold(registry, static_cast<uint32_t>(self), HoldSemaphore, slot) == nullptr &&
        AddHold(registry, static_cast<uint32_t>(self), HoldSemaphore, slot, 0) == nullptr)
        return ERROR_TOO_MANY_OPENS;
    Opened[slot] = {handle, 1};
    return NO_ERROR;
}

APIRET DosCloseEventSem(HEV semaphore) {
    SemaphoreRecord* record = OpenedRecord(semaphore);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    OpenSemaphore& opened = Opened[SlotOf(semaphore)];
    if (--opened.opens > 0) return NO_ERROR;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    int self = AttachedRecord();
    if (lock.Held() && self >= 0 && FindHold(registry, static_cast<uint32_t>(self), HoldSemaphore, SlotOf(semaphore)) != nullptr &&
        DropHold(registry, static_cast<uint32_t>(self), HoldSemaphore, SlotOf(semaphore)) == 0)
        FreeSemaphoreRecord(record);
    return NO_ERROR;
}

namespace {

// Counts a post and wakes the waiters on the first one after a reset.
APIRET Post(SemaphoreRecord* record) {
    std::atomic_ref<uint32_t> word(record->word);
    uint32_t old = word.load();
    uint32_t next;
    do {
        if ((old & CountMask) >= EventSemMaxPosts) return ERROR_TOO_MANY_POSTS;
        next = (old & CountMask) == 0 ? old + EndedReset + 1 : old + 1;
    } while (!word.compare_exchange_weak(old, next));
    if ((old & CountMask) != 0) return ERROR_ALREADY_POSTED;
    if (std::atomic_ref<uint32_t>(record->waiters).load() != 0) FutexWakeAll(&record->word);
    return NO_ERROR;
}

}  // namespace

APIRET DosPostEventSem(HEV semaphore) {
    SemaphoreRecord* record = OpenedRecord(semaphore);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    return Post(record);
}

void PostSemaphoreOnBehalf(Registry* registry, uint32_t handle) {
    uint32_t slot = SlotOf(handle);
    if (slot >= RegistryEventSems) return;
    SemaphoreRecord& record = registry->semaphores[slot];
    if (record.kind != SemaphoreFree && record.generation == handle >> 16) Post(&record);
}

APIRET DosResetEventSem(HEV semaphore, PULONG postCount) {
    SemaphoreRecord* record = OpenedRecord(semaphore);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    if (postCount == nullptr) return ERROR_INVALID_PARAMETER;
    std::atomic_ref<uint32_t> word(record->word);
    uint32_t old = word.load();
    while (!word.compare_exchange_weak(old, old & ~CountMask)) {
    }
    *postCount = old & CountMask;
    return (old & CountMask) == 0 ? ERROR_ALREADY_RESET : NO_ERROR;
}

APIRET DosQueryEventSem(HEV semaphore, PULONG postCount) {
    SemaphoreRecord* record = OpenedRecord(semaphore);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    if (postCount == nullptr) return ERROR_INVALID_PARAMETER;
    *postCount = std::atomic_ref<uint32_t>(record->word).load() & CountMask;
    return NO_ERROR;
}

APIRET DosWaitEventSem(HEV semaphore, ULONG timeout) {
    SemaphoreRecord* record = OpenedRecord(semaphore);
    if (record == nullptr) return ERROR_INVALID_HANDLE;
    std::atomic_ref<uint32_t> word(record->word);
    std::atomic_ref<uint32_t> waiters(record->waiters);
    uint32_t seen = word.load();
    if ((seen & CountMask) == 0) {
        if (timeout == SEM_IMMEDIATE_RETURN) return ERROR_TIMEOUT;
        timespec deadline = {};
        bool forever = timeout == SEM_INDEFINITE_WAIT;
        if (!forever) {
            clock_gettime(CLOCK_MONOTONIC, &deadline);
            deadline.tv_sec += static_cast<time_t>(timeout / 1000);
            deadline.tv_nsec += static_cast<long>(timeout % 1000) * 1000000L;
            if (deadline.tv_nsec >= 1000000000L) {
                deadline.tv_sec += 1;
                deadline.tv_nsec -= 1000000000L;
            }
        }
        // The post of a partner on another processor is often only microseconds away: watched
        // for a moment before sleeping (a spinning waiter is not counted, so that post makes no
        // system call).
        SpinWhileUnchanged(&record->word, seen);
        for (;;) {
            waiters.fetch_add(1);
            long result = 0;
            int error = 0;
            if (word.load() == seen) {
                result = FutexWait(&record->word, seen, forever ? nullptr : &deadline);
                error = errno;
            }
            waiters.fetch_sub(1);
            uint32_t now = word.load();
            if ((now & CountMask) != 0 || (now & ~CountMask) != (seen & ~CountMask)) break;
            if (result != 0 && error == ETIMEDOUT) return ERROR_TIMEOUT;
            seen = now;  // woken by a reset or a signal, or spuriously: sleep on
        }
    }
    AcceptGivenSharedMem();
    return NO_ERROR;
}
