// platform/limits.h — every fixed size, limit and time-out of the platform layer in one place.
// Plain constants only; platform/ and callgate/ cannot see the interpreter's own limits header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace PlatformLimits {
// Modules, tiles and low memory
inline constexpr int LoadedModules = 256;        // modules loaded at once, the layer's own four included
inline constexpr size_t PathBuffer = 4096;       // a path the layer builds (Linux PATH_MAX)
inline constexpr uint32_t TileSize = 0x10000;    // one 64 KB tile: what one selector maps
inline constexpr uint32_t TiledSpace = 0x20000000;  // the low 512 MB, as far as the LDT reaches
inline constexpr uint32_t TileCount = TiledSpace / TileSize;  // 8192: one LDT entry per tile
inline constexpr uint32_t LowMemoryStart = 0x01000000;  // low allocations keep clear of the first 16 MB
inline constexpr size_t AlternateSignalStack = 64 * 1024;  // fault handlers run here
inline constexpr uint32_t Tiled16MaxWords = 0x2000;  // words one 16-bit call may push (16 KB of 64)
inline constexpr uint32_t Tiled16StackRoom = 0x1000;  // a 16-bit callee finds at least this much stack

// Console
inline constexpr uint16_t DefaultScreenColumns = 80;  // the screen when there is no terminal
inline constexpr uint16_t DefaultScreenRows = 25;
inline constexpr int EscapeWaitMs = 100;           // how long the rest of a key's escape sequence may take
inline constexpr int CursorReportWaitMs = 500;     // how long the terminal may take to report the cursor
inline constexpr size_t KeyBytes = 64;             // bytes read from the keyboard, not yet decoded
inline constexpr size_t KeyLookAhead = 32;         // decoded keys waiting to be read
inline constexpr size_t EscapeSequenceLength = 16; // longer escape sequences are dropped as noise

// Directory search
inline constexpr int FindHandles = 64;             // searches open at once, the system handle included
inline constexpr size_t FindPattern = 4096;        // longest search pattern, directory included (PATH_MAX)

// Process status
inline constexpr uint32_t ThreadsPerProcess = 0xFFFF;  // the thread count field is 16 bits wide
inline constexpr uint32_t ModuleHandles = 0xFFFF;      // so is a module handle
inline constexpr size_t ProcFileBuffer = 4096;         // one /proc/<pid>/stat or cmdline line read
}  // namespace PlatformLimits
