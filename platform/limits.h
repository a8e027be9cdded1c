// platform/limits.h — every fixed size, limit and time-out of the platform layer in one place.
// Plain constants only; platform/ and callgate/ cannot see the interpreter's own limits header.
#pragma once
#include <cstddef>
#include <cstdint>

namespace PlatformLimits {
// Modules, tiles and low memory
inline constexpr int LoadedModules = 256;        // modules loaded at once, the layer's own five included
inline constexpr size_t PathBuffer = 4096;       // a path the layer builds (Linux PATH_MAX)
inline constexpr uint32_t TileSize = 0x10000;    // one 64 KB tile: what one selector maps
inline constexpr uint32_t TiledSpace = 0x20000000;  // the low 512 MB, as far as the LDT reaches
inline constexpr uint32_t TileCount = TiledSpace / TileSize;  // 8192: one LDT entry per tile
inline constexpr uint32_t LowMemoryStart = 0x01000000;  // low allocations keep clear of the first 16 MB
// The own modules' entries as every process that uses the layer sees them: a page of stubs at
// this one address, the same in tamro and in Tamro2PM, each jumping to its process's own copy.
inline constexpr uint32_t OwnEntryStubs = 0x00F00000;
inline constexpr uint32_t OwnEntryStubSize = 8;  // bytes of one stub
// The own modules' 16-bit entries: their far code in this one tile in every process, for the
// same reason.
inline constexpr uint32_t Own16EntryTile = 0x00F10000;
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

// File handles
inline constexpr uint32_t DefaultFileHandles = 20;  // handles a script may hold at start (0-2 count)
inline constexpr uint32_t MaxFileHandles = 65536;   // the most DosSetMaxFH grants
inline constexpr uint32_t OwnDescriptors = 64;      // descriptors kept free for the interpreter beside them

// Messages
inline constexpr size_t MessageFileBytes = 16 * 1024 * 1024;  // a message file read whole, at most

// Directory search
inline constexpr int FindHandles = 64;             // searches open at once, the system handle included
inline constexpr size_t FindPattern = 4096;        // longest search pattern, directory included (PATH_MAX)

// Process status
inline constexpr uint32_t ThreadsPerProcess = 0xFFFF;  // the thread count field is 16 bits wide
inline constexpr uint32_t ModuleHandles = 0xFFFF;      // so is a module handle
inline constexpr size_t ProcFileBuffer = 4096;         // one /proc/<pid>/stat or cmdline line read

// The low 512 MB, as the shared services place things there: the program image from 128 MB,
// the interpreter stack (at most 128 MB, placed top-down, so below the shared range), the
// shared range (368 to 496 MB), and low blocks of 16-bit calls wherever there is room.
// AddressSanitizer for i386 maps its shadow from one page below 512 MB upwards.
inline constexpr uintptr_t SanitizerShadowStart = 0x1FFFF000u;

// Shared memory: one range, the same in every process, reserved before main; objects are
// handed out in whole tiles, so an object below 64 KB lies in one tile under one selector.
// 128 MB: a tile for each of a thousand bridges' request blocks, and as many for their buffers.
inline constexpr uintptr_t SharedArenaBase = 0x17000000u;  // 368 MB
inline constexpr uint32_t SharedArenaSize = 0x08000000u;   // 128 MB, up to 496 MB
inline constexpr uint32_t SharedArenaTiles = SharedArenaSize / TileSize;  // 2048
// An object this small is cleared by its last holder and its pages stay in the arena (at most
// a page per tile of the range); larger ones give their pages back when freed.
inline constexpr uint32_t SharedClearedBytes = 4096;
// The arena file that holds the pages of the shared range grows in steps this large as objects
// lie further up (a process with a file size limit uses what lies below its limit).
inline constexpr uint32_t ArenaGrowth = 0x00800000u;  // 8 MB
static_assert(SharedArenaBase % TileSize == 0, "the shared range starts on a tile");
static_assert(SharedArenaBase >= LowMemoryStart && SharedArenaBase + SharedArenaSize <= SanitizerShadowStart &&
                  SanitizerShadowStart <= TiledSpace,
              "the shared range lies in the tiled space, below the sanitizer's shadow");

// The system-wide registry of the shared services, in a directory of each user in /dev/shm
inline constexpr const char* SharedDirectory = "/dev/shm";
inline constexpr const char* SharedDirectoryVariable = "TAMRO_SHARED_DIRECTORY";  // a directory of its own, handed on
inline constexpr uint32_t RegistryVersion = 3;       // part of the directory's name: its layout
inline constexpr uint32_t RegistryProcesses = 4095;  // processes of one user using the services at once
                                                     // (window handles keep 12 bits for the record)
inline constexpr uint32_t RegistryEventSems = 4096;  // event semaphores of one user alive at once
inline constexpr uint32_t RegistryMutexSems = 256;   // mutex semaphores of one user alive at once
inline constexpr uint32_t RegistryQueues = 32;       // queues of one user alive at once
inline constexpr uint32_t QueueElements = 128;       // elements one queue holds
inline constexpr uint32_t RegistryNames = 256;       // named semaphores, queues and shared memory at once
inline constexpr uint32_t RegistryHolds = 32768;     // accesses to objects and opens of semaphores and queues at once
inline constexpr size_t SharedObjectName = 260;      // a name of a shared object, its zero included (CCHMAXPATH)
inline constexpr size_t SharedFileName = 96;         // room for a full /dev/shm file name
// A wait for the partner of a round trip watches its word this long before it sleeps, the
// first microseconds with pauses only (where the process may run on more than one processor),
// then giving the processor up between looks.
inline constexpr uint32_t SpinWaitMicroseconds = 50;
inline constexpr uint32_t SpinPauseMicroseconds = 4;

// Event semaphores
inline constexpr uint32_t EventSemMaxPosts = 65535;  // posts counted before ERROR_TOO_MANY_POSTS
inline constexpr uint32_t EventSemMaxOpens = 65535;  // opens of one semaphore by one process
inline constexpr uint32_t MutexSemMaxRequests = 65535;  // requests of its owner before ERROR_TOO_MANY_SEM_REQUESTS

// Presentation Manager
inline constexpr uint32_t WindowClasses = 16;      // classes one process registers
inline constexpr size_t WindowClassName = 64;      // bytes of a class name, its zero included
inline constexpr uint32_t Windows = 64;            // windows of one process at once
inline constexpr uint32_t MessageBacklog = 64;     // messages a filtered WinGetMsg holds back
inline constexpr uint32_t QueueMessages = 64;      // messages a queue holds before a post fails

// Sessions
inline constexpr size_t SessionArguments = 1024;   // words of a DosStartSession argument text
inline constexpr uint32_t SessionChildren = 64;    // started sessions remembered for reaping
}  // namespace PlatformLimits
