// driver/run.h — the run sequence: start-up, the command line, the usage screen, the exit
// sequence and the exit functions of `atexit`. Relies on the compiler and the interpreter.
#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/limits.h"

struct FunctionObject;

// The command text: the process's argument text (or the line typed at the prompt), trimmed
// and unquoted by ProcessCommandLine. Points into text owned elsewhere; not zero-terminated
// at `length`. The whole text is the source code when argv[1] names no script file.
struct CommandTextRange {
    const char* text;
    uint32_t length;
};
extern CommandTextRange CommandText;

// Full path of the directory holding the interpreter executable, without a trailing '/'
// (except for the root itself).
extern char HomeDirectory[Limits::PathBuffer];

// 1 from the start of the exit sequence on; never cleared.
extern int ExitInProgress;

// The whole life of the program: start-up, compiling and running the script, the exit
// sequence. argc and argv are what main received. Ends the process; never returns.
[[noreturn]] void RunProgram(int argc, char** argv);

// Runs body on the interpreter stack (Limits::InterpreterStack bytes, in the low 512 MB; sets
// StackLimit) and then the exit sequence with its result. The exit sequence and the
// end-after-error sequence start again from this shallow point, whatever depth they were
// entered at. Never returns.
[[noreturn]] void RunGuarded(int32_t (*body)());

// Takes the command line apart (trimming, enclosing quotes, the prompt when allowed and the
// text is empty) and adds the default extension to a script name that has none. argc, argv
// and rebuilt are updated in place: when a new vector is built it and its strings are
// CheckedAlloc'd, argc + 1 slots with a null last, and *rebuilt becomes true (a vector that
// was rebuilt before is freed). Sets CommandText. True when there is something to run.
bool ProcessCommandLine(int* argc, char*** argv, bool* rebuilt, bool allowPrompt);

// The same on a given argument text (as DosGetInfoBlocks reports it); the prompt line, when
// one is needed, is read from `input`.
bool ProcessCommandText(const char* text, int* argc, char*** argv, bool* rebuilt, bool allowPrompt,
                        FILE* input);

// Frees a vector that ProcessCommandLine built.
void FreeArgumentVector(int argc, char** argv);

// Prints the usage screen to standard output.
void ShowUsage();

// The exit sequence of `exit` and of the end of the script: runs the exit functions, closes
// the script's streams, writes the SET file when TAMRO_ESET names one and ends the process
// with `code`. Called again while it runs (from an exit function): message 13. Never returns.
[[noreturn]] void ExitProgram(int32_t code);

// The last stage: runs the exit functions still listed, shuts down the system bindings and
// ends the process with `code`. Never returns.
[[noreturn]] void FinalExit(int32_t code);

// Calls and removes every exit function in the list, newest first. An exit function that
// fails after a fatal error is abandoned and the next one runs.
void RunExitHandlers();

// Defined by the system bindings: ends PM use, frees loaded modules, stops Tamro2PM.
void ShutdownSystemBindings();

// `atexit`: puts the function at the head of the exit-function list. Functions added while the
// exit functions run are not run (they are dropped).
void AddExitHandler(FunctionObject* function);
