// platform/limits.h — every fixed size of the platform layer and where it puts things in the
// address space, in one place. Plain constants only; included by platform/ files.
#pragma once
#include <cstddef>
#include <cstdint>

namespace PlatformLimits {

// ---- The low 512 MB ---------------------------------------------------------------------
// Only the low 512 MB can be tiled (8192 LDT selectors of 64 KB). Its budget: the program
// image from 128 MB, the interpreter stack (at most 128 MB, placed top-down below the shared
// range), the shared range of the bridge, and the low buffers of 16-bit calls.
inline constexpr uintptr_t TiledLimit = 0x20000000u;  // 512 MB
// AddressSanitizer for i386 maps its shadow from one page below 512 MB upwards.
inline constexpr uintptr_t SanitizerShadowStart = 0x1FFFF000u;

// ---- Shared memory ----------------------------------------------------------------------
// One range, the same in every process, reserved at start; objects are handed out in whole
// 64 KB tiles, so an object below 64 KB lies in one tile and one 16:16 selector reaches it.
inline constexpr uintptr_t SharedArenaBase = 0x1B000000u;  // 432 MB
inline constexpr uint32_t SharedArenaSize = 0x04000000u;   // 64 MB, up to 496 MB
inline constexpr uint32_t SharedTileSize = 0x10000u;       // 64 KB
inline constexpr uint32_t SharedArenaTiles = SharedArenaSize / SharedTileSize;  // 1024
static_assert(SharedArenaBase % SharedTileSize == 0, "the shared range starts on a tile");
static_assert(SharedArenaBase + SharedArenaSize <= SanitizerShadowStart,
              "the shared range stays below the sanitizer's shadow and below 512 MB");

// ---- The system-wide registry in /dev/shm -----------------------------------------------
inline constexpr const char* SharedDirectory = "/dev/shm";
inline constexpr uint32_t RegistryVersion = 1;      // part of every file name of the layer
inline constexpr uint32_t RegistryProcesses = 128;  // processes using the layer at once
inline constexpr uint32_t RegistryEventSems = 1024; // event semaphores alive at once
inline constexpr size_t SharedFileName = 96;        // room for a full /dev/shm file name

// ---- Event semaphores -------------------------------------------------------------------
inline constexpr uint32_t EventSemMaxPosts = 65535;  // posts counted before ERROR_TOO_MANY_POSTS
inline constexpr uint32_t EventSemMaxOpens = 65535;  // opens of one semaphore by one process

// ---- Presentation Manager ---------------------------------------------------------------
inline constexpr uint32_t WindowClasses = 16;      // classes one process registers
inline constexpr size_t WindowClassName = 64;      // bytes of a class name, its zero included
inline constexpr uint32_t Windows = 64;            // windows of one process at once
inline constexpr uint32_t MessageBacklog = 64;     // messages a filtered WinGetMsg holds back
inline constexpr size_t QueueSocketName = 64;      // abstract socket name of a message queue

// ---- Sessions ---------------------------------------------------------------------------
inline constexpr size_t SessionArguments = 1024;   // words of a DosStartSession argument text
inline constexpr uint32_t SessionChildren = 64;    // started sessions remembered for reaping

}  // namespace PlatformLimits
