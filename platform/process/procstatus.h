// platform/process/procstatus.h — the process status call (DosQProcStatus): every process of the system
// with its threads, and the program modules, as records in the caller's buffer; built from /proc.
#pragma once
#include <cstddef>

#include "platform/os2.h"

// The buffer holds, in this order: the header, the totals record, each process record followed
// at once by its thread records, an end record, then the module records each followed by its
// name. Every address in it is a flat 32-bit address into the same buffer. Records are 4-aligned.
//
// Linux ids do not fit OS/2's 16-bit fields, so each record that has a short id also carries the
// whole one, in a field that OS/2 left reserved or that Linux has no meaning for:
//   process  offset 8  pid (low 16 bits)        offset 28 wholeProcessId (all 32 bits)
//            offset 10 parentPid (low 16 bits)  offset 32 wholeParentId (all 32 bits)
//   thread   offset 6  slot (low 16 bits of the Linux thread id)
//            offset 8  wholeThreadId (all 32 bits; OS/2 kept the block id there)
// The thread id at offset 4 is the thread's number within its process: 1 for the main thread
// (whose id is the process id), then 2, 3, ... in the order of the other thread ids (which wrap
// around as process ids do, so some may be lower than the main thread's); it fits in 16 bits.

struct QPSTHREAD;
struct QPSPROCESS;
struct QPSMODULE;

// Totals of the snapshot.
struct QPSTOTALS {
    ULONG threadCount;   // thread records in the buffer
    ULONG processCount;  // process records, the end record not counted
    ULONG moduleCount;   // module records
    ULONG reserved;      // 0
};

// The header at the start of the buffer.
struct QPSHEADER {
    QPSTOTALS* totals;        // 0
    QPSPROCESS* processes;    // 4: first process record (the end record when there is none)
    PVOID semaphores;         // 8: 0, no semaphore records
    PVOID reserved1;          // 12: 0
    PVOID sharedMemory;       // 16: 0, no shared memory records
    QPSMODULE* modules;       // 20: first module record, or 0
    PVOID reserved2;          // 24: 0
    PVOID reserved3;          // 28: 0
};

inline constexpr ULONG QPS_PROCESS_RECORD = 1;  // QPSPROCESS::recordType of a process
inline constexpr ULONG QPS_END_RECORD = 3;      // ... of the record after the last process
inline constexpr ULONG QPS_THREAD_RECORD = 0x100;

// Process types (QPSPROCESS::type).
inline constexpr ULONG QPS_TYPE_WINDOWED = 2;  // has a controlling terminal
inline constexpr ULONG QPS_TYPE_DETACHED = 4;  // has none (daemons, kernel threads)

// Process status bits (QPSPROCESS::status).
inline constexpr ULONG QPS_STATUS_DYING = 0x40;  // a zombie: ended, not yet waited for

// One process; its threadCount thread records follow it at once, so the next process record
// begins at (address of the first thread record) + sizeof(QPSTHREAD) * threadCount.
struct QPSPROCESS {
    ULONG recordType;        // 0: QPS_PROCESS_RECORD, or QPS_END_RECORD after the last process
    QPSTHREAD* threads;      // 4: first thread record (just behind this one)
    USHORT pid;              // 8: process id, low 16 bits
    USHORT parentPid;        // 10: parent process id, low 16 bits
    ULONG type;              // 12: QPS_TYPE_*
    ULONG status;            // 16: QPS_STATUS_* bits
    ULONG sessionId;         // 20: the Linux session id (whole)
    USHORT moduleHandle;     // 24: handle of the program module; 0 when it has none
    USHORT threadCount;      // 26: thread records that follow (at most 65535 are listed)
    ULONG wholeProcessId;    // 28: process id, all 32 bits
    ULONG wholeParentId;     // 32: parent process id, all 32 bits
    USHORT semaphoreCount;   // 36: 0
    USHORT libraryCount;     // 38: 0, the libraries a process uses are not listed
    USHORT sharedMemoryCount;// 40: 0
    USHORT reserved;         // 42: 0
    PVOID semaphoreTable;    // 44: 0
    PVOID libraryTable;      // 48: 0
    PVOID sharedMemoryTable; // 52: 0
};

