// platform/ipc/queues.cpp — queues as slots of the registry's queue table: elements kept under the
// registry's lock, a futex word that a waiting reader sleeps on. Relies on registry.h.
#include "platform/ipc/queues.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "platform/ipc/registry.h"
#include "platform/ipc/sharedmem.h"
#include "platform/process/signals.h"

namespace {

using namespace PlatformLimits;

// The order takes the low two bits and QUE_CONVERT_ADDRESS (4) lies above them, so an order of 5
// still sorts as QUE_LIFO.
constexpr ULONG OrderMask = 0x3;
constexpr ULONG MaxPriority = 15;

// The generation fills the upper half, so a slot used again gives a different handle: slot 2 in
// generation 3 gives 0x38003.
HQUEUE HandleOf(uint32_t slot, uint32_t generation) { return (generation << 16) | (QueueHandleTag + slot + 1); }
// A low half below the queue range wraps around in unsigned arithmetic: 0x4001, a mutex handle's,
// becomes 0xFFFFC000. The one test against RegistryQueues therefore refuses it.
uint32_t SlotOf(HQUEUE handle) { return (handle & 0xFFFFu) - QueueHandleTag - 1; }  // huge for other kinds

// This process's opens, by slot.
struct OpenQueue {
    HQUEUE handle;
    // Counted here only; in the registry the process has one hold on the queue, however often it
    // opens it.
    uint32_t opens;
    bool owner;  // this process created it: it reads
};
OpenQueue Opened[RegistryQueues];

// The record of a queue this process has open under exactly this handle, still alive.
QueueRecord* OpenedRecord(HQUEUE handle) {
    uint32_t slot = SlotOf(handle);
    // The whole handle is compared, so one from an earlier generation of the same slot is refused.
    if (slot >= RegistryQueues || Opened[slot].opens == 0 || Opened[slot].handle != handle) return nullptr;
    // This look is made without the registry's lock, and the queue may end right after it. Take
    // and DosWriteQueue therefore test kind and generation again once they have the lock.
    QueueRecord* record = &MapRegistry()->queues[slot];
    return record->kind == QueueAlive && record->generation == handle >> 16 ? record : nullptr;
}


// Whether element a comes before element b in the queue's order.
bool Before(const QueueRecord& q, const QueueElement& a, const QueueElement& b) {
    switch (q.order & OrderMask) {
    case QUE_LIFO: return a.sequence > b.sequence;
    // With elements 1, 2 and 3 of priorities 5, 9 and 9, the order is 2, 3, 1.
    case QUE_PRIORITY: return a.priority > b.priority || (a.priority == b.priority && a.sequence < b.sequence);
    default: return a.sequence < b.sequence;
    }
}

// The element numbered `after`'s successor (the first with 0), or -1; -2 when `after` is no element.
int Next(const QueueRecord& q, uint32_t after) {
    const QueueElement* from = nullptr;
    if (after != 0) {
        for (const QueueElement& e : q.elements)
            if (e.sequence == after) from = &e;
        // The element was read or purged since it was numbered, so its place in the order is no
        // longer known.
        if (from == nullptr) return -2;
    }
    // The rows are not kept sorted, so one pass picks the earliest element that comes strictly
    // after `from`. In a FIFO queue with rows 4, 7, 5 and `after` 4, row 7 is taken first and then
    // gives way to 5.
    int best = -1;
    for (uint32_t k = 0; k < QueueElements; ++k) {
        const QueueElement& e = q.elements[k];
        if (e.sequence == 0 || (from != nullptr && !Before(q, *from, e))) continue;
        if (best < 0 || Before(q, e, q.elements[best])) best = static_cast<int>(k);
    }
    // Still -1 when the queue is empty or `after` is its last element; Take then waits or reports
    // ERROR_QUE_EMPTY.
    return best;
}

// The element numbered `number`, or -2.
int Numbered(const QueueRecord& q, uint32_t number) {
    for (uint32_t k = 0; k < QueueElements; ++k)
        if (q.elements[k].sequence == number) return static_cast<int>(k);
    // Not -1, which would make Take wait. `number` must not be 0, which marks free rows;
    // DosReadQueue sends 0 to Next instead.
    return -2;
}

// The caller's result pointers, bundled for Take, which checks all four for null before Report
// writes through them.
struct Seen {
    REQUESTDATA* request;
    PULONG length;
    PPVOID data;
    PBYTE priority;
};

void Report(const QueueElement& e, const Seen& out) {
    *out.request = {e.writer, e.request};
    *out.length = e.length;
    *out.data = reinterpret_cast<PVOID>(static_cast<uintptr_t>(e.address));
    *out.priority = static_cast<BYTE>(e.priority);
}

// What DosReadQueue and DosPeekQueue share: find the element (`pick` from the record), report
// it, take it out when reading; wait for a write when asked to.
template <typename Pick>
APIRET Take(HQUEUE handle, const Seen& out, ULONG noWait, HEV semaphore, bool remove, PULONG number, Pick pick) {
    if (noWait > 1) return ERROR_QUE_INVALID_WAIT;
    QueueRecord* record = OpenedRecord(handle);
    if (record == nullptr) return ERROR_QUE_INVALID_HANDLE;
    if (!Opened[SlotOf(handle)].owner) return ERROR_QUE_PROC_NOT_OWNED;
    if (out.request == nullptr || out.length == nullptr || out.data == nullptr || out.priority == nullptr)
        return ERROR_INVALID_PARAMETER;
    Registry* registry = MapRegistry();
    std::atomic_ref<uint32_t> word(record->word);
    for (;;) {
        // Read before the elements are looked at: a write that comes after the look changes the
        // word, so FutexWait returns at once instead of sleeping past that element.
        uint32_t seen = word.load();
        {
            // The lock covers only this block; a reader that slept with it held would keep every
            // writer out.
            RegistryLock lock(registry);
            if (!lock.Held()) return ERROR_QUE_INVALID_HANDLE;
            // Tested in each round, because EndQueue wakes sleeping readers by changing the word,
            // and the slot may already belong to a new queue.
            if (record->kind != QueueAlive || record->generation != handle >> 16) return ERROR_QUE_INVALID_HANDLE;
            int k = pick(*record);
            if (k == -2) return ERROR_QUE_ELEMENT_NOT_EXIST;
            if (k >= 0) {
                QueueElement& e = record->elements[k];
                Report(e, out);
                if (number != nullptr) *number = e.sequence;
                if (remove) {
                    // Clearing the row sets its sequence to 0, which makes it free for
                    // DosWriteQueue.
                    e = {};
                    --record->count;
                }
                break;
            }
            if (noWait) {
                // Stored under the same lock as the failed look, so no write can slip in between
                // unannounced. A queue remembers one semaphore: a later one replaces it, and 0
                // leaves the earlier one in place.
                if (semaphore != 0) record->notify = semaphore;
                return ERROR_QUE_EMPTY;
            }
        }
        // Any other return, such as a changed word or a signal that leaves PendingSignal at 0,
        // leads to another look at the queue.
        if (FutexWait(&record->word, seen, nullptr) != 0 && errno == EINTR && PendingSignal != 0)
            return ERROR_INTERRUPT;
    }
    AcceptGivenSharedMem();  // the data of an element is usually memory its writer gave
    return NO_ERROR;
}

// Whether the queue's owner has ended without closing it (killed, or gone by _exit, before any
// process reclaimed what it left): the queue ends with it, as for an owner that closes it.
bool OwnerEnded(const Registry* registry, const QueueRecord& q) {
    // The record may have been emptied or taken by another process since, which the pid and
    // generation show; the start time then tells the owner from a later process that got the same
    // pid.
    const ProcessRecord& owner = registry->processes[q.ownerRecord];
    return owner.pid != q.ownerPid || owner.generation != q.ownerGeneration ||
           !ProcessIsAlive(static_cast<pid_t>(q.ownerPid), owner.startTime);
}

int FindFreeSlot(Registry* registry) {
    for (uint32_t slot = 0; slot < RegistryQueues; ++slot)
        if (registry->queues[slot].kind == QueueFree) return static_cast<int>(slot);
    return -1;
}

}  // namespace

