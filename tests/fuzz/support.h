// tests/fuzz/support.h — what the fuzz targets share: the set-up of the process, the folder an
// input may touch, the built-ins turned off, and the reset that lets one process run input
// after input. A fatal error report ends an input as an ordinary return (a long jump back).
#pragma once
#include <cstddef>
#include <cstdint>

struct BuiltinEntry;

// Once per process: the hooks, standard input and output on /dev/null, a scratch folder of
// its own made current (with the include fixtures), the environment without QELPATH and PATH.
// The process that made the folder removes it when it exits.
void FuzzSetUp();

// The built-ins that do not exist for an input: `names` instead of the set every target turns
// off by default (support.cpp: those that touch the machine or wait). Before the first input.
void FuzzTurnOff(const char* const* names, size_t count);

// `routine` stands in for the built-in `name` (its argument counts are the real row's); the
// stand-in reaches the real row through FuzzRealBuiltin. Before the first input.
void FuzzReplaceBuiltin(const char* name, void (*routine)());
const BuiltinEntry* FuzzRealBuiltin(const char* name);

// Writes the files an include may name (lib.qel, lib.h, batch.cmd) into the current folder.
void FuzzWriteFixtures();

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

// Compiles and runs the file `name` of the scratch folder as tamro does, with a budget of
// processor time (milliseconds) after which the run ends as on a signal at its next safe point,
// and with wallBudgetMs a budget of time on the clock too (for runs that wait: a key, a child, a
// sleep). Returns the exit code (128 + the signal when a budget ran out).
int32_t FuzzRun(const char* name, int budgetMs, int wallBudgetMs = 0);

// Runs body(argument) so that a fatal error inside it returns here (true when it did).
// Outside FuzzGuard and FuzzRun an error report, an exit or an allocation that fails is a fault
// of the harness: it aborts with a line saying so.
bool FuzzGuard(void (*body)(void*), void* argument);

// Forgets what the last input compiled and ran: functions, globals, code, macros (the
// constants defined again), exit functions.
void FuzzReset();
