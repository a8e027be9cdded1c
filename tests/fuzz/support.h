// tests/fuzz/support.h — what the fuzz targets share: the set-up of the process, the folder an
// input may touch, the built-ins turned off, and the reset that lets one process run input
// after input. A fatal error report ends an input as an ordinary return (a long jump back).
#pragma once
#include <cstddef>
#include <cstdint>

// Once per process: the hooks, standard input and output on /dev/null, a scratch folder of
// its own made current (with the include fixtures), the environment without QELPATH and PATH.
// The process that made the folder removes it when it exits.
void FuzzSetUp();

// Removes the scratch folder with everything in it.
void FuzzRemoveScratch();

// What one input may take beyond what the process holds before it: a fixed cap, so that whether
// an input runs out of memory depends on the input alone, not on what the machine has free or
// on what earlier inputs left behind.
inline constexpr size_t FuzzMemoryBudget = size_t{512} << 20;

// Caps the process's address space at what it maps now plus `bytes`; an allocation beyond it
// fails (message 67). For a process that runs one input (the replay's children).
void FuzzLimitMemory(size_t bytes);

// The scratch folder (absolute, no trailing '/').
const char* FuzzScratch();

// Writes the bytes to the file `name` in the scratch folder.
void FuzzWriteFile(const char* name, const uint8_t* data, size_t size);

// Compiles the file `name` of the scratch folder and stops there; a compile error returns.
void FuzzCompile(const char* name);

// Compiles and runs the file `name` of the scratch folder as tamro does, with a time budget
// (milliseconds) after which the run ends as on a signal at its next safe point. Returns the
// exit code (128 + the signal when the budget ran out).
int32_t FuzzRun(const char* name, int budgetMs);

// Runs body(argument) so that a fatal error inside it returns here (true when it did).
// Outside FuzzGuard and FuzzRun an error report, an exit or an allocation that fails is a fault
// of the harness: it aborts with a line saying so.
bool FuzzGuard(void (*body)(void*), void* argument);

// Forgets what the last input compiled and ran: functions, globals, code, macros (the
// constants defined again), exit functions.
void FuzzReset();