// Runs in a forked child, which has no holds of its own. The registry is left alone, so the
// parent's queues go on.
void ForgetInheritedQueues() { memset(Opened, 0, sizeof Opened); }

// The caller must hold the registry's lock. The name needs no removal here, as FindName passes
// over names whose object is free or of another generation.
void EndQueue(Registry* registry, uint32_t slot) {
    QueueRecord* record = &registry->queues[slot];
    DropAllHolds(registry, HoldQueue, slot);
    record->kind = QueueFree;
    record->count = 0;
    record->notify = 0;
    record->openers = 0;
    memset(record->elements, 0, sizeof record->elements);
    // Runs from 1 to 0xFFFF and never reaches 0: 5 becomes 6, and 0xFFFF becomes 1. Handles of the
    // ended queue stop matching.
    record->generation = record->generation % 0xFFFFu + 1;
    // A reader asleep on the word wakes and finds the queue gone.
    std::atomic_ref<uint32_t>(record->word).fetch_add(1);
    FutexWakeAll(&record->word);
}

APIRET DosCreateQueue(PHQUEUE queue, ULONG order, PCSZ name) {
    if (queue == nullptr) return ERROR_INVALID_PARAMETER;
    char kept[SharedObjectName];
    if (name == nullptr || !KeptName(name, QueueNamePrefix, kept)) return ERROR_QUE_INVALID_NAME;
    if ((order & ~(OrderMask | QUE_CONVERT_ADDRESS)) != 0 || (order & OrderMask) > QUE_PRIORITY)
        return ERROR_QUE_INVALID_PRIORITY;
    uint32_t generation = 0;
    // Must come before the lock below, because OwnRecord takes the same lock itself when the
    // process has no record yet.
    int self = OwnRecord(&generation);
    if (self < 0) return ERROR_QUE_NO_MEMORY;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_QUE_NO_MEMORY;
    if (FindName(registry, kept) != nullptr) return ERROR_QUE_DUPLICATE;
    int slot = FindFreeSlot(registry);
    if (slot < 0) {
        // Releasing dead processes ends the queues they owned, which may free a slot for the
        // second try.
        ReleaseDeadProcesses(registry);
        slot = FindFreeSlot(registry);
    }
    if (slot < 0) return ERROR_QUE_NO_MEMORY;
    QueueRecord& record = registry->queues[slot];
    DropNamesOf(registry, NameQueue, static_cast<uint32_t>(slot));
    // Should a later step fail, the slot is still QueueFree, so this name counts as dead and its
    // row can be used again.
    if (!AddName(registry, kept, NameQueue, static_cast<uint32_t>(slot), record.generation)) return ERROR_QUE_NO_MEMORY;
    memset(record.elements, 0, sizeof record.elements);
    record.openers = 0;
    if (AddHold(registry, static_cast<uint32_t>(self), HoldQueue, static_cast<uint32_t>(slot), 0) == nullptr)
        return ERROR_QUE_NO_MEMORY;
    record.ownerRecord = static_cast<uint32_t>(self);
    record.ownerGeneration = generation;
    record.ownerPid = static_cast<uint32_t>(getpid());
    record.order = order;
    record.count = 0;
    // Numbering starts at 1 because 0 marks a free row.
    record.nextSequence = 1;
    record.notify = 0;
    // Set last: if the process dies before this, the repair finds a free slot and discards the
    // hold.
    record.kind = QueueAlive;
    HQUEUE handle = HandleOf(static_cast<uint32_t>(slot), record.generation);
    Opened[slot] = {handle, 1, true};
    *queue = handle;
    return NO_ERROR;
}

