// platform/process/process.h — what a process learns about itself: the information blocks of the thread
// and the process (id, command line, start-up environment) and its executable.
#pragma once
#include "platform/os2.h"

// The thread's second information block.
struct TIB2 {
    ULONG tib2_ultid;        // thread id: 1 for the one thread of a Tamro process
    ULONG tib2_ulpri;        // priority class and level (0x0200: regular, level 0)
    ULONG tib2_version;
    USHORT tib2_usMCCount;
    USHORT tib2_fMCForceFlag;
};

// The thread information block.
struct TIB {
    PVOID tib_pexchain;     // exception handler chain: none
    PVOID tib_pstack;       // lowest address of the thread's stack
    PVOID tib_pstacklimit;  // one past its highest address
    TIB2* tib_ptib2;
    ULONG tib_version;
    ULONG tib_ordinal;
};

// The process information block.
struct PIB {
    ULONG pib_ulpid;     // process id (Linux ids are kept whole)
    ULONG pib_ulppid;    // parent process id
    HMODULE pib_hmte;    // module handle of the executable (ExecutableModule)
    PCHAR pib_pchcmd;    // the command-line block: program name, zero, argument text, zero
    PCHAR pib_pchenv;    // the environment block: NAME=value strings, each ended by a zero,
                         // and one more zero after the last
    ULONG pib_flstatus;
    ULONG pib_ultype;    // 2: a windowable text-mode program
};

inline constexpr HMODULE ExecutableModule = 1;

// Fills in pointers to the blocks of the calling thread and process; either pointer may be
// null. The blocks live as long as the process. The command-line block holds argv[0] and the
// arguments joined with single blanks; the environment block is the process environment as it
// was when the program started (taken before main runs), whatever changed it since.
APIRET DosGetInfoBlocks(TIB** threadBlock, PIB** processBlock);

// The thread's priority as tib2_ulpri holds it (class << 8 | level), and setting it there.
ULONG ThreadPriorityWord();
void SetThreadPriorityWord(ULONG priority);

// Records the stack the thread now runs on, for tib_pstack / tib_pstacklimit.
void SetThreadStackBounds(void* low, void* high);

// The full path of the running executable (from /proc/self/exe) as a zero-terminated text
// that lives as long as the process; "" when the system cannot tell.
const char* ExecutablePath();
