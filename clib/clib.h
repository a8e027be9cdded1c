// clib/clib.h — what the C library bindings offer the rest of the interpreter.
// Constant definers called by DefineBuiltinConstants, and the stream shutdown of the exit path.
#pragma once

void DefineErrnoConstants();   // errno as the text "__errno()"
void DefineStdlibConstants();  // NULL, FALSE, TRUE, EXIT_FAILURE, EXIT_SUCCESS, RAND_MAX
void DefineStdioConstants();   // EOF, SEEK_SET, SEEK_CUR, SEEK_END, stdin, stdout, stderr
void DefineTimeConstants();    // CLOCKS_PER_SEC

// Records the state of every stream the script still holds open into its record and closes it,
// then flushes standard output. Message 124, with the stream's name and the system's reason,
// when a stream cannot be closed, or when one of them, standard output or standard error had
// a write fail.
void CloseAllStreams();
