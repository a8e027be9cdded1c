// platform/files/find.h — the OS/2 directory search (DosFindFirst, DosFindNext, DosFindClose) and the
// path information call (DosQueryPathInfo), with their records; over opendir/readdir and statx.
#pragma once
#include <cstddef>

#include "platform/os2.h"

using HDIR = ULONG;

inline constexpr HDIR HDIR_SYSTEM = 1;           // the one search handle that always exists
inline constexpr HDIR HDIR_CREATE = 0xFFFFFFFF;  // asks DosFindFirst for a new handle

// Information levels.
inline constexpr ULONG FIL_STANDARD = 1;       // FILEFINDBUF3 / FILESTATUS3
inline constexpr ULONG FIL_QUERYFULLNAME = 5;  // DosQueryPathInfo: the fully qualified name

// File attributes; the low byte of a search attribute says which of hidden, system and
// directory entries may be returned, the high byte which attributes an entry must have.
inline constexpr ULONG FILE_NORMAL = 0x0000;
inline constexpr ULONG FILE_READONLY = 0x0001;   // the owner may not write
inline constexpr ULONG FILE_HIDDEN = 0x0002;     // the name begins with '.' (not "." and "..")
inline constexpr ULONG FILE_SYSTEM = 0x0004;     // never set on Linux
inline constexpr ULONG FILE_DIRECTORY = 0x0010;
inline constexpr ULONG FILE_ARCHIVED = 0x0020;   // a regular file
inline constexpr ULONG MUST_HAVE_READONLY = 0x0100;
inline constexpr ULONG MUST_HAVE_HIDDEN = 0x0200;
inline constexpr ULONG MUST_HAVE_SYSTEM = 0x0400;
inline constexpr ULONG MUST_HAVE_DIRECTORY = 0x1000;
inline constexpr ULONG MUST_HAVE_ARCHIVED = 0x2000;

inline constexpr size_t CCHMAXPATH = 260;      // a full name on OS/2, with its zero
inline constexpr size_t CCHMAXPATHCOMP = 256;  // one name component, with its zero

// A file date and time in local time, as the file system keeps them. Read as 16-bit words
// (std::bit_cast<USHORT>): date = day | month << 5 | (year - 1980) << 9, time = seconds / 2 |
// minutes << 5 | hours << 11. Both words 0: the file system keeps no such stamp.
struct FDATE {
    USHORT day : 5;    // 1-31
    USHORT month : 4;  // 1-12
    USHORT year : 7;   // years since 1980
};
struct FTIME {
    USHORT twosecs : 5;  // seconds / 2
    USHORT minutes : 6;
    USHORT hours : 5;
};
static_assert(sizeof(FDATE) == 2 && sizeof(FTIME) == 2, "FDATE and FTIME are 16-bit words");

#pragma pack(push, 2)
// One directory entry of a search at level FIL_STANDARD.
struct FILEFINDBUF3 {
    ULONG oNextEntryOffset;  // from this entry to the next one in the buffer; 0 for the last
    FDATE fdateCreation;     // from the birth time; 0/0 where the file system keeps none
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;        // size in bytes (0xFFFFFFFF for 4 GB and more)
    ULONG cbFileAlloc;   // bytes the file occupies on disk (same ceiling)
    ULONG attrFile;      // FILE_* bits
    UCHAR cchName;       // length of the name
    CHAR achName[CCHMAXPATHCOMP];  // the entry's name (no directory), zero-terminated
};

// What DosQueryPathInfo returns at level FIL_STANDARD: the entry without its name.
struct FILESTATUS3 {
    FDATE fdateCreation;
    FTIME ftimeCreation;
    FDATE fdateLastAccess;
    FTIME ftimeLastAccess;
    FDATE fdateLastWrite;
    FTIME ftimeLastWrite;
    ULONG cbFile;
    ULONG cbFileAlloc;
    ULONG attrFile;
};
#pragma pack(pop)
static_assert(sizeof(FILEFINDBUF3) == 286, "FILEFINDBUF3 as the level-1 search writes it");
static_assert(offsetof(FILEFINDBUF3, cbFile) == 16 && offsetof(FILEFINDBUF3, attrFile) == 24 &&
                  offsetof(FILEFINDBUF3, cchName) == 28 && offsetof(FILEFINDBUF3, achName) == 29,
              "FILEFINDBUF3 field offsets");
