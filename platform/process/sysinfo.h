// platform/process/sysinfo.h — DosQuerySysInfo: the system values of indices 1 to 26, from Linux's
// own figures (the kernel's limits and clocks, /proc/meminfo, the process's own address space).
#pragma once
#include <cstdint>

#include "platform/os2.h"

inline constexpr ULONG QSV_MAX_PATH_LENGTH = 1;     // the longest path name (PATH_MAX)
inline constexpr ULONG QSV_MAX_TEXT_SESSIONS = 2;   // terminals the kernel gives at once (pty/max)
inline constexpr ULONG QSV_MAX_PM_SESSIONS = 3;     // processes that can take part in the layer's PM at once
inline constexpr ULONG QSV_MAX_VDM_SESSIONS = 4;    // 0: no DOS sessions
inline constexpr ULONG QSV_BOOT_DRIVE = 5;          // 3: C:, the only drive
inline constexpr ULONG QSV_DYN_PRI_VARIATION = 6;   // 1: the scheduler varies priorities
inline constexpr ULONG QSV_MAX_WAIT = 7;            // seconds a ready thread waits at most: 1
inline constexpr ULONG QSV_MIN_SLICE = 8;           // ms: the kernel's clock tick
inline constexpr ULONG QSV_MAX_SLICE = 9;           // ms: the round-robin time slice
inline constexpr ULONG QSV_PAGE_SIZE = 10;
inline constexpr ULONG QSV_VERSION_MAJOR = 11;      // 20
inline constexpr ULONG QSV_VERSION_MINOR = 12;      // 40: the calls of OS/2 4.0 are what the layer offers
inline constexpr ULONG QSV_VERSION_REVISION = 13;   // 0
inline constexpr ULONG QSV_MS_COUNT = 14;           // ms of a monotonic clock, wrapping at 2^32
inline constexpr ULONG QSV_TIME_LOW = 15;           // seconds since 1970-01-01 UTC, low 32 bits
inline constexpr ULONG QSV_TIME_HIGH = 16;          // ... high 32 bits
inline constexpr ULONG QSV_TOTPHYSMEM = 17;         // bytes of memory (values above 4 GB - 1 are given as that)
inline constexpr ULONG QSV_TOTRESMEM = 18;          // bytes in use that the system cannot give away at once
inline constexpr ULONG QSV_TOTAVAILMEM = 19;        // bytes that can still be had, swap included
inline constexpr ULONG QSV_MAXPRMEM = 20;           // bytes this process can still allocate privately
inline constexpr ULONG QSV_MAXSHMEM = 21;           // bytes of shared memory still free
inline constexpr ULONG QSV_TIMER_INTERVAL = 22;     // the clock tick in tenths of a ms
inline constexpr ULONG QSV_MAX_COMP_LENGTH = 23;    // the longest name in a directory (NAME_MAX)
inline constexpr ULONG QSV_FOREGROUND_FS_SESSION = 24;  // the session of the terminal (this one's without)
inline constexpr ULONG QSV_FOREGROUND_PROCESS = 25;     // the terminal's foreground process group (0 without)
inline constexpr ULONG QSV_NUMPROCESSORS = 26;          // processors on line
inline constexpr ULONG QSV_MAX = 26;

// Copies the values of the indices first .. last (4 bytes each) into buffer. Returns 0, 87
// (invalid parameter) when first is 0, last is below first or above QSV_MAX, or buffer is
// null; 111 (buffer overflow) when bufferLength is too small for the values asked.
uint32_t DosQuerySysInfo(uint32_t first, uint32_t last, void* buffer, uint32_t bufferLength);
