// platform/files/tempname.h — unique names for temporary files.
// The name is reserved by creating the file, so no other process can take it in between.
#pragma once
#include <cstddef>

// Creates a new, empty file with a unique name in TMPDIR (else /tmp) and writes its path
// into out. False when no file could be created or the path does not fit.
bool ReserveTemporaryName(char* out, size_t size);
