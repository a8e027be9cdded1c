// platform/files/filehandles.h — OS/2 file handles: DosOpen and the calls on an open handle (read,
// write, seek, size, flush, duplicate, state), unnamed pipes, and the handle table behind them.
#pragma once
#include "platform/files/handles.h"
#include "platform/os2.h"

// A handle is the Linux file descriptor itself, so that a child started by DosExecPgm inherits
// it under the same number. But a script reaches only the handles it was given: 0, 1 and 2
// (while open), and those that DosOpen, DosDupHandle and DosCreatePipe handed out and that
// were not closed since. Every other descriptor of the process (the interpreter's streams and
// files, the layer's own) answers ERROR_INVALID_HANDLE, as a handle that is not open does.

// DosOpen's fsOpenFlags: what to do when the file exists (low nibble) and when it does not
// (high nibble).
inline constexpr ULONG OPEN_ACTION_FAIL_IF_EXISTS = 0x0000;
inline constexpr ULONG OPEN_ACTION_OPEN_IF_EXISTS = 0x0001;
inline constexpr ULONG OPEN_ACTION_REPLACE_IF_EXISTS = 0x0002;
inline constexpr ULONG OPEN_ACTION_FAIL_IF_NEW = 0x0000;
inline constexpr ULONG OPEN_ACTION_CREATE_IF_NEW = 0x0010;

// DosOpen's fsOpenMode.
inline constexpr ULONG OPEN_ACCESS_READONLY = 0x0000;
inline constexpr ULONG OPEN_ACCESS_WRITEONLY = 0x0001;
inline constexpr ULONG OPEN_ACCESS_READWRITE = 0x0002;
inline constexpr ULONG OPEN_SHARE_DENYREADWRITE = 0x0010;
inline constexpr ULONG OPEN_SHARE_DENYWRITE = 0x0020;
inline constexpr ULONG OPEN_SHARE_DENYREAD = 0x0030;
inline constexpr ULONG OPEN_SHARE_DENYNONE = 0x0040;
inline constexpr ULONG OPEN_FLAGS_NOINHERIT = 0x0080;
inline constexpr ULONG OPEN_FLAGS_SEQUENTIAL = 0x0100;
inline constexpr ULONG OPEN_FLAGS_RANDOM = 0x0200;
inline constexpr ULONG OPEN_FLAGS_RANDOMSEQUENTIAL = 0x0300;
inline constexpr ULONG OPEN_FLAGS_NO_CACHE = 0x1000;
inline constexpr ULONG OPEN_FLAGS_FAIL_ON_ERROR = 0x2000;
inline constexpr ULONG OPEN_FLAGS_WRITE_THROUGH = 0x4000;
inline constexpr ULONG OPEN_FLAGS_DASD = 0x8000;
inline constexpr ULONG OPEN_FLAGS_NONSPOOLED = 0x00040000;
inline constexpr ULONG OPEN_SHARE_DENYLEGACY = 0x10000000;
inline constexpr ULONG OPEN_FLAGS_PROTECTED_HANDLE = 0x40000000;

// What DosOpen did, in *action.
inline constexpr ULONG FILE_EXISTED = 1;
inline constexpr ULONG FILE_CREATED = 2;
inline constexpr ULONG FILE_TRUNCATED = 3;

// DosSetFilePtr's methods.
inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;

inline constexpr HFILE HANDLE_ALL = 0xFFFFFFFF;  // DosResetBuffer: every handle; DosDupHandle: a new one

inline constexpr APIRET ERROR_INVALID_ACCESS = 12;
inline constexpr APIRET ERROR_BROKEN_PIPE = 109;
inline constexpr APIRET ERROR_OPEN_FAILED = 110;
inline constexpr APIRET ERROR_INVALID_TARGET_HANDLE = 114;
inline constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
inline constexpr APIRET ERROR_SEEK_ON_DEVICE = 132;
inline constexpr APIRET ERROR_INVALID_VERIFY_SWITCH = 118;
inline constexpr APIRET ERROR_EAS_NOT_SUPPORTED = 282;

// Opens or creates the file `name` ('\' as '/'; an existing file found ignoring case, a new one
// created under the exact name; "NUL" and "\DEV\NUL" are /dev/null, "CON" the terminal).
// openFlags say what happens when it exists (fail: ERROR_OPEN_FAILED, open: FILE_EXISTED,
// replace: emptied, FILE_TRUNCATED) and when it does not (fail: ERROR_OPEN_FAILED, create:
// FILE_CREATED). A created or replaced file gets `initialSize` bytes (zeros) and, with
// FILE_READONLY in `attribute`, no write permission (this handle still writes). openMode: the
// access (read, write or both), the sharing (which of reading and writing the open denies to
// every other open of the file in any process, checked both ways: ERROR_SHARING_VIOLATION),
// NOINHERIT (children do not get the handle), WRITE_THROUGH (each write reaches the disk before
// DosWrite returns), the locality hints (as advice to the system); NO_CACHE, FAIL_ON_ERROR,
// NONSPOOLED, DENYLEGACY and PROTECTED_HANDLE are accepted without effect; DASD (a whole drive)
// gives ERROR_ACCESS_DENIED. Extended attributes (eaop2 not null) give ERROR_EAS_NOT_SUPPORTED.
// Returns NO_ERROR with *handle and *action set; ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (a directory, a read-only file opened to write, refused), ERROR_OPEN_FAILED,
// ERROR_SHARING_VIOLATION, ERROR_TOO_MANY_OPEN_FILES (the DosSetMaxFH limit), ERROR_DISK_FULL,
// ERROR_FILENAME_EXCED_RANGE, ERROR_INVALID_PARAMETER (null pointers, unknown bits, an access
// or sharing value OS/2 does not have, FILE_DIRECTORY in attribute, read-only access with
// replacing or an initial size).
APIRET DosOpen(PCSZ name, HFILE* handle, PULONG action, ULONG initialSize, ULONG attribute, ULONG openFlags,
               ULONG openMode, PVOID eaop2);

