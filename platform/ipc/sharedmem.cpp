// platform/ipc/sharedmem.cpp — shared memory objects over files in /dev/shm, mapped at one address
// in every process that has access. Relies on the registry (registry.h) and MAP_FIXED mappings.
#include "platform/ipc/sharedmem.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posixhandles.h"
#include "platform/ipc/registry.h"

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

// Every process reserves the whole shared range (PROT_NONE, nothing committed) before main, so
// nothing else of the process can land there, and an object handed out by the registry can
// be mapped at its address in any process. An object is a file of its own in /dev/shm, mapped
// MAP_SHARED|MAP_FIXED over the reservation by each process with access; when a process lets
// go, the reservation is put back over the pages.
//
// Giving is recorded in the registry only: the receiver's rights are set and its record's
// given-counter bumped. The receiver notices the counter when it next fetches a message or
// finishes a semaphore wait, and maps what it was given. Since a giver gives before it posts
// the message that names the object (and the post and the fetch order the two), the object is
// mapped before the receiver handles that message.

namespace {

using namespace PlatformLimits;

constexpr ULONG RightsMask = PAG_READ | PAG_WRITE | PAG_EXECUTE;
constexpr ULONG AllocationFlags = RightsMask | PAG_GUARD | PAG_COMMIT | OBJ_TILE | OBJ_GIVEABLE | OBJ_GETTABLE | OBJ_ANY;
constexpr ULONG AccessFlags = RightsMask | PAG_GUARD;

// What this process has mapped, by first tile: the object's serial (0: nothing) and its span.
struct MappedObject {
    uint32_t serial;
    uint32_t tiles;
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

// Puts the reservation back over an object's tiles in this process.
void Unmap(uint32_t head, uint32_t tiles) {
    mmap(TileAddress(head), size_t{tiles} * TileSize, PROT_NONE,
         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    Mapped[head] = {0, 0};
}

// Maps the object that starts at tile `head` with the given rights; `create` makes its file.
bool MapObject(uint32_t head, const ObjectRecord& object, uint8_t rights, bool create) {
    char name[SharedFileName];
    ObjectFileName(reinterpret_cast<uintptr_t>(TileAddress(head)), name, sizeof name);
    int mode = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor file(open(name, create ? mode | O_CREAT | O_EXCL : mode, 0600));
    if (!file.IsOpen() && create && errno == EEXIST) {
        unlink(name);  // a file its dead owner could not remove; the registry says it is free
        file.Reset(open(name, mode | O_CREAT | O_EXCL, 0600));
    }
    if (!file.IsOpen()) return false;
    if (create) {
        if (fchmod(file.Get(), 0600) != 0 || ftruncate(file.Get(), object.size) != 0) return false;
    } else {
        struct stat info;
        if (fstat(file.Get(), &info) != 0 || info.st_uid != geteuid() || (info.st_mode & 077) != 0 ||
            info.st_size != static_cast<off_t>(object.size))
            return false;
    }
    int protection = (object.flags & PAG_COMMIT) ? Protection(rights) : PROT_NONE;
    void* p = mmap(TileAddress(head), object.size, protection, MAP_SHARED | MAP_FIXED, file.Get(), 0);
    if (p == MAP_FAILED) {
        Unmap(head, object.tiles);  // a failed MAP_FIXED may have removed the reservation
        return false;
    }
    Mapped[head] = {object.serial, object.tiles};
    return true;
}

// The first tile of `tiles` free tiles in a row, searched from where the last allocation
// ended, so that a freed address is not handed out again at once; -1 when there is none.
int FindFreeTiles(const Registry* registry, uint32_t tiles) {
    for (uint32_t n = 0; n < SharedArenaTiles; ++n) {
        uint32_t start = (registry->nextTile + n) % SharedArenaTiles;
        if (start + tiles > SharedArenaTiles) continue;
        uint32_t k = 0;
        while (k < tiles && registry->tileHead[start + k] == 0) ++k;
        if (k == tiles) return static_cast<int>(start);
        n += k;  // the tiles up to the taken one cannot start a run either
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

    // The serial goes in last: a holder that dies half way leaves tiles that the repair frees.
    ObjectRecord& object = registry->objects[head];
    memset(object.access, 0, sizeof object.access);
    object.access[self] = static_cast<uint8_t>(flags & RightsMask);
    object.tiles = tiles;
    object.size = bytes;
    object.flags = flags;
    for (uint32_t k = 0; k < tiles; ++k) registry->tileHead[head + k] = static_cast<uint16_t>(head + 1);
    registry->nextSerial = registry->nextSerial + 1 == 0 ? 1 : registry->nextSerial + 1;
    object.serial = registry->nextSerial;
    if (!MapObject(head, object, object.access[self], true)) {
        FreeObjectRecord(registry, head);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    DropNamesOf(registry, NameSharedMem, head);
    if (name != nullptr && !AddName(registry, kept, NameSharedMem, head, object.serial)) {
        Unmap(head, tiles);
        FreeObjectRecord(registry, head);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    registry->nextTile = (head + tiles) % SharedArenaTiles;
    *address = TileAddress(head);
    return NO_ERROR;
}

namespace {

// Gives process record `self` access to the object at tile `head` with the rights in `flags`,
// mapped here. Under the lock.
APIRET GainAccess(ObjectRecord* object, uint32_t head, int self, ULONG flags) {
    if (object->access[self] != 0 && Mapped[head].serial == object->serial) return NO_ERROR;
    uint8_t before = object->access[self];
    object->access[self] = static_cast<uint8_t>(before | (flags & RightsMask));
    if (!MapObject(head, *object, object->access[self], false)) {
        object->access[self] = before;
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
    if (object == nullptr || object->access[self] == 0) return ERROR_INVALID_ADDRESS;
    if ((object->flags & OBJ_GIVEABLE) == 0) return ERROR_ACCESS_DENIED;
    if (pid == static_cast<PID>(getpid())) return NO_ERROR;
    APIRET failure = NO_ERROR;
    int receiver = ProcessRecordFor(registry, static_cast<pid_t>(pid), &failure);
    if (receiver < 0) return failure;
    object->access[receiver] = static_cast<uint8_t>(object->access[receiver] | (flags & RightsMask));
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
    ObjectRecord* object = ObjectAt(registry, head);
    if (object == nullptr || object->access[self] == 0) return ERROR_INVALID_ADDRESS;
    object->access[self] = 0;
    if (Mapped[head].serial != 0) Unmap(head, Mapped[head].tiles);
    if (!AnyShare(object->access)) FreeObjectRecord(registry, head);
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
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile) {
        ObjectRecord* object = ObjectAt(registry, tile);
        if (object == nullptr || object->access[self] == 0 || Mapped[tile].serial == object->serial) continue;
        if (Mapped[tile].serial != 0) Unmap(tile, Mapped[tile].tiles);
        // A failure leaves the object unmapped here; the receiver sees it fault when used.
        MapObject(tile, *object, object->access[self], false);
    }
}
