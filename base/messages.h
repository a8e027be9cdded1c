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
// operation is abandoned instead (see AbortProgram); with a catcher installed the report
// goes to it instead.
[[noreturn]] void ReportError(int n, ...);

// Message n formatted with the arguments into buffer (cut to fit, always terminated).
void FormatMessage(char* buffer, size_t size, int n, ...);

// One report in the form compilers use, which editors and tools read: "PATH:LINE: error N:
// TEXT" for message number N, "PATH:LINE: warning: TEXT" for number 0; without a location the
// program's name stands for "PATH:LINE". Written to standard error.
void WriteToolReport(const char* file, uint32_t line, int number, const char* text);

// Takes the reports of ReportError instead of the fatal sequence (tamro --check, which goes
// on after an error): message n and its formatted text. Must not return; the location is
// where GetErrorLocation finds it. Null (the start) restores the fatal report.
using ErrorCatcher = void (*)(int n, const char* text);
void SetErrorCatcher(ErrorCatcher catcher);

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
