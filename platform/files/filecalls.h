// platform/files/filecalls.h — the OS/2 calls on file and directory names: copy, delete, create and
// remove directories, the current directory and disk, and the full name of a path.
#pragma once
#include "platform/os2.h"

// Options of DosCopy.
inline constexpr ULONG DCPY_EXISTING = 0x0001;  // replace a target that exists
inline constexpr ULONG DCPY_APPEND = 0x0002;    // append to a target that exists
inline constexpr ULONG DCPY_FAILEAS = 0x0004;   // accepted; there are no extended attributes to lose


// Every name below may use '\' for '/'. A name that must exist (a source, a file or
// directory to delete, the new current directory) is found ignoring case when the exact name
// does not exist, as OS/2 file names ignore case; a new name is created exactly as given.

// Writes `name` with '/' for every '\' into out (PlatformLimits::PathBuffer bytes); false when
// it does not fit.
bool SlashedName(const char* name, char* out);

// Writes the existing file or directory that `name` denotes ignoring case into out
// (PlatformLimits::PathBuffer bytes); the name itself, slashed, when none matches, so that the
// system call made with it reports what is missing. False when it does not fit.
bool LocateName(const char* name, char* out);

// The code for a name that does not exist: ERROR_FILE_NOT_FOUND when its directory exists,
// else ERROR_PATH_NOT_FOUND.
APIRET MissingNameCode(const char* path);

// The code of a failed system call on `path`: MissingNameCode for ENOENT, else the errno's.
APIRET NameErrorCode(int error, const char* path);

// Copies the file `source` to `target`. An existing target is refused unless DCPY_EXISTING
// (replace it) or DCPY_APPEND (append to it) is given; the copy gets the source's permission
// bits and modification time. Copying a file onto itself is refused; directories (which OS/2
// copies as a tree) are not copied here. NO_ERROR, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (target exists, a directory is involved, or the system refuses),
// ERROR_SHARING_VIOLATION (source and target are one file), ERROR_INVALID_PARAMETER, or
// another code for the system's errno.
APIRET DosCopy(PCSZ source, PCSZ target, ULONG options);

// Deletes the file `name`. NO_ERROR, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
// ERROR_ACCESS_DENIED (a directory, or the system refuses).
APIRET DosDelete(PCSZ name);

// Creates the directory `name`; extended attributes (eaBuffer) are not kept and may be null.
// NO_ERROR, ERROR_ACCESS_DENIED (it exists, or the system refuses), ERROR_PATH_NOT_FOUND.
APIRET DosCreateDir(PCSZ name, PVOID eaBuffer);

// Removes the empty directory `name`. NO_ERROR, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED (not
// empty, not a directory, or refused), ERROR_CURRENT_DIRECTORY (the current directory).
APIRET DosDeleteDir(PCSZ name);

// Writes the current directory without its leading '/' (OS/2 leaves out the drive and the
// first '\'), zero-terminated, into `buffer`; *length is its size on entry and is set to the
// size needed when that is too small. Disk 0 (the current one) or 3 (C:, the only one).
// NO_ERROR, ERROR_BUFFER_OVERFLOW, ERROR_INVALID_DRIVE, ERROR_INVALID_PARAMETER,
// ERROR_PATH_NOT_FOUND (the current directory no longer exists).
APIRET DosQueryCurrentDir(ULONG disk, PBYTE buffer, PULONG length);

// Makes `name` the current directory. NO_ERROR, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED.
APIRET DosSetCurrentDir(PCSZ name);

// The current disk: always 3 (C:), and the map of disks with only C: (bit 2) set.
// NO_ERROR, or ERROR_INVALID_PARAMETER for a null pointer.
APIRET DosQueryCurrentDisk(PULONG disk, PULONG logicalDisks);

