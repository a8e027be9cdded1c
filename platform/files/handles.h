// platform/files/handles.h — what a file handle stands for (DosQueryHType): a file, a character device
// (the console, the null device) or a pipe. Over fstat and isatty.
#pragma once
#include "platform/os2.h"

using HFILE = ULONG;  // 0, 1, 2: standard input, output and error

// Handle types, as DosQueryHType reports them in *type.
inline constexpr ULONG HANDTYPE_FILE = 0x0000;    // a disk file
inline constexpr ULONG HANDTYPE_DEVICE = 0x0001;  // a character device
inline constexpr ULONG HANDTYPE_PIPE = 0x0002;    // a pipe (on Linux also a socket)

// Device attribute bits, as DosQueryHType reports them in *attribute for a device.
inline constexpr ULONG DEVATTR_STDIN = 0x0001;   // the console's input
inline constexpr ULONG DEVATTR_STDOUT = 0x0002;  // the console's output
inline constexpr ULONG DEVATTR_NUL = 0x0004;     // the null device

// Tells what the open handle stands for. A terminal is the console device (DEVATTR_STDIN |
// DEVATTR_STDOUT, whichever way the handle is open), /dev/null the null device (DEVATTR_NUL),
// any other character device a device with attribute 0; a FIFO or a socket a pipe; anything
// else a file (attribute 0). Returns NO_ERROR, ERROR_INVALID_HANDLE for a handle that is not
// open, ERROR_INVALID_PARAMETER for null pointers.
APIRET DosQueryHType(HFILE handle, PULONG type, PULONG attribute);
