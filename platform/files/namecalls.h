// platform/files/namecalls.h — more OS/2 calls on names: moving and renaming, deleting for good,
// searching a path list, and the default drive. Over renameat2, unlink and opendir.
#pragma once
#include "platform/os2.h"

// DosSearchPath's flags.
inline constexpr ULONG SEARCH_PATH = 0x0000;           // pathOrName is the list of directories
inline constexpr ULONG SEARCH_CUR_DIRECTORY = 0x0001;  // the current directory first
inline constexpr ULONG SEARCH_ENVIRONMENT = 0x0002;    // pathOrName names a variable that holds the list
inline constexpr ULONG SEARCH_IGNORENETERRS = 0x0004;  // accepted: there is no network to ignore

// Moves or renames the file or directory `from` (found ignoring case) to `to`, in the same or
// another directory of the same file system (a directory on the way found ignoring case; the
// last name kept as given). A name that exists already is not replaced, except by the same
// object under another case (a rename that only changes case). NO_ERROR; ERROR_FILE_NOT_FOUND,
// ERROR_PATH_NOT_FOUND; ERROR_ACCESS_DENIED (the target exists, a directory into itself, or the
// system refuses); ERROR_NOT_SAME_DEVICE (another file system); ERROR_FILENAME_EXCED_RANGE;
// ERROR_INVALID_PARAMETER.
APIRET DosMove(PCSZ from, PCSZ to);

// Deletes the file `name` for good: as DosDelete (Linux keeps no deleted files to recover).
APIRET DosForceDelete(PCSZ name);

// Looks for `fileName` (which may hold '*' and '?', matched ignoring case as DosFindFirst
// matches; an exact name is found ignoring case too) in each directory of a list (entries
// separated by ';' or ':', empty ones skipped): pathOrName itself, or with SEARCH_ENVIRONMENT
// the value of the environment variable it names (as DosScanEnv finds it); with
// SEARCH_CUR_DIRECTORY the current directory comes first. The full name of the first match
// goes into buffer. NO_ERROR; ERROR_FILE_NOT_FOUND; ERROR_ENVVAR_NOT_FOUND; ERROR_BUFFER_OVERFLOW
// (the name does not fit in bufferSize, its zero included); ERROR_INVALID_PARAMETER (unknown
// flags, null pointers).
APIRET DosSearchPath(ULONG flags, PCSZ pathOrName, PCSZ fileName, PBYTE buffer, ULONG bufferSize);

// Makes `drive` the default drive: only 3 (C:) exists. NO_ERROR or ERROR_INVALID_DRIVE.
APIRET DosSetDefaultDisk(ULONG drive);
