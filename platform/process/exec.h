// platform/process/exec.h — child processes: the C run-time's spawnvp and system, and DosExecPgm.
// Over posix_spawnp and waitpid; the command processor is COMSPEC (with "/c") or /bin/sh -c.
#pragma once
#include "platform/os2.h"

// Modes of SpawnProgram, with the values scripts know them by.
inline constexpr int P_WAIT = 0;     // run the program and wait: the result is its exit code
inline constexpr int P_NOWAIT = 1;   // start it and return: the result is its process id
inline constexpr int P_OVERLAY = 2;  // run it, wait, then end this process at once with code 0

// Every way of starting a child first returns the terminal to the mode the user had
// (RestoreConsole) and flushes every output stream, so the child finds the terminal as the
// user left it and its output comes after what this program wrote before.
//
// A child's exit code is its exit status (0 to 255), or 128 + the signal number when a signal
// ended it, as a shell reports it. Children started without waiting are reaped at the next
// start of a child once they have ended, so they do not linger as zombies.

// spawnvp: runs program (searched along PATH when it has no '/') with the argument vector
// arguments (null-terminated; arguments[0] names the program; null for just the program) and
// the environment table environment (NAME=value entries, null-terminated; null for this
// process's environment). No command processor is involved.
// Returns for P_WAIT the exit code; for P_NOWAIT the child's process id; P_OVERLAY does not
// return when the child could be started (the process ends with exit code 0 and without its
// exit sequence, as _exit does). Returns -1 with errno set when the program cannot be started
// (ENOENT, EACCES, ENOEXEC, ...), or EINVAL for another mode or a null program.
int SpawnProgram(int mode, const char* program, char* const arguments[], char* const environment[]);

// system: runs command through the command processor and waits for it. The processor is the
// program named by COMSPEC in environment (else in this process's environment), given "/c"
// and the command, when COMSPEC names an executable file (a bare name is searched along PATH);
// otherwise /bin/sh given "-c" and the command. environment is the child's environment table
// (null: this process's). Returns the processor's exit code, or -1 with errno set when it
// cannot be started. With a null command: 1 when a command processor is there, else 0.
int RunCommand(const char* command, char* const environment[]);

// DosExecPgm's result record.
struct RESULTCODES {
    ULONG codeTerminate;  // EXEC_SYNC: a TC_* code; the asynchronous forms: the child's process id
    ULONG codeResult;     // EXEC_SYNC: the exit code, or the signal number that ended the child
};

inline constexpr ULONG EXEC_SYNC = 0;
inline constexpr ULONG EXEC_ASYNC = 1;
inline constexpr ULONG EXEC_ASYNCRESULT = 2;
inline constexpr ULONG EXEC_TRACE = 3;
inline constexpr ULONG EXEC_BACKGROUND = 4;
inline constexpr ULONG EXEC_LOAD = 5;
inline constexpr ULONG EXEC_ASYNCRESULTDB = 6;

inline constexpr ULONG TC_EXIT = 0;         // the child ended by itself
inline constexpr ULONG TC_HARDERROR = 1;
inline constexpr ULONG TC_TRAP = 2;         // a fault ended it (SIGSEGV, SIGBUS, SIGILL, SIGFPE)
inline constexpr ULONG TC_KILLPROCESS = 3;  // any other signal ended it
inline constexpr ULONG TC_EXCEPTION = 4;

// DosWaitChild's actions and waits.
inline constexpr ULONG DCWA_PROCESS = 0;      // the child itself
inline constexpr ULONG DCWA_PROCESSTREE = 1;  // the child and its descendants: waited as the child
inline constexpr ULONG DCWW_WAIT = 0;
inline constexpr ULONG DCWW_NOWAIT = 1;

inline constexpr APIRET ERROR_WAIT_NO_CHILDREN = 128;
inline constexpr APIRET ERROR_CHILD_NOT_COMPLETE = 129;

// Runs program (searched along PATH when it has no '/'). arguments is OS/2's argument block:
// the program name, a zero, the argument text, a zero (null: no arguments); the argument text
// is split into the child's arguments at blanks and tabs, a stretch in double quotes staying
// one argument (the quotes removed). environment is an environment block: NAME=value strings,
// each ended by a zero, one more zero after the last (null: this process's environment).
// execFlags: EXEC_SYNC waits and fills result with the TC_* code and exit code; EXEC_ASYNC,
// EXEC_ASYNCRESULT and EXEC_BACKGROUND return at once with the process id in
// result->codeTerminate. The result of an EXEC_ASYNCRESULT child is kept for DosWaitChild;
// the others' are discarded (the child is reaped once it has ended). On failure the program name is copied into failedName (at most
// failedNameSize bytes with its zero) when that is given.
// Returns NO_ERROR; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
// ERROR_BAD_FORMAT, ERROR_NOT_ENOUGH_MEMORY when the program cannot be run;
// ERROR_INVALID_FUNCTION for EXEC_TRACE, EXEC_LOAD, EXEC_ASYNCRESULTDB and unknown flags;
// ERROR_INVALID_PARAMETER for a null program or result.
APIRET DosExecPgm(PCHAR failedName, LONG failedNameSize, ULONG execFlags, PCSZ arguments, PCSZ environment,
                  RESULTCODES* result, PCSZ program);

// Waits for a child started with EXEC_ASYNCRESULT to end: `pid`, or with pid 0 any of them
// (the first to have ended). With DCWW_NOWAIT it does not wait. Fills result with the TC_*
// code and the exit code (a signal's number when a signal ended it) and *ended with the
// child's process id; the child's result is then gone. DCWA_PROCESSTREE waits for the child as
// DCWA_PROCESS does (its descendants are not followed). NO_ERROR; ERROR_WAIT_NO_CHILDREN (pid 0
// and none to wait for); ERROR_INVALID_PROCID (pid is not such a child, or its result was
// taken); ERROR_CHILD_NOT_COMPLETE (DCWW_NOWAIT and none ended); ERROR_INTERRUPT (an ending
// signal arrived while waiting); ERROR_INVALID_PARAMETER (another action or wait, null pointers).
APIRET DosWaitChild(ULONG action, ULONG wait, RESULTCODES* result, PID* ended, PID pid);
