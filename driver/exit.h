// driver/exit.h — the ways out of the program: the exit sequence, the end after an error and
// the last stage, and the guarded run on the interpreter stack that they return to.
#pragma once
#include <cstdint>

// 1 from the start of the exit sequence on; never cleared.
extern int ExitInProgress;

// Runs body on the interpreter stack (Limits::InterpreterStack bytes, in the low 512 MB; sets
// StackLimit) and then the exit sequence with its result. The exit sequence and the
// end-after-error sequence start again from this shallow point, whatever depth they were
// entered at. Never returns.
[[noreturn]] void RunGuarded(int32_t (*body)());
// The exit sequence of `exit` and of the end of the script (installed as ExitProgram): runs the exit functions, closes
// the script's streams, writes the SET file when TAMRO_ESET names one and ends the process
// with `code`. Called again while it runs (from an exit function): message 13. Never returns.
[[noreturn]] void RunExitSequence(int32_t code);
// The end-after-error sequence (installed as AbortProgram): sets ErrorInProgress; with report 1
// writes the two bells (only when standard error is the console) and the "Error near" line, or
// a line break when there is no location; closes the script's streams and ends through
// FinalExit(1). An exit function that fails after the error is abandoned and the next one runs.
[[noreturn]] void EndAfterError(int report);
// The last stage: runs the exit functions still listed, shuts down the system bindings and
// ends the process with `code`. Never returns.
[[noreturn]] void FinalExit(int32_t code);
// Calls and removes every exit function in the list, newest first. An exit function that
// fails after a fatal error is abandoned and the next one runs.
void RunExitHandlers();