// Thread states (QPSTHREAD::state), from the Linux state letter.
inline constexpr UCHAR QPS_THREAD_READY = 1;    // (not produced: Linux does not tell ready from running)
inline constexpr UCHAR QPS_THREAD_BLOCKED = 2;  // S sleeping, D disk wait, I idle, P parked, W paging
inline constexpr UCHAR QPS_THREAD_FROZEN = 3;   // T stopped, t traced
inline constexpr UCHAR QPS_THREAD_ENDED = 4;    // Z zombie, X dead
inline constexpr UCHAR QPS_THREAD_RUNNING = 5;  // R running or runnable

// One thread, 28 bytes.
struct QPSTHREAD {
    ULONG recordType;     // 0: QPS_THREAD_RECORD
    USHORT threadId;      // 4: number of the thread within its process, from 1
    USHORT slot;          // 6: Linux thread id, low 16 bits
    ULONG wholeThreadId;  // 8: Linux thread id, all 32 bits
    ULONG priority;       // 12: class << 8 | level, see below
    ULONG systemTime;     // 16: milliseconds spent in the kernel
    ULONG userTime;       // 20: milliseconds spent in the program
    UCHAR state;          // 24: QPS_THREAD_*
    UCHAR reserved1;      // 25: 0 (the state may be read as a 16-bit word)
    USHORT reserved2;     // 26: 0
};
// Priority: OS/2 classes from the Linux scheduling policy and nice value:
//   nice 0          0x0200 regular, level 0
//   nice -1 .. -20  0x0200 + 1 .. 20 (regular, higher levels)
//   nice 1 .. 19    0x0100 + 19 .. 1 (idle time, the nicer the lower)
//   SCHED_FIFO/RR   0x0300 + real-time priority / 4 (time critical, levels 0 .. 24)

// One program module; the name text follows the record.
struct QPSMODULE {
    QPSMODULE* next;       // 0: next module record, or 0
    USHORT handle;         // 4: the handle that QPSPROCESS::moduleHandle refers to
    USHORT type;           // 6: 1, a 32-bit module
    ULONG importCount;     // 8: 0
    ULONG segmentCount;    // 12: 0
    ULONG reserved;        // 16: 0
    PCHAR name;            // 20: zero-terminated name: the program's full path where the system
                           //     tells it (/proc/<pid>/exe), else its argv[0]
};

static_assert(sizeof(QPSHEADER) == 32 && offsetof(QPSHEADER, modules) == 20, "QPSHEADER layout");
static_assert(sizeof(QPSPROCESS) == 56 && offsetof(QPSPROCESS, moduleHandle) == 24 &&
                  offsetof(QPSPROCESS, threadCount) == 26 && offsetof(QPSPROCESS, wholeProcessId) == 28 &&
                  offsetof(QPSPROCESS, wholeParentId) == 32,
              "QPSPROCESS layout");
static_assert(sizeof(QPSTHREAD) == 28 && offsetof(QPSTHREAD, priority) == 12 && offsetof(QPSTHREAD, state) == 24,
              "QPSTHREAD layout");
static_assert(sizeof(QPSMODULE) == 24 && offsetof(QPSMODULE, name) == 20, "QPSMODULE layout");

// Takes a snapshot of every process in /proc (in ascending pid order) with its threads and
// fills buffer with it as described above. The calling process's own program module has handle
// 1 (the pib_hmte of DosGetInfoBlocks); the others are numbered as they are first met. A
// process without a program module (a kernel thread, a zombie) has moduleHandle 0.
// *sizeNeeded (when not null) receives the bytes this snapshot takes, on success and failure;
// processes come and go, so a caller that grows its buffer should leave some room to spare.
// Returns NO_ERROR, or ERROR_BUFFER_OVERFLOW when the snapshot does not fit (nothing written),
// ERROR_INVALID_PARAMETER for a null buffer with a non-zero size, ERROR_ACCESS_DENIED when
// /proc cannot be read.
APIRET QueryProcessStatus(PVOID buffer, ULONG bufferSize, ULONG* sizeNeeded);

// The 16-bit DOSCALLS entry (ordinal 154) behind its thunk: the thunk hands the buffer's flat
// address (the buffer lies in the low 512 MB, where its 16:16 address can be formed) and the
// 16-bit size. As QueryProcessStatus; when the buffer is too small and holds at least 4 bytes,
// the bytes needed are stored as a ULONG at its start, so the caller can grow it (past 64 KB
// only through QueryProcessStatus) and repeat. Returns the 16-bit return code.
USHORT DosQProcStatus(PVOID buffer, USHORT bufferSize);
