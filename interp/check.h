// interp/check.h — tamro --check: a compiled program walked without running anything, every
// error noted instead of ending the program, and warnings about what is almost always a mistake.
// The walk is the interpreter's own skip-mode walk with CheckingWalk set (interp/evaluate.h).
#pragma once
#include <cstdint>

struct CodeToken;
struct FunctionObject;
struct ScriptFunction;

// Whether a built-in takes n arguments (its row's limits): the library's judgement, handed down
// by the driver, since the interpreter sits below the library.
using BuiltinCountCheck = bool (*)(const FunctionObject* builtin, int32_t n);

// Begins a check: from now on ReportError hands its reports to the check, which notes them and
// goes back to the innermost recovery point, instead of ending the program. No notes yet.
void BeginCheck();
// Ends it: ReportError ends the program again. The notes must have been written.
void EndCheck();

// Runs body(argument) with a recovery point of its own: false when an error was reported (and
// noted) inside it, which abandoned the rest of body.
bool RunChecked(void (*body)(void*), void* argument);

// Checks the compiled program: the warnings analysis of every function and of the global code
// (interp/warnings.cpp) on the code as compiled, then each of them linked (the global code
// first) and walked in check mode. Nothing runs; what it finds is noted. A call of a built-in
// with a count that `takes` refuses is the error its call would report (112).
void CheckProgram(BuiltinCountCheck takes);

// Notes a finding at the line of token `at` (no location when null): an error with its message
// number, or a warning (number 0), its text formatted from `format`.
void NoteAt(const CodeToken* at, int number, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Writes the notes in the order of their files (as first met) and lines, each through the
// tools' report form (WriteToolReport), and forgets them; adds their errors and warnings to
// the counts.
void WriteCheckNotes(int* errors, int* warnings);

// The warnings analysis (interp/warnings.cpp), on the code as compiled (names not linked yet):
// names read but never assigned, comparisons of numbers with strings, calls of script
// functions with another number of arguments than parameters, case labels of no use, calls of
// functions that do not exist, calls of built-ins with a count they refuse and gotos without
// their label (errors 44, 112, 46 and 65, as running them would report). `functions` in the
// order of definition, the global code included.
void AnalyseFunctions(ScriptFunction* const* functions, int32_t count, const ScriptFunction* global,
                      BuiltinCountCheck takes);
