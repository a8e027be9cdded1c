// platform/process/control.h — a process's priority (DosSetPriority) and its error pop-ups
// (DosError), over setpriority(2) and /proc.
#pragma once
#include "platform/os2.h"

// DosSetPriority's scopes and classes.
inline constexpr ULONG PRTYS_PROCESS = 0;
inline constexpr ULONG PRTYS_PROCESSTREE = 1;
inline constexpr ULONG PRTYS_THREAD = 2;
inline constexpr ULONG PRTYC_NOCHANGE = 0;
inline constexpr ULONG PRTYC_IDLETIME = 1;
inline constexpr ULONG PRTYC_REGULAR = 2;
inline constexpr ULONG PRTYC_TIMECRITICAL = 3;
inline constexpr ULONG PRTYC_FOREGROUNDSERVER = 4;
inline constexpr LONG PRTYD_MINIMUM = -31;
inline constexpr LONG PRTYD_MAXIMUM = 31;

inline constexpr APIRET ERROR_INVALID_PDELTA = 304;
inline constexpr APIRET ERROR_INVALID_PCLASS = 307;
inline constexpr APIRET ERROR_INVALID_SCOPE = 308;
inline constexpr APIRET ERROR_INVALID_THREADID = 309;

// DosError's flags.
inline constexpr ULONG FERR_DISABLEHARDERR = 0x0000;
inline constexpr ULONG FERR_ENABLEHARDERR = 0x0001;
inline constexpr ULONG FERR_ENABLEEXCEPTION = 0x0000;
inline constexpr ULONG FERR_DISABLEEXCEPTION = 0x0002;

// Sets the priority of a process (PRTYS_PROCESS; id 0: this one), of a process and all its
// descendants (PRTYS_PROCESSTREE), or of this process's one thread (PRTYS_THREAD, id 0 or 1).
// The class (PRTYC_NOCHANGE keeps it) and the level (0-31, moved by delta and held within that
// range) become a nice value: idle time 19 to 15, regular 0 to -9 (level 0 is the nice value 0
// every process starts with), foreground server -10 to -14, time critical -15 to -20; this
// process's tib2_ulpri shows class and level. Another process's class and level are read back
// from its nice value. NO_ERROR; ERROR_INVALID_SCOPE, ERROR_INVALID_PCLASS, ERROR_INVALID_PDELTA,
// ERROR_INVALID_PROCID (no such process), ERROR_INVALID_THREADID; ERROR_ACCESS_DENIED when
// Linux refuses (a raised priority needs a privilege an ordinary user lacks, and so does another
// user's process).
APIRET DosSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id);

// Records whether hard errors and exceptions would raise pop-up windows. Linux has none, so the
// call only answers: NO_ERROR, or ERROR_INVALID_PARAMETER for bits other than the two flags.
APIRET DosError(ULONG flags);
