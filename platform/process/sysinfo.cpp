// platform/process/sysinfo.cpp — DosQuerySysInfo over Linux's figures: pathconf, sysconf, the
// clocks, sched_rr_get_interval, /proc/meminfo, /proc/self/maps and the controlling terminal.
#include "platform/process/sysinfo.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include "platform/ipc/sharedmem.h"
#include "platform/limits.h"
#include "platform/posixhandles.h"
#include "platform/time/clock.h"

namespace {

constexpr uint32_t ErrorInvalidParameter = 87;
constexpr uint32_t ErrorBufferOverflow = 111;

// Saturates because a cast alone would keep only the low 32 bits: 8 GB (0x200000000) would come
// out as 0.
ULONG Clamped(uint64_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(n); }

// Gives `fallback` both when the file cannot be opened and when it does not start with a number,
// so callers need no error path.
ULONG ReadNumberFile(const char* path, ULONG fallback) {
    FILE* f = fopen(path, "re");
    if (f == nullptr) return fallback;
    unsigned long value = 0;
    bool read = fscanf(f, "%lu", &value) == 1;
    fclose(f);
    return read ? static_cast<ULONG>(value) : fallback;
}

// The kB figures of /proc/meminfo that the memory indices need.
struct MemoryFigures {
    uint64_t total = 0, available = 0, swapFree = 0;
};
// A figure whose line is not found stays 0, as all do when the file cannot be opened; QSV_MAXPRMEM
// takes an available sum of 0 as unknown.
MemoryFigures ReadMemory() {
    MemoryFigures m;
    FILE* f = fopen("/proc/meminfo", "re");
    if (f == nullptr) return m;
    char line[128];
    while (fgets(line, sizeof line, f) != nullptr) {
        unsigned long long kb;
        if (sscanf(line, "MemTotal: %llu", &kb) == 1) m.total = kb * 1024;
        else if (sscanf(line, "MemAvailable: %llu", &kb) == 1) m.available = kb * 1024;
        else if (sscanf(line, "SwapFree: %llu", &kb) == 1) m.swapFree = kb * 1024;
    }
    fclose(f);
    return m;
}

// Whole 64 KB tiles of the low 512 MB that nothing of the process occupies: what DosAllocMem
// can still hand out.
uint64_t FreeLowTiles() {
    FILE* f = fopen("/proc/self/maps", "re");
    if (f == nullptr) return 0;
    constexpr uint64_t Tile = PlatformLimits::TileSize;
    // `cursor` is the end of the last mapping passed. The walk needs the mappings in ascending
    // address order, as the kernel lists them.
    uint64_t free = 0, cursor = PlatformLimits::LowMemoryStart;
    auto gap = [&](uint64_t end) {
        // Rounds the start up and the end down, so a partly occupied tile counts as taken: with 64
        // KB tiles, cursor 0x12000 and end 0x45000 leave 0x20000 to 0x40000, two tiles. In a gap
        // without a whole tile `last` can be below `first`, and the unsigned difference would
        // wrap.
        uint64_t first = (cursor + Tile - 1) / Tile * Tile, last = end / Tile * Tile;
        if (last > first) free += last - first;
    };
    char line[512];
    while (fgets(line, sizeof line, f) != nullptr && cursor < PlatformLimits::TiledSpace) {
        unsigned long long start, end;
        // A mapping that ends at or below `cursor` is skipped, so `cursor` never moves back and no
        // gap is counted twice.
        if (sscanf(line, "%llx-%llx", &start, &end) != 2 || end <= cursor) continue;
        gap(start < PlatformLimits::TiledSpace ? start : PlatformLimits::TiledSpace);
        cursor = end;
    }
    // The stretch above the last mapping has no following line to close it, so it is added here,
    // unless a mapping already reached the top.
    if (cursor < PlatformLimits::TiledSpace) gap(PlatformLimits::TiledSpace);
    fclose(f);
    return free;
}

// The controlling terminal's session and foreground process group; false without one.
bool TerminalOwners(pid_t* session, pid_t* foreground) {
    FileDescriptor tty(open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
    if (!tty.IsOpen()) return false;
    *session = tcgetsid(tty.Get());
    *foreground = tcgetpgrp(tty.Get());
    // Both calls give -1 on failure, so the outputs mean something only when this returns true.
    return *session > 0 && *foreground > 0;
}

ULONG ClockTickNanoseconds() {
    timespec res;
    // The coarse clock advances once per kernel tick, so its resolution is the tick's length; 10
    // ms is assumed when it cannot be read or is zero.
    if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0 || (res.tv_sec == 0 && res.tv_nsec == 0)) return 10000000;
    return static_cast<ULONG>(res.tv_sec * 1000000000LL + res.tv_nsec);
}

// The calendar time in seconds, from the clock DosGetDateTime reads (and the script's time()
// through it). time() reads the coarse clock, which at the turn of a second can still tell the
// one before: the two services would disagree, time seemingly running back between two calls.
uint64_t CalendarSeconds() {
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0;
    return static_cast<uint64_t>(now.tv_sec);
}

ULONG Value(ULONG index) {
    switch (index) {
    case QSV_MAX_PATH_LENGTH: {
        long n = pathconf("/", _PC_PATH_MAX);
        return n > 0 ? static_cast<ULONG>(n) : PlatformLimits::PathBuffer;
    }
    case QSV_MAX_TEXT_SESSIONS: return ReadNumberFile("/proc/sys/kernel/pty/max", 0);
    case QSV_MAX_PM_SESSIONS: return PlatformLimits::RegistryProcesses;
    case QSV_MAX_VDM_SESSIONS: return 0;
    case QSV_BOOT_DRIVE: return 3;
    case QSV_DYN_PRI_VARIATION: return 1;
    case QSV_MAX_WAIT: return 1;
    case QSV_MIN_SLICE: {
        // A 250 Hz kernel has a tick of 4000000 ns, which gives 4 here and 40 tenths for
        // QSV_TIMER_INTERVAL. A tick under 1 ms would divide to 0, hence the floor of 1.
        ULONG ms = ClockTickNanoseconds() / 1000000;
        return ms > 0 ? ms : 1;
    }
    case QSV_MAX_SLICE: {
        timespec slice;
        // Pid 0 asks about the calling process. A slice under 1 ms would be given as 0, so the
        // kernel's round-robin setting is used then, or 100 when that cannot be read either.
        if (sched_rr_get_interval(0, &slice) != 0 || (slice.tv_sec == 0 && slice.tv_nsec < 1000000)) {
            return ReadNumberFile("/proc/sys/kernel/sched_rr_timeslice_ms", 100);
        }
        return static_cast<ULONG>(slice.tv_sec * 1000 + slice.tv_nsec / 1000000);
    }
    case QSV_PAGE_SIZE: return static_cast<ULONG>(sysconf(_SC_PAGESIZE));
    case QSV_VERSION_MAJOR: return 20;
    case QSV_VERSION_MINOR: return 40;
    case QSV_VERSION_REVISION: return 0;
    case QSV_MS_COUNT: {
        uint32_t ms = 0;
        // The result is not checked: on failure `ms` keeps its 0.
        MillisecondCount(&ms);
        return ms;
    }
    case QSV_TIME_LOW: return static_cast<ULONG>(CalendarSeconds());
    case QSV_TIME_HIGH: return static_cast<ULONG>(CalendarSeconds() >> 32);
    case QSV_TOTPHYSMEM: return Clamped(ReadMemory().total);
    case QSV_TOTRESMEM: {
        MemoryFigures m = ReadMemory();
        return Clamped(m.total > m.available ? m.total - m.available : 0);
    }
    case QSV_TOTAVAILMEM: {
        MemoryFigures m = ReadMemory();
        return Clamped(m.available + m.swapFree);
    }
    case QSV_MAXPRMEM: {
        MemoryFigures m = ReadMemory();
        uint64_t low = FreeLowTiles();
        uint64_t available = m.available + m.swapFree;
        // Both memory and free addresses bound an allocation, so the smaller counts: 300 MB
        // available with 400 MB of free tiles gives 300 MB. When no memory figure was read, the
        // address space alone decides.
        return Clamped(available != 0 && available < low ? available : low);
    }
    case QSV_MAXSHMEM: return FreeSharedMemory();
    case QSV_TIMER_INTERVAL: {
        ULONG tenths = ClockTickNanoseconds() / 100000;
        return tenths > 0 ? tenths : 1;
    }
    case QSV_MAX_COMP_LENGTH: {
        long n = pathconf("/", _PC_NAME_MAX);
        return n > 0 ? static_cast<ULONG>(n) : 255;
    }
    case QSV_FOREGROUND_FS_SESSION: {
        pid_t session, foreground;
        return static_cast<ULONG>(TerminalOwners(&session, &foreground) ? session : getsid(0));
    }
    case QSV_FOREGROUND_PROCESS: {
        pid_t session, foreground;
        return TerminalOwners(&session, &foreground) ? static_cast<ULONG>(foreground) : 0;
    }
    case QSV_NUMPROCESSORS: {
        long n = sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<ULONG>(n) : 1;
    }
    default: return 0;
    }
}

}  // namespace

uint32_t DosQuerySysInfo(uint32_t first, uint32_t last, void* buffer, uint32_t bufferLength) {
    if (first == 0 || last < first || last > QSV_MAX || buffer == nullptr) return ErrorInvalidParameter;
    // Dividing counts whole values only: indices 5 to 7 need three, and 11 bytes hold two. The
    // range check above keeps `last - first + 1` from wrapping, and nothing is written on either
    // error.
    if (bufferLength / sizeof(ULONG) < last - first + 1) return ErrorBufferOverflow;
    auto* out = static_cast<char*>(buffer);
    for (ULONG index = first; index <= last; ++index) {
        ULONG value = Value(index);
        // Copied bytewise because the caller's buffer need not be aligned for a ULONG.
        memcpy(out + (index - first) * sizeof value, &value, sizeof value);
    }
    return 0;
}
