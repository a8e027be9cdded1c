// platform/process/session.h — the session manager's DosStartSession: a program started as a session of
// its own, tied to its parent when related. Relies on fork/exec and prctl.
#pragma once
#include <cstddef>

#include "platform/os2.h"

using PPID = PID*;

// The session description, laid out as OS/2 lays it out; `Length` tells how much of it the
// caller filled in (24, 30, 32, 50 or 60 bytes, or anything in between): fields past it count
// as 0.
struct STARTDATA {
    USHORT Length;
    USHORT Related;      // SSF_RELATED_INDEPENDENT or SSF_RELATED_CHILD
    USHORT FgBg;         // SSF_FGBG_FORE or SSF_FGBG_BACK
    USHORT TraceOpt;     // SSF_TRACEOPT_NONE only
    PSZ PgmTitle;        // not used
    PSZ PgmName;         // the program: a path, or a bare name searched along PATH
    PBYTE PgmInputs;     // the argument text, split at blanks into the program's arguments
    PBYTE TermQ;         // a termination queue: not provided, must be null
    PBYTE Environment;   // NAME=value strings each ended by a zero, one more zero; or null
    USHORT InheritOpt;   // with Environment null: 1 the current environment, 0 the one the
                         // program started with
    USHORT SessionType;  // 0 to 3 (default, full screen, window, PM): all run alike
    PSZ IconFile;        // the rest is accepted and not used
    ULONG PgmHandle;
    USHORT PgmControl;
    USHORT InitXPos;
    USHORT InitYPos;
    USHORT InitXSize;
    USHORT InitYSize;
    USHORT Reserved;
    PSZ ObjectBuffer;
    ULONG ObjectBuffLen;
};
static_assert(sizeof(STARTDATA) == 60, "STARTDATA has OS/2's 60 bytes");

inline constexpr USHORT SSF_RELATED_INDEPENDENT = 0;
inline constexpr USHORT SSF_RELATED_CHILD = 1;
inline constexpr USHORT SSF_FGBG_FORE = 0;
inline constexpr USHORT SSF_FGBG_BACK = 1;
inline constexpr USHORT SSF_TRACEOPT_NONE = 0;
inline constexpr USHORT SSF_INHERTOPT_SHELL = 0;
inline constexpr USHORT SSF_INHERTOPT_PARENT = 1;
inline constexpr USHORT SSF_TYPE_DEFAULT = 0;
inline constexpr USHORT SSF_TYPE_PM = 3;

// Starts the program of `data` as a session of its own (a new Linux session led by the
// program, so the session id is its pid), with the argument text split at blanks (spaces and
// tabs; no quoting) after the program name. A related session (SSF_RELATED_CHILD) ends when
// the calling thread ends, however it ends: the child is killed. Stores the session id in
// *session and the process id in *pid (either may be null). Sessions started earlier that
// have ended are reaped. Returns 0; ERROR_INVALID_PARAMETER for a bad description or a
// missing program name; ERROR_NOT_SUPPORTED for tracing or a termination queue;
// ERROR_FILE_NOT_FOUND when the program is not found; ERROR_ACCESS_DENIED when it may not be
// run; ERROR_BAD_EXE_FORMAT when it is no program; ERROR_NOT_ENOUGH_MEMORY when no process can
// be made.
APIRET DosStartSession(const STARTDATA* data, PULONG session, PPID pid);

// True when the session program `pid` has ended: one started here has ended (it is reaped
// now), any other process no longer exists. A caller waiting for a session uses it to stop
// waiting for one that will never answer.
bool SessionHasEnded(PID pid);

// How the session program `pid` ended, as a phrase ("with exit code 3", "by signal 9 (Killed)"),
// when it was started here and is known to have ended (SessionHasEnded found it so); false
// otherwise.
bool DescribeSessionEnd(PID pid, char* text, size_t size);

