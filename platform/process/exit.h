// platform/process/exit.h — the OS/2 calls that end processes: DosExit for this one, DosKillProcess for
// another one or a tree of them. Over exit() and kill(SIGTERM).
#pragma once
#include "platform/os2.h"

// Actions of DosExit and DosKillProcess.
inline constexpr ULONG EXIT_THREAD = 0;
inline constexpr ULONG EXIT_PROCESS = 1;
inline constexpr ULONG DKP_PROCESSTREE = 0;
inline constexpr ULONG DKP_PROCESS = 1;

// Ends the process with exit code `result` (its low 8 bits reach the parent on Linux). A
// process of the layer has one thread, so EXIT_THREAD ends the process too. The C library's
// exit runs (exit functions, streams flushed), as OS/2's exit list does. Does not return.
[[noreturn]] void DosExit(ULONG action, ULONG result);

// Asks the process `pid` (DKP_PROCESS), or it and every process descended from it
// (DKP_PROCESSTREE), to end, with SIGTERM, the signal a Linux program treats as OS/2 treats
// its kill-process exception. NO_ERROR, ERROR_INVALID_PROCID (no such process; also ids 0 and
// above 2^31 - 1, which kill() would take for process groups), ERROR_ACCESS_DENIED (another
// user's), ERROR_INVALID_PARAMETER (another action).
APIRET DosKillProcess(ULONG action, PID pid);
