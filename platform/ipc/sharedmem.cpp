// platform/ipc/sharedmem.cpp — shared memory objects in the arena file of the user's directory, mapped
// at one address in every process that has access. Relies on the registry (registry.h) and
// MAP_FIXED mappings.
#include "platform/ipc/sharedmem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/ipc/registry.h"

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

// Every process reserves the whole shared range (PROT_NONE, nothing committed) before main, so
// nothing else of the process can land there, and an object handed out by the registry can
// be mapped at its address in any process. The pages of every object live in one file, the
// arena, at the object's offset in the range. A process lays the whole arena over its
// reservation (MAP_SHARED, every page inaccessible) before it maps its first object; an object
// it has access to is then made accessible with its rights (mprotect), and inaccessible again
// when it lets go. No file is made or removed and no mapping made per object: allocating and
// freeing cost two changes of protection and the pages themselves. A freed object's range of
// the arena is emptied (a hole punched), except that the last holder of an object of one page
// clears it itself and the page stays for the next object there.
//
// Giving is recorded in the registry only: the receiver gets a hold with its rights and its
// record's given-counter is bumped. The receiver notices the counter when it next fetches a
// message or finishes a semaphore wait, and maps what it was given. Since a giver gives before
// it posts the message that names the object (and the post and the fetch order the two), the
// object is mapped before the receiver handles that message.

namespace {

using namespace PlatformLimits;

constexpr ULONG RightsMask = PAG_READ | PAG_WRITE | PAG_EXECUTE;
constexpr ULONG AllocationFlags = RightsMask | PAG_GUARD | PAG_COMMIT | OBJ_TILE | OBJ_GIVEABLE | OBJ_GETTABLE | OBJ_ANY;
constexpr ULONG AccessFlags = RightsMask | PAG_GUARD;

// What this process has mapped, by first tile: the object's serial (0: nothing) and its span.
struct MappedObject {
    uint32_t serial;
    uint32_t tiles;
    bool writable;
};
MappedObject Mapped[SharedArenaTiles];
uint32_t GivenSeen = 0;  // the given-counter of this process's record when last looked at

void* TileAddress(uint32_t tile) { return reinterpret_cast<void*>(SharedArenaBase + uintptr_t{tile} * TileSize); }

// The first tile of an object that starts at address; false outside the range or off a tile.
bool TileOf(const void* address, uint32_t* tile) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    if (a < SharedArenaBase || a >= SharedArenaBase + SharedArenaSize || (a - SharedArenaBase) % TileSize != 0)
        return false;
    *tile = static_cast<uint32_t>((a - SharedArenaBase) / TileSize);
    return true;
}

bool ValidRights(ULONG flags, ULONG allowed) { return (flags & ~allowed) == 0 && (flags & RightsMask) != 0; }

int Protection(uint8_t rights) { return PageProtection(rights); }

// Whether the arena file lies over the reservation in this process (inherited by a forked child).
bool ArenaMapped = false;

