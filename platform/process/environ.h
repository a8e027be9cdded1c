// platform/process/environ.h — the process environment as the C library sees it, and DosScanEnv.
// The interpreter keeps its own table and publishes it here after every change.
#pragma once
#include "platform/os2.h"

// Makes table (null-terminated) the environment of getenv and of child processes.
void PublishEnvironment(char** table);

// Finds `name` in the environment the process started with (the block of DosGetInfoBlocks,
// which OS/2 programs scan; later changes are not in it) and points *value at its value text
// inside that block. Names compare exactly. NO_ERROR, ERROR_ENVVAR_NOT_FOUND,
// ERROR_INVALID_PARAMETER (a null pointer).
APIRET DosScanEnv(PCSZ name, PSZ* value);
