// driver/messages.h — the numbered message table, the fatal error report and checked allocation.
// Every script-visible failure in every subsystem goes through ReportError.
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

// The end-after-error sequence: sets ErrorInProgress, with report 1 writes the two bells
// and the "Error near" line, closes the script's streams and ends through FinalExit(1).
[[noreturn]] void AbortProgram(int report);

// Where the error happened: while compiling CompileFile/CompileLine, afterwards the
// markers before LastVisitedToken. Returns false when there is no location.
bool GetErrorLocation(const char** fileName, uint32_t* lineNumber);

// Allocation that reports message 67 when memory is exhausted.
void* CheckedAlloc(size_t size);
void* CheckedRealloc(void* block, size_t size);

// Installed at start: makes every failed allocation, operator new included, report 67.
void OutOfMemoryHandler();
void InstallOutOfMemoryHandler();
