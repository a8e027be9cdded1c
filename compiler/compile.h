// compiler/compile.h — the source compiler's entry point.
// Turns the main source into token lists and registers every function (Part of the run sequence).
#pragma once

// Compiles everything; sourceName is argv[1] or null. Returns the path under which the
// main script file was opened (owned by the caller, free()), or null for command-line text.
// Ends the program with a numbered message on any compile error.
char* CompileProgram(const char* sourceName);