APIRET DosOpenQueue(PID* owner, PHQUEUE queue, PCSZ name) {
    if (owner == nullptr || queue == nullptr) return ERROR_INVALID_PARAMETER;
    char kept[SharedObjectName];
    if (name == nullptr || !KeptName(name, QueueNamePrefix, kept)) return ERROR_QUE_INVALID_NAME;
    int self = OwnRecord();
    if (self < 0) return ERROR_QUE_NAME_NOT_EXIST;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    NameRecord* named = lock.Held() ? FindName(registry, kept) : nullptr;
    if (named == nullptr || named->kind != NameQueue) return ERROR_QUE_NAME_NOT_EXIST;
    QueueRecord& record = registry->queues[named->index];
    // A queue whose owner is gone would never be read, so it is ended here and its name becomes
    // free.
    if (OwnerEnded(registry, record)) {
        EndQueue(registry, named->index);
        return ERROR_QUE_NAME_NOT_EXIST;
    }
    HQUEUE handle = HandleOf(named->index, record.generation);
    OpenQueue& opened = Opened[named->index];
    // An owner that opens its own queue comes this way too and so keeps its right to read.
    if (opened.opens != 0 && opened.handle == handle) {
        ++opened.opens;
    } else {
        if (FindHold(registry, static_cast<uint32_t>(self), HoldQueue, named->index) == nullptr &&
            AddHold(registry, static_cast<uint32_t>(self), HoldQueue, named->index, 0) == nullptr)
            return ERROR_QUE_NO_MEMORY;
        opened = {handle, 1, false};
    }
    *owner = record.ownerPid;
    *queue = handle;
    return NO_ERROR;
}

