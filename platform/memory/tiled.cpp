// platform/memory/tiled.cpp — low memory and its selectors: mmap at fixed low addresses, LDT entries
// written with modify_ldt. Relies on Linux letting a process describe 16-bit segments of its own.
#include "platform/memory/tiled.h"

#include <asm/ldt.h>
#include <cerrno>
#include <cstring>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/memory/memory.h"
#include "platform/oserror.h"

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

namespace {

constexpr ULONG Tile = PlatformLimits::TileSize;
constexpr ULONG TileCount = PlatformLimits::TileCount;
constexpr ULONG FirstLowTile = PlatformLimits::LowMemoryStart / Tile;
static_assert(PlatformLimits::TiledSpace % Tile == 0 && TileCount == 8192, "the LDT has 8192 entries");

// The layer's record of the low space, one entry per tile.
TileKind Kinds[TileCount];          // the descriptor each tile has now
uint16_t BlockTiles[TileCount];     // at the first tile of a block: its length in tiles, else 0
LowMemoryOwner Owners[TileCount];   // at the first tile of a block: who allocated it
ULONG SearchFrom = FirstLowTile;    // where the next search for free low space begins

enum class LdtState { Unknown, Usable, Refused };
LdtState Ldt = LdtState::Unknown;

constexpr int ModifyLdtWrite = 0x11;  // write one entry, in the current (not the legacy) format

// Writes LDT entry `index` as a 16-bit segment of one tile, or as an empty entry (kind None).
int WriteDescriptor(ULONG index, TileKind kind) {
    user_desc d;
    memset(&d, 0, sizeof d);
    d.entry_number = index;
    if (kind == TileKind::None) {
        // The form the kernel takes for "clear the entry".
        d.read_exec_only = 1;
        d.seg_not_present = 1;
    } else {
        d.base_addr = index * Tile;
        d.limit = Tile - 1;
        d.seg_32bit = 0;  // 16-bit: SP, not ESP, for a stack; IP for code
        d.contents = kind == TileKind::Code ? MODIFY_LDT_CONTENTS_CODE : MODIFY_LDT_CONTENTS_DATA;
        d.read_exec_only = 0;  // code readable, data writable
        d.limit_in_pages = 0;
        d.seg_not_present = 0;
        d.useable = 1;
    }
    return static_cast<int>(syscall(SYS_modify_ldt, ModifyLdtWrite, &d, sizeof d));
}

// LowRead, LowWrite and LowExecute are OS/2's PAG_ bits.
int ProtectionOf(ULONG access) { return PageProtection(access); }

// Maps `tiles` tiles at tile `first` if nothing is there yet.
void* MapTiles(ULONG first, ULONG tiles, ULONG access) {
    void* wanted = reinterpret_cast<void*>(static_cast<uintptr_t>(first) * Tile);
    void* p = mmap(wanted, static_cast<size_t>(tiles) * Tile, ProtectionOf(access),
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // A kernel older than MAP_FIXED_NOREPLACE takes the address as a hint only.
    if (p != wanted) {
        munmap(p, static_cast<size_t>(tiles) * Tile);
        return nullptr;
    }
    return p;
}

bool OverlapsOwnBlock(ULONG first, ULONG tiles) {
    for (ULONG t = first; t < first + tiles; ++t)
        if (BlockTiles[t] != 0) return true;
    return false;
}

}  // namespace

APIRET TiledMemoryStatus() {
    if (Ldt == LdtState::Unknown) Ldt = WriteDescriptor(0, TileKind::None) == 0 ? LdtState::Usable : LdtState::Refused;
    return Ldt == LdtState::Usable ? NO_ERROR : ERROR_NOT_SUPPORTED;
}

APIRET DescribeTiles(ULONG flat, ULONG length, TileKind kind) {
    if (APIRET rc = TiledMemoryStatus(); rc != NO_ERROR) return rc;
    if (length == 0) length = 1;
    if (flat >= PlatformLimits::TiledSpace || length > PlatformLimits::TiledSpace - flat) return ERROR_INVALID_ADDRESS;
    for (ULONG t = flat / Tile; t <= (flat + length - 1) / Tile; ++t) {
        if (Kinds[t] == kind || (kind == TileKind::Data && Kinds[t] == TileKind::Code)) continue;
        if (WriteDescriptor(t, kind) != 0) return ReturnCodeOfErrno(errno);
        Kinds[t] = kind;
    }
    return NO_ERROR;
}

APIRET MakeTiledPointer(const void* address, ULONG length, ULONG* tiled) {
    ULONG flat = static_cast<ULONG>(reinterpret_cast<uintptr_t>(address));
    *tiled = 0;
    if (flat == 0) return NO_ERROR;
    APIRET rc = DescribeTiles(flat, length, TileKind::Data);
    if (rc == NO_ERROR) *tiled = FlatToTiled(flat);
    return rc;
}

TileKind KindOfTile(ULONG flat) { return flat < PlatformLimits::TiledSpace ? Kinds[flat / Tile] : TileKind::None; }

void* AllocateLowMemory(ULONG size, ULONG access, LowMemoryOwner owner) {
    if (size == 0 || size > PlatformLimits::TiledSpace - PlatformLimits::LowMemoryStart) return nullptr;
    ULONG tiles = (size + Tile - 1) / Tile;
    // From where the last block ended to the top, then once more from the bottom: most
    // searches succeed at the first tile tried.
    const ULONG starts[2] = {SearchFrom, FirstLowTile};
    for (ULONG start : starts) {
        for (ULONG t = start; t + tiles <= TileCount; ++t) {
            if (OverlapsOwnBlock(t, tiles)) continue;
            void* p = MapTiles(t, tiles, access);
            if (p == nullptr) continue;  // something else of the process lives there
            BlockTiles[t] = static_cast<uint16_t>(tiles);
            Owners[t] = owner;
            SearchFrom = t + tiles;
            return p;
        }
    }
    return nullptr;
}

APIRET ProtectLowMemory(void* address, ULONG size, ULONG access) {
    uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t first = reinterpret_cast<uintptr_t>(address) / page * page;
    uintptr_t end = (reinterpret_cast<uintptr_t>(address) + size + page - 1) / page * page;
    if (mprotect(reinterpret_cast<void*>(first), end - first, ProtectionOf(access)) != 0) return ReturnCodeOfErrno(errno);
    return NO_ERROR;
}

APIRET FreeLowMemory(void* base, LowMemoryOwner owner) {
    uintptr_t flat = reinterpret_cast<uintptr_t>(base);
    if (flat % Tile != 0 || flat >= PlatformLimits::TiledSpace) return ERROR_INVALID_ADDRESS;
    ULONG first = static_cast<ULONG>(flat / Tile);
    ULONG tiles = BlockTiles[first];
    if (tiles == 0 || Owners[first] != owner) return ERROR_INVALID_ADDRESS;
    munmap(base, static_cast<size_t>(tiles) * Tile);
    for (ULONG t = first; t < first + tiles; ++t) {
        if (Kinds[t] != TileKind::None) WriteDescriptor(t, TileKind::None);
        Kinds[t] = TileKind::None;
    }
    BlockTiles[first] = 0;
    if (first < SearchFrom) SearchFrom = first;
    return NO_ERROR;
}

APIRET LoadTiledCodeAt(ULONG flat, const void* image, ULONG size) {
    if (APIRET rc = TiledMemoryStatus(); rc != NO_ERROR) return rc;
    if (size == 0 || flat % Tile != 0 || flat + size > PlatformLimits::TiledSpace) return ERROR_INVALID_PARAMETER;
    ULONG first = flat / Tile, tiles = (size + Tile - 1) / Tile;
    if (OverlapsOwnBlock(first, tiles)) return ERROR_INVALID_ADDRESS;
    void* block = MapTiles(first, tiles, LowRead | LowWrite);
    if (block == nullptr) return ERROR_INVALID_ADDRESS;  // something else lives there
    BlockTiles[first] = static_cast<uint16_t>(tiles);
    Owners[first] = LowMemoryOwner::Layer;
    memcpy(block, image, size);
    APIRET rc = ProtectLowMemory(block, size, LowRead | LowExecute);
    if (rc == NO_ERROR) rc = DescribeTiles(flat, size, TileKind::Code);
    if (rc != NO_ERROR) FreeLowMemory(block, LowMemoryOwner::Layer);
    return rc;
}

APIRET LoadTiledCode(const void* image, ULONG size, ULONG* flat) {
    *flat = 0;
    if (APIRET rc = TiledMemoryStatus(); rc != NO_ERROR) return rc;
    if (size == 0) return ERROR_INVALID_PARAMETER;
    void* block = AllocateLowMemory(size, LowRead | LowWrite, LowMemoryOwner::Layer);
    if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    memcpy(block, image, size);
    // Written once, then never writable again while it can run.
    ULONG address = static_cast<ULONG>(reinterpret_cast<uintptr_t>(block));
    APIRET rc = ProtectLowMemory(block, size, LowRead | LowExecute);
    if (rc == NO_ERROR) rc = DescribeTiles(address, size, TileKind::Code);
    if (rc != NO_ERROR) {
        FreeLowMemory(block, LowMemoryOwner::Layer);
        return rc;
    }
    *flat = address;
    return NO_ERROR;
}
