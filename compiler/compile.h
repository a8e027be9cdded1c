// compiler/compile.h — the source compiler's entry point, and what it needs from above.
// Turns the main source into token lists and hands every function definition on.
#pragma once
#include <cstdint>

struct CodeToken;

// Takes a function definition found by the compiler: its name and the "{" of its body.
using FunctionRegistrar = void (*)(const char* name, CodeToken* bodyOpenBrace);
// Installed at start-up: the interpreter's RegisterScriptFunction. Every definition, the
// global code "_GlobalInitialization" included, goes to it.
void SetFunctionRegistrar(FunctionRegistrar registrar);

// Compiles everything; sourceName is argv[1] or null. Returns the path under which the
// main script file was opened (owned by the caller, free()), or null for command-line text.
// Ends the program with a numbered message on any compile error.
char* CompileProgram(const char* sourceName);

// Where an error happened (the error locator the driver installs): while compiling, the line
// being compiled; afterwards the file and line markers before LastVisitedToken. False when
// there is no location.
bool LocateError(const char** fileName, uint32_t* lineNumber);

// Frees every code token (with the names and literals it owns), the readers and the state an
// error left behind: the compiler as before the first CompileProgram. Only for a program that
// compiles many sources in one process (the fuzz targets), after the functions that point
// into the code are forgotten.
void ForgetCompiledCode();
