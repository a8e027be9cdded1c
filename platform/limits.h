// platform/limits.h — every fixed size and limit of the platform layer in one place.
// Plain constants only; platform/ and callgate/ cannot see the interpreter's own limits header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace PlatformLimits {
inline constexpr int LoadedModules = 256;        // modules loaded at once, the layer's own four included
inline constexpr size_t PathBuffer = 4096;       // a path the layer builds (Linux PATH_MAX)
inline constexpr uint32_t TileSize = 0x10000;    // one 64 KB tile: what one selector maps
inline constexpr uint32_t TiledSpace = 0x20000000;  // the low 512 MB, as far as the LDT reaches
inline constexpr uint32_t TileCount = TiledSpace / TileSize;  // 8192: one LDT entry per tile
inline constexpr uint32_t LowMemoryStart = 0x01000000;  // low allocations keep clear of the first 16 MB
inline constexpr size_t AlternateSignalStack = 64 * 1024;  // fault handlers run here
inline constexpr uint32_t Tiled16MaxWords = 0x2000;  // words one 16-bit call may push (16 KB of 64)
inline constexpr uint32_t Tiled16StackRoom = 0x1000;  // a 16-bit callee finds at least this much stack
}  // namespace PlatformLimits
