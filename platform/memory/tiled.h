// platform/memory/tiled.h — the low 512 MB: memory allocated there, and the LDT selectors that tile it.
// A 64 KB tile gets the selector (address >> 16) * 8 + 7 on demand; the layer owns the whole LDT.
#pragma once
#include "platform/limits.h"
#include "platform/os2.h"

// The descriptor a tile has: none yet, a 16-bit data segment, or a readable 16-bit code segment.
enum class TileKind : uint8_t { None = 0, Data = 1, Code = 2 };

// Access to low memory, bit by bit (the values of OS/2's PAG_READ, PAG_WRITE, PAG_EXECUTE).
inline constexpr ULONG LowRead = 0x1;
inline constexpr ULONG LowWrite = 0x2;
inline constexpr ULONG LowExecute = 0x4;

// Who allocated a block of low memory: the layer for itself, or a program through DosAllocMem.
// A block is freed only by its owner, so DosFreeMem cannot take the layer's stacks or code.
enum class LowMemoryOwner : uint8_t { Layer = 1, Private = 2 };

// The 16:16 address of a flat one: selector (flat >> 16) * 8 + 7 (LDT, privilege 3) in the
// high word, the offset in the tile in the low word; 0 stays 0. Meaningful below 512 MB only
// (higher addresses have no selector; the high bits of the product are dropped).
constexpr ULONG FlatToTiled(ULONG flat) {
    if (flat == 0) return 0;
    return (((flat >> 16) * 8 + 7) << 16) | (flat & 0xFFFFu);
}

// The flat address of a 16:16 one: (selector >> 3) * 65536 + offset; 0 stays 0.
constexpr ULONG TiledToFlat(ULONG tiled) { return ((tiled >> 19) << 16) | (tiled & 0xFFFFu); }

// NO_ERROR when this system lets the layer write LDT descriptors; ERROR_NOT_SUPPORTED when it
// does not (a kernel built without modify_ldt, or a sandbox that refuses the call). Found out
// by the first call, which clears LDT entry 0; the answer is kept.
APIRET TiledMemoryStatus();

// Makes sure every tile that the `length` bytes at `flat` touch (one tile when length is 0)
// has a descriptor of `kind`. A code tile asked for as data stays code (readable, so 16-bit
// code can read through it; writes through it fault); a data tile asked for as code becomes
// code. Returns NO_ERROR, ERROR_INVALID_ADDRESS when the bytes reach above 512 MB,
// ERROR_NOT_SUPPORTED without LDT access, or the code of a refused descriptor write.
APIRET DescribeTiles(ULONG flat, ULONG length, TileKind kind);

// The 16:16 address of `address` in *tiled after describing the tiles of its `length` bytes
// as data (DescribeTiles); a null address gives 0 and NO_ERROR. Return codes as DescribeTiles.
APIRET MakeTiledPointer(const void* address, ULONG length, ULONG* tiled);

// The descriptor that the tile holding `flat` has now (TileKind::None above 512 MB).
TileKind KindOfTile(ULONG flat);

// Maps `size` bytes (rounded up to whole tiles) of fresh zeroed memory at a tile-aligned
// address in the low 512 MB (above PlatformLimits::LowMemoryStart), with the access bits
// `access` (0: reserved, inaccessible). Null when the size is 0 or no room is left there.
void* AllocateLowMemory(ULONG size, ULONG access, LowMemoryOwner owner);

// Sets the access bits of the pages that the `size` bytes at `address` touch; the range must
// lie in a block of low memory (checked by the caller). NO_ERROR or the code of the refusal.
APIRET ProtectLowMemory(void* address, ULONG size, ULONG access);

// Unmaps the low block that begins at `base` and clears the descriptors of its tiles, so that
// stale selectors fault instead of reaching memory allocated there later. NO_ERROR, or
// ERROR_INVALID_ADDRESS when `base` is not the beginning of a block of `owner`.
APIRET FreeLowMemory(void* base, LowMemoryOwner owner);

// Copies `size` bytes of 16-bit code into low memory of its own (a block of the layer,
// readable and executable, not writable) and describes its tiles as code; *flat receives its
// tile-aligned address. NO_ERROR, ERROR_NOT_SUPPORTED without LDT access,
// ERROR_INVALID_PARAMETER for an empty image, ERROR_NOT_ENOUGH_MEMORY, or the code of a refused descriptor write. The block lives until
// FreeLowMemory(base, LowMemoryOwner::Layer).
APIRET LoadTiledCode(const void* image, ULONG size, ULONG* flat);
// The same at the tile-aligned address `flat` exactly: ERROR_INVALID_ADDRESS when something
// else is mapped there, ERROR_INVALID_PARAMETER for an address that is no tile's start.
APIRET LoadTiledCodeAt(ULONG flat, const void* image, ULONG size);