// Closes a handle the script holds (0-2 included: the standard stream then ends too).
// NO_ERROR or ERROR_INVALID_HANDLE.
APIRET DosClose(HFILE handle);

// Reads up to `length` bytes; *actual is the number read, 0 at the end of the file.
// NO_ERROR, ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (not open for reading), or the code of
// the system's error.
APIRET DosRead(HFILE handle, PVOID buffer, ULONG length, PULONG actual);

// Writes `length` bytes; *actual is the number written (fewer only when the disk is full).
// What the interpreter's own output streams hold is written first, so that output keeps its
// order. NO_ERROR, ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (not open for writing),
// ERROR_BROKEN_PIPE (a pipe without a reader), ERROR_DISK_FULL, or the system's error.
APIRET DosWrite(HFILE handle, const void* buffer, ULONG length, PULONG actual);

// Moves the file position by `offset` from the beginning, the current position or the end;
// *position is the new one. NO_ERROR, ERROR_INVALID_HANDLE, ERROR_INVALID_FUNCTION (an
// unknown method), ERROR_NEGATIVE_SEEK (before the beginning), ERROR_INVALID_PARAMETER (at
// 4 GB or beyond, which 32 bits cannot tell; the position stays), ERROR_SEEK_ON_DEVICE (a pipe
// or a terminal).
APIRET DosSetFilePtr(HFILE handle, LONG offset, ULONG method, PULONG position);

// Makes the file `size` bytes long (zeros when it grows); the position stays. NO_ERROR,
// ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (not open for writing, or not a file), ERROR_DISK_FULL.
APIRET DosSetFileSize(HFILE handle, ULONG size);

// Writes what the system holds of the file to the disk; HANDLE_ALL: every handle the script
// holds. NO_ERROR, ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED (the disk refused).
APIRET DosResetBuffer(HFILE handle);

// *target HANDLE_ALL: a new handle for the same open file, in *target. Otherwise *target names
// the handle that becomes the same open file as `handle`: one the script holds (it is closed
// first), or a number that is not open below the DosSetMaxFH limit. NO_ERROR,
// ERROR_INVALID_HANDLE, ERROR_INVALID_TARGET_HANDLE (a number in use by the interpreter, or
// beyond the limit), ERROR_TOO_MANY_OPEN_FILES, ERROR_INVALID_PARAMETER.
APIRET DosDupHandle(HFILE handle, HFILE* target);

// Sets how many handles the script may hold at once (20 at start; 0-2 count). It can only
// grow. NO_ERROR; ERROR_INVALID_PARAMETER below the present limit or above 65536;
// ERROR_NOT_ENOUGH_MEMORY when the system will not give the process that many descriptors.
APIRET DosSetMaxFH(ULONG count);

// Changes the limit by *change (which may be negative; the limit never falls below the handles
// held) and stores the new limit in *limit. *change 0 only asks. NO_ERROR,
// ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER for null pointers.
APIRET DosSetRelMaxFH(LONG* change, PULONG limit);

// The handle's open mode as DosOpen was given it (for 0-2: the access they are open with,
// OPEN_SHARE_DENYNONE), with NOINHERIT as it stands now. NO_ERROR, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER.
APIRET DosQueryFHState(HFILE handle, PULONG mode);

// Changes the handle's NOINHERIT, WRITE_THROUGH, FAIL_ON_ERROR and NO_CACHE bits; every
// other bit must be 0. NO_ERROR, ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER.
APIRET DosSetFHState(HFILE handle, ULONG mode);

// An unnamed pipe: two handles, one to read and one to write, both inherited by children.
// `size` is the pipe's capacity in bytes (0: the system's default; the system may round it
// up). NO_ERROR, ERROR_TOO_MANY_OPEN_FILES, ERROR_INVALID_PARAMETER.
APIRET DosCreatePipe(HFILE* readHandle, HFILE* writeHandle, ULONG size);

// The verify switch: while it is on, every DosWrite reaches the disk before it returns (as
// WRITE_THROUGH does), which is what verifying writes comes to here. Off at start.
// DosSetVerify: 0 or 1, else ERROR_INVALID_VERIFY_SWITCH. DosQueryVerify: NO_ERROR, or
// ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosSetVerify(ULONG verify);
APIRET DosQueryVerify(PULONG verify);

// True when the script holds `handle` (0-2 while open, and the handles handed out). The entries
// that take a handle refuse every other with ERROR_INVALID_HANDLE.
bool IsScriptHandle(HFILE handle);

// The access a handle the script holds is open with (OPEN_ACCESS_*); ERROR_INVALID_HANDLE.
APIRET HandleAccess(HFILE handle, ULONG* access);