// A failed MAP_FIXED may have removed part of the reservation: it is made again whole.
void ReserveAgain() {
    mmap(TileAddress(0), SharedArenaSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
}

// Lays the arena file over the reservation, every page of it inaccessible, before the first
// object is mapped.
bool MapArena() {
    if (ArenaMapped) return true;
    int arena = ArenaDescriptor();
    if (arena < 0) return false;
    void* p = mmap(TileAddress(0), SharedArenaSize, PROT_NONE, MAP_SHARED | MAP_FIXED | MAP_NORESERVE, arena, 0);
    if (p == MAP_FAILED) {
        ReserveAgain();
        return false;
    }
    ArenaMapped = true;
    return true;
}

// Makes an object's tiles inaccessible again in this process.
void Unmap(uint32_t head, uint32_t tiles) {
    mprotect(TileAddress(head), size_t{tiles} * TileSize, PROT_NONE);
    Mapped[head] = {0, 0, false};
}

// Gives this process the object that starts at tile `head` with the given rights: the arena's
// pages there become accessible.
bool MapObject(uint32_t head, const ObjectRecord& object, uint8_t rights) {
    if (!MapArena()) return false;
    int protection = (object.flags & PAG_COMMIT) ? Protection(rights) : PROT_NONE;
    if (mprotect(TileAddress(head), object.size, protection) != 0) {
        Unmap(head, object.tiles);
        return false;
    }
    Mapped[head] = {object.serial, object.tiles, (object.flags & PAG_COMMIT) != 0 && (protection & PROT_WRITE) != 0};
    return true;
}

// The first tile of `tiles` free tiles in a row; -1 when there is none. An object of one tile
// (the request block of a bridge, the buffers of most calls) takes the highest free tile, a
// larger one the lowest run that holds it: the small ones keep together at the top, and the
// rest of the range stays in one piece for large objects. A tile just freed is taken again
// first, its page often still there.
int FindFreeTiles(const Registry* registry, uint32_t tiles) {
    if (tiles == 1) {
        for (uint32_t tile = SharedArenaTiles; tile > 0; --tile)
            if (registry->tileHead[tile - 1] == 0) return static_cast<int>(tile - 1);
        return -1;
    }
    for (uint32_t start = 0; start + tiles <= SharedArenaTiles;) {
        uint32_t k = 0;
        while (k < tiles && registry->tileHead[start + k] == 0) ++k;
        if (k == tiles) return static_cast<int>(start);
        start += k + 1;  // the tiles up to the taken one cannot start a run either
    }
    return -1;
}

// The object starting at tile `head`, or null when none does.
ObjectRecord* ObjectAt(Registry* registry, uint32_t head) {
    ObjectRecord* object = &registry->objects[head];
    return object->serial != 0 && registry->tileHead[head] == head + 1 ? object : nullptr;
}

}  // namespace

bool ReserveSharedArena() {
    void* base = reinterpret_cast<void*>(SharedArenaBase);
    void* p = mmap(base, SharedArenaSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE,
                   -1, 0);
    if (p == MAP_FAILED) return false;
    if (p != base) {  // a kernel without MAP_FIXED_NOREPLACE took the address as a hint
        munmap(p, SharedArenaSize);
        return false;
    }
    return true;
}

void ForgetInheritedSharedMem() {
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile)
        if (Mapped[tile].serial != 0) Unmap(tile, Mapped[tile].tiles);
    GivenSeen = 0;
}

