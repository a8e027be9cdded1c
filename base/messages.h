// base/messages.h — the numbered message table and the fatal error report, and the ways out of
// the program that the driver installs at start-up. Every script-visible failure goes here.
#pragma once
#include <cstddef>
#include <cstdint>

// 1 from the first fatal error on; never cleared.
extern int ErrorInProgress;

// Text of message n (a printf format); n must be a number of the table.
const char* GetMessageText(int n);

// Formats message n with the arguments and writes it to standard output (usage screen).
void PrintMessage(int n, ...);

// The fatal error report: "\n\r", message n formatted, "\n\r", then AbortProgram(1).
// Never returns to its caller: when a report is already in progress the failed
// operation is abandoned instead (see AbortProgram).
[[noreturn]] void ReportError(int n, ...);

// ---- Hooks: what the lowest floor needs from the highest ----------------------------------
// In the manner of a panic procedure, the driver installs at start-up where an error
// happened and how the program ends; until then an error has no location and the program
// ends at once (exit with 1, or with the code).

// Where the error happened: false when there is no location.
using ErrorLocator = bool (*)(const char** fileName, uint32_t* lineNumber);
// The end-after-error sequence (report 1: after a report, with the "Error near" line); must
// not return.
using FatalExitHandler = void (*)(int report);
// The exit sequence of `exit` and of the end of the script; must not return.
using ProgramExitHandler = void (*)(int32_t code);

void SetErrorLocator(ErrorLocator locator);
void SetFatalExit(FatalExitHandler handler);
void SetProgramExit(ProgramExitHandler handler);

// The location through the installed locator; false without one.
bool GetErrorLocation(const char** fileName, uint32_t* lineNumber);
// The installed end-after-error sequence: sets ErrorInProgress, writes the location after a
// report, closes the script's streams and ends the process with 1. Never returns.
[[noreturn]] void AbortProgram(int report);
// The installed exit sequence (runs the exit functions, closes the streams, writes the SET file,
// ends the process with code). Never returns.
[[noreturn]] void ExitProgram(int32_t code);