APIRET DosWriteQueue(HQUEUE queue, ULONG request, ULONG length, PVOID data, ULONG priority) {
    QueueRecord* record = OpenedRecord(queue);
    if (record == nullptr) return ERROR_QUE_INVALID_HANDLE;
    if (priority > MaxPriority) return ERROR_QUE_INVALID_PRIORITY;
    Registry* registry = MapRegistry();
    {
        RegistryLock lock(registry);
        if (!lock.Held() || record->kind != QueueAlive || record->generation != queue >> 16)
            return ERROR_QUE_INVALID_HANDLE;
        if (OwnerEnded(registry, *record)) {
            EndQueue(registry, SlotOf(queue));
            return ERROR_QUE_INVALID_HANDLE;
        }
        // Any free row will do, since the sequence number and priority carry the order. A full
        // queue refuses the write rather than waiting.
        QueueElement* free = nullptr;
        for (QueueElement& e : record->elements)
            if (e.sequence == 0) {
                free = &e;
                break;
            }
        if (free == nullptr) return ERROR_QUE_NO_MEMORY;
        *free = {record->nextSequence, static_cast<uint32_t>(getpid()), request, length,
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(data)), priority};
        // After 0xFFFFFFFF the numbering goes on at 1, skipping 0.
        record->nextSequence = record->nextSequence + 1 == 0 ? 1 : record->nextSequence + 1;
        ++record->count;
        if (record->notify != 0) PostSemaphoreOnBehalf(registry, record->notify);
        // Changed once the element is in place, so a reader that sees the new value finds it. The
        // wake-up follows after the lock is released, so the reader need not wait for this process
        // to let go.
        std::atomic_ref<uint32_t>(record->word).fetch_add(1);
    }
    FutexWakeAll(&record->word);
    return NO_ERROR;
}

APIRET DosReadQueue(HQUEUE queue, REQUESTDATA* request, PULONG length, PPVOID data, ULONG element, ULONG noWait,
                    PBYTE priority, HEV semaphore) {
    return Take(queue, {request, length, data, priority}, noWait, semaphore, true, nullptr,
                [element](const QueueRecord& q) { return element == 0 ? Next(q, 0) : Numbered(q, element); });
}

APIRET DosPeekQueue(HQUEUE queue, REQUESTDATA* request, PULONG length, PPVOID data, PULONG element, ULONG noWait,
                    PBYTE priority, HEV semaphore) {
    if (element == nullptr) return ERROR_INVALID_PARAMETER;
    // Copied first, because Take overwrites *element with the number it finds. In a FIFO queue
    // holding 4 and 7, passing 0 gives 4, passing 4 gives 7, and passing 7 finds nothing further.
    ULONG after = *element;
    return Take(queue, {request, length, data, priority}, noWait, semaphore, false, element,
                [after](const QueueRecord& q) { return Next(q, after); });
}

// The count is read atomically but without the lock, so it may be out of date by the time the
// caller uses it.
APIRET DosQueryQueue(HQUEUE queue, PULONG count) {
    QueueRecord* record = OpenedRecord(queue);
    if (record == nullptr) return ERROR_QUE_INVALID_HANDLE;
    if (count == nullptr) return ERROR_INVALID_PARAMETER;
    *count = std::atomic_ref<uint32_t>(record->count).load();
    return NO_ERROR;
}

APIRET DosPurgeQueue(HQUEUE queue) {
    QueueRecord* record = OpenedRecord(queue);
    if (record == nullptr) return ERROR_QUE_INVALID_HANDLE;
    if (!Opened[SlotOf(queue)].owner) return ERROR_QUE_PROC_NOT_OWNED;
    RegistryLock lock(MapRegistry());
    if (!lock.Held()) return ERROR_QUE_INVALID_HANDLE;
    // nextSequence is left as it is, so a number peeked before the purge is not soon given to a
    // new element.
    memset(record->elements, 0, sizeof record->elements);
    record->count = 0;
    return NO_ERROR;
}

APIRET DosCloseQueue(HQUEUE queue) {
    uint32_t slot = SlotOf(queue);
    // Unlike OpenedRecord, this does not ask that the queue still lives: a process can close its
    // handle after the owner has ended the queue.
    if (slot >= RegistryQueues || Opened[slot].opens == 0 || Opened[slot].handle != queue) return ERROR_QUE_INVALID_HANDLE;
    OpenQueue& opened = Opened[slot];
    if (--opened.opens > 0) return NO_ERROR;
    bool owner = opened.owner;
    opened = {};
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    int self = AttachedRecord();
    QueueRecord& record = registry->queues[slot];
    // The queue has already ended, or the slot holds a newer one, which this close must not touch.
    if (!lock.Held() || self < 0 || record.kind != QueueAlive || record.generation != queue >> 16) return NO_ERROR;
    // The owner's close skips DropHold, as EndQueue drops everyone's holds. For others, the queue
    // ends only when no opener is left.
    if (owner || DropHold(registry, static_cast<uint32_t>(self), HoldQueue, slot) == 0) EndQueue(registry, slot);
    return NO_ERROR;
}