APIRET DosAllocSharedMem(PPVOID address, PCSZ name, ULONG size, ULONG flags) {
    if (address == nullptr || size == 0 || !ValidRights(flags, AllocationFlags)) return ERROR_INVALID_PARAMETER;
    char kept[SharedObjectName];
    if (name != nullptr && !KeptName(name, SharedMemNamePrefix, kept)) return ERROR_INVALID_NAME;
    if (size > SharedArenaSize || !InitializeSharedServices()) return ERROR_NOT_ENOUGH_MEMORY;
    int self = OwnRecord();
    if (self < 0) return ERROR_NOT_ENOUGH_MEMORY;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_NOT_ENOUGH_MEMORY;
    if (name != nullptr && FindName(registry, kept) != nullptr) return ERROR_ALREADY_EXISTS;

    uint32_t page = static_cast<uint32_t>(sysconf(_SC_PAGESIZE));
    uint32_t bytes = (size + page - 1) / page * page;
    uint32_t tiles = (bytes + TileSize - 1) / TileSize;
    int start = FindFreeTiles(registry, tiles);
    if (start < 0) {
        ReleaseDeadProcesses(registry);
        start = FindFreeTiles(registry, tiles);
    }
    if (start < 0) return ERROR_NOT_ENOUGH_MEMORY;
    uint32_t head = static_cast<uint32_t>(start);

    // The serial goes in before the hold: a holder that dies half way leaves tiles or an
    // object without holders, which the repair frees.
    ObjectRecord& object = registry->objects[head];
    object.tiles = tiles;
    object.size = bytes;
    object.flags = flags;
    object.holders = 0;
    for (uint32_t k = 0; k < tiles; ++k) registry->tileHead[head + k] = static_cast<uint16_t>(head + 1);
    registry->nextSerial = registry->nextSerial + 1 == 0 ? 1 : registry->nextSerial + 1;
    object.serial = registry->nextSerial;
    auto rights = static_cast<uint8_t>(flags & RightsMask);
    if (!GrowArena(registry, head * TileSize + bytes) ||
        AddHold(registry, static_cast<uint32_t>(self), HoldObject, head, rights) == nullptr ||
        !MapObject(head, object, rights)) {
        DropHold(registry, static_cast<uint32_t>(self), HoldObject, head);
        FreeObjectRecord(registry, head);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    DropNamesOf(registry, NameSharedMem, head);
    if (name != nullptr && !AddName(registry, kept, NameSharedMem, head, object.serial)) {
        Unmap(head, tiles);
        DropHold(registry, static_cast<uint32_t>(self), HoldObject, head);
        FreeObjectRecord(registry, head);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    *address = TileAddress(head);
    return NO_ERROR;
}

namespace {

// Gives process record `self` access to the object at tile `head` with the rights in `flags`,
// mapped here; access already held is kept. Under the lock.
APIRET GainAccess(ObjectRecord* object, uint32_t head, int self, ULONG flags) {
    auto process = static_cast<uint32_t>(self);
    HoldRecord* hold = FindHold(MapRegistry(), process, HoldObject, head);
    if (hold != nullptr && Mapped[head].serial == object->serial) return NO_ERROR;
    bool added = hold == nullptr;
    if (added) hold = AddHold(MapRegistry(), process, HoldObject, head, 0);
    if (hold == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    uint8_t before = hold->rights;
    hold->rights = static_cast<uint8_t>(before | (flags & RightsMask));
    if (!MapObject(head, *object, hold->rights)) {
        if (added)
            DropHold(MapRegistry(), process, HoldObject, head);
        else
            hold->rights = before;
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return NO_ERROR;
}

}  // namespace

APIRET DosGetNamedSharedMem(PPVOID address, PCSZ name, ULONG flags) {
    if (address == nullptr || name == nullptr || !ValidRights(flags, AccessFlags)) return ERROR_INVALID_PARAMETER;
    char kept[SharedObjectName];
    if (!KeptName(name, SharedMemNamePrefix, kept)) return ERROR_INVALID_NAME;
    if (!InitializeSharedServices()) return ERROR_NOT_ENOUGH_MEMORY;
    int self = OwnRecord();
    if (self < 0) return ERROR_FILE_NOT_FOUND;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_NOT_ENOUGH_MEMORY;
    NameRecord* named = FindName(registry, kept);
    if (named == nullptr || named->kind != NameSharedMem) return ERROR_FILE_NOT_FOUND;
    ObjectRecord* object = ObjectAt(registry, named->index);
    if (object == nullptr) return ERROR_FILE_NOT_FOUND;
    APIRET rc = GainAccess(object, named->index, self, flags);
    if (rc == NO_ERROR) *address = TileAddress(named->index);
    return rc;
}

APIRET DosGetSharedMem(PVOID address, ULONG flags) {
    if (!ValidRights(flags, AccessFlags)) return ERROR_INVALID_PARAMETER;
    uint32_t head;
    if (!TileOf(address, &head)) return ERROR_INVALID_ADDRESS;
    if (!InitializeSharedServices()) return ERROR_NOT_ENOUGH_MEMORY;
    int self = OwnRecord();
    if (self < 0) return ERROR_NOT_ENOUGH_MEMORY;
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_NOT_ENOUGH_MEMORY;
    ObjectRecord* object = ObjectAt(registry, head);
    if (object == nullptr) return ERROR_INVALID_ADDRESS;
    if ((object->flags & OBJ_GETTABLE) == 0) return ERROR_ACCESS_DENIED;
    return GainAccess(object, head, self, flags);
}

APIRET DosGiveSharedMem(PVOID address, PID pid, ULONG flags) {
    if (!ValidRights(flags, AccessFlags)) return ERROR_INVALID_PARAMETER;
    uint32_t head;
    if (!TileOf(address, &head)) return ERROR_INVALID_ADDRESS;
    int self = AttachedRecord();
    if (self < 0) return ERROR_INVALID_ADDRESS;  // a process without a record holds nothing
    Registry* registry = MapRegistry();
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_NOT_ENOUGH_MEMORY;
    ObjectRecord* object = ObjectAt(registry, head);
    if (object == nullptr || FindHold(registry, static_cast<uint32_t>(self), HoldObject, head) == nullptr)
        return ERROR_INVALID_ADDRESS;
    if ((object->flags & OBJ_GIVEABLE) == 0) return ERROR_ACCESS_DENIED;
    if (pid == static_cast<PID>(getpid())) return NO_ERROR;
    APIRET failure = NO_ERROR;
    int receiver = ProcessRecordFor(registry, static_cast<pid_t>(pid), &failure);
    if (receiver < 0) return failure;
    auto rights = static_cast<uint8_t>(flags & RightsMask);
    HoldRecord* hold = FindHold(registry, static_cast<uint32_t>(receiver), HoldObject, head);
    if (hold == nullptr) hold = AddHold(registry, static_cast<uint32_t>(receiver), HoldObject, head, 0);
    if (hold == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    hold->rights = static_cast<uint8_t>(hold->rights | rights);
    std::atomic_ref<uint32_t>(registry->processes[receiver].givenCount).fetch_add(1);
    return NO_ERROR;
}

ULONG FreeSharedMemory() {
    if (!InitializeSharedServices()) return 0;
    Registry* registry = MapRegistry();
    if (registry == nullptr) return 0;
    RegistryLock lock(registry);
    if (!lock.Held()) return 0;
    ULONG free = 0;
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile)
        if (registry->tileHead[tile] == 0) free += TileSize;
    return free;
}

bool IsSharedAddress(const void* address) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a >= SharedArenaBase && a < SharedArenaBase + SharedArenaSize;
}

APIRET FreeSharedObject(PVOID address) {
    uint32_t head;
    if (!TileOf(address, &head)) return ERROR_INVALID_ADDRESS;
    int self = AttachedRecord();
    Registry* registry = self < 0 ? nullptr : MapRegistry();
    if (registry == nullptr) return ERROR_INVALID_ADDRESS;
    RegistryLock lock(registry);
    if (!lock.Held()) return ERROR_INVALID_ADDRESS;
    auto process = static_cast<uint32_t>(self);
    if (ObjectAt(registry, head) == nullptr || FindHold(registry, process, HoldObject, head) == nullptr)
        return ERROR_INVALID_ADDRESS;
    bool last = DropHold(registry, process, HoldObject, head) == 0;
    // The last holder of a small object clears it while it can still write it: its pages stay
    // in the arena for the next object there, which costs less than taking them away and
    // giving them again.
    bool cleared = false;
    if (last && Mapped[head].writable && ObjectAt(registry, head)->size <= SharedClearedBytes) {
        memset(TileAddress(head), 0, ObjectAt(registry, head)->size);
        cleared = true;
    }
    if (Mapped[head].serial != 0) Unmap(head, Mapped[head].tiles);
    if (last) FreeObjectRecord(registry, head, cleared);
    return NO_ERROR;
}

void AcceptGivenSharedMem() {
    // A process that never used the layer may still have been given objects: its record was
    // taken on its behalf, and it adopts it here.
    int self = OwnRecord();
    if (self < 0) return;
    Registry* registry = MapRegistry();
    uint32_t& counter = registry->processes[self].givenCount;
    if (std::atomic_ref<uint32_t>(counter).load(std::memory_order_acquire) == GivenSeen) return;
    RegistryLock lock(registry);
    if (!lock.Held()) return;
    GivenSeen = std::atomic_ref<uint32_t>(counter).load();
    ForEachHold(registry, static_cast<uint32_t>(self), [&](const HoldRecord& hold) {
        if (hold.kind != HoldObject) return;
        ObjectRecord* object = ObjectAt(registry, hold.target);
        if (object == nullptr || Mapped[hold.target].serial == object->serial) return;
        if (Mapped[hold.target].serial != 0) Unmap(hold.target, Mapped[hold.target].tiles);
        // A failure leaves the object unmapped here; the receiver sees it fault when used.
        MapObject(hold.target, *object, hold.rights);
    });
}