static_assert(sizeof(FILESTATUS3) == 24, "FILESTATUS3 as level 1 writes it");

// Whether `name` matches `pattern` as DosFindFirst matches: '*' stands for any run of
// characters, '?' for one (a UTF-8 character), ASCII letters compare without regard to case,
// and a pattern ending in ".*" also matches names without an extension.
bool MatchesPattern(const char* pattern, const char* name);

// Starts a search for the entries that match fileSpec: a directory part (up to the last '/' or
// '\'; the current directory when there is none; found ignoring case when no directory has the
// exact name) and a name pattern in which '*' stands for any run of characters and '?' for one,
// matched ignoring case; a pattern ending in ".*" also matches names without an extension, so
// "*.*" matches every name. Entries are returned in the directory's order, "." and ".." included
// where the pattern and the attributes let them through. A symbolic link to a regular file is
// reported as that file; any other link as the link itself (no directory bit, so a walk down
// the tree does not follow it).
// attribute: hidden, system and directory entries are returned only when their bits are in its
// low byte; an entry must have every attribute whose MUST_HAVE_ bit is in its high byte (a
// must-have bit lets its entries through as well). Read-only and archived entries always qualify.
// *handle: HDIR_CREATE for a new handle, which is stored there; HDIR_SYSTEM or a handle still
// open to reuse that one (its earlier search ends). buffer/bufferSize receive up to *count
// FILEFINDBUF3 records (each aligned to 4 bytes, chained by oNextEntryOffset); *count becomes
// the number written. Only FIL_STANDARD is provided.
// Returns NO_ERROR; ERROR_NO_MORE_FILES when nothing matches, ERROR_PATH_NOT_FOUND when the
// directory does not exist, ERROR_FILE_NOT_FOUND for an empty name pattern, ERROR_ACCESS_DENIED,
// ERROR_BUFFER_OVERFLOW when not even one record fits, ERROR_INVALID_LEVEL,
// ERROR_INVALID_HANDLE, ERROR_NO_MORE_SEARCH_HANDLES, ERROR_FILENAME_EXCED_RANGE for a
// pattern longer than the layer takes, ERROR_INVALID_PARAMETER for null pointers or a
// count of 0. After any failure no search stays open on the handle and *handle is unchanged.
APIRET DosFindFirst(PCSZ fileSpec, HDIR* handle, ULONG attribute, PVOID buffer, ULONG bufferSize,
                    ULONG* count, ULONG infoLevel);

// Continues the search of handle into buffer as DosFindFirst does; an entry that did not fit at
// the last call comes first. Returns NO_ERROR, ERROR_NO_MORE_FILES at the end (the handle stays
// open until DosFindClose), ERROR_BUFFER_OVERFLOW, ERROR_INVALID_HANDLE,
// ERROR_INVALID_PARAMETER.
APIRET DosFindNext(HDIR handle, PVOID buffer, ULONG bufferSize, ULONG* count);

// Ends the search of handle and frees it (HDIR_SYSTEM stays available). Returns NO_ERROR or
// ERROR_INVALID_HANDLE when no search is open on it.
APIRET DosFindClose(HDIR handle);

// FIL_QUERYFULLNAME: writes the name made absolute against the current directory into buffer,
// "." and ".." folded and '\' taken as '/', whether or not it exists (MakeFullPath).
// FIL_STANDARD: a FILESTATUS3 for the existing file or directory (found ignoring case as
// DosFindFirst finds its directory; a symbolic link reports what it points to).
// Returns NO_ERROR, ERROR_BUFFER_OVERFLOW when the result does not fit in bufferSize,
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND (FIL_STANDARD), ERROR_FILENAME_EXCED_RANGE,
// ERROR_INVALID_LEVEL, ERROR_INVALID_PARAMETER for null pointers.
APIRET DosQueryPathInfo(PCSZ pathName, ULONG infoLevel, PVOID buffer, ULONG bufferSize);
