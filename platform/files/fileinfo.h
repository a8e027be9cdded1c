// platform/files/fileinfo.h — what the layer tells and sets about a file or directory: the status
// records of every information level, time stamps and the read-only bit, and the file system's
// space and label (DosQueryFileInfo, DosSetFileInfo, DosSetPathInfo, DosQueryFSInfo; the
// declaration of DosQueryPathInfo stands in find.h). Over statx, utimensat, chmod and statvfs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

#include "platform/files/find.h"
#include "platform/files/handles.h"
#include "platform/os2.h"

// More information levels.
inline constexpr ULONG FIL_QUERYEASIZE = 2;       // FILESTATUS4; for the set calls: extended attributes
inline constexpr ULONG FIL_QUERYEASFROMLIST = 3;  // the extended attributes named in an EAOP2

inline constexpr ULONG DSPI_WRTTHRU = 0x10;  // DosSetPathInfo: write the change through

inline constexpr ULONG FSIL_ALLOC = 1;   // DosQueryFSInfo: FSALLOCATE
inline constexpr ULONG FSIL_VOLSER = 2;  // DosQueryFSInfo: FSINFO

inline constexpr APIRET ERROR_INSUFFICIENT_BUFFER = 122;

#pragma pack(push, 1)
// Level FIL_QUERYEASIZE: FILESTATUS3 and the size of the extended attributes.
struct FILESTATUS4 {
    FILESTATUS3 status;
    ULONG cbList;  // bytes of the file's FEA2LIST: 4 (the list's own length) when it has none
};

// The extended-attribute records of level FIL_QUERYEASFROMLIST (pointers as 32-bit values).
struct EAOP2 {
    ULONG fpGEA2List;  // the names asked for (GEA2LIST)
    ULONG fpFEA2List;  // where the attributes go (FEA2LIST; its cbList says how much room)
    ULONG oError;      // offset of the entry that failed
};
struct GEA2 {
    ULONG oNextEntryOffset;  // to the next entry, 0 for the last
    BYTE cbName;             // length of the name, without its zero
    CHAR szName[1];          // the name, zero-terminated
};
struct FEA2 {
    ULONG oNextEntryOffset;
    BYTE fEA;         // flags (0x80: needed)
    BYTE cbName;
    USHORT cbValue;   // 0: the file has no such attribute
    CHAR szName[1];   // the name, zero-terminated, then cbValue bytes of value
};

// Level FSIL_ALLOC of DosQueryFSInfo: 18 bytes, packed (a caller's 20-byte record, as some
// compilers lay it out, receives the same 18).
struct FSALLOCATE {
    ULONG idFileSystem;
    ULONG cSectorUnit;  // sectors per allocation unit
    ULONG cUnit;        // allocation units in all
    ULONG cUnitAvail;   // allocation units free for the caller
    USHORT cbSector;    // bytes per sector
};

// Level FSIL_VOLSER: 17 bytes, packed.
struct FSINFO {
    FDATE fdateCreation;  // when the label was made: 0, none is kept
    FTIME ftimeCreation;
    BYTE cch;             // length of the label
    CHAR szVolLabel[12];  // the label, zero-terminated
};
#pragma pack(pop)
static_assert(sizeof(FILESTATUS4) == 28 && sizeof(EAOP2) == 12 && sizeof(FSALLOCATE) == 18 && sizeof(FSINFO) == 17,
              "the records as OS/2 lays them out");
static_assert(offsetof(FEA2, szName) == 8 && offsetof(GEA2, szName) == 5, "extended-attribute entry heads");

// A file's status as the records need it.
struct Stamp {
    bool present = false;
    int64_t seconds = 0;
};
struct EntryStatus {
    mode_t mode = 0;
    uint64_t size = 0;
    uint64_t allocated = 0;  // bytes of disk space
    Stamp access, write, creation;
};

// The status of `name` in directory dirFd (AT_FDCWD for a path; name "" with AT_EMPTY_PATH
// semantics for the descriptor dirFd itself). statx tells the birth time where the file
// system keeps one, and works with 64-bit sizes in a 32-bit program. False with errno set.
bool StatusOf(int dirFd, const char* name, bool followLink, EntryStatus* out);

// The FILESTATUS3 of a status; `name` (no directory) decides the hidden bit.
void FillStatus(const char* name, const EntryStatus& status, FILESTATUS3* out);

// Writes the status record of `level` (FIL_STANDARD, FIL_QUERYEASIZE, FIL_QUERYEASFROMLIST)
// for the object of `status` into buffer. For FIL_QUERYEASFROMLIST buffer holds an EAOP2: every
// name of its GEA2LIST is answered in its FEA2LIST with an empty value, as for a file without
// that attribute (Linux keeps no OS/2 extended attributes). NO_ERROR, ERROR_INVALID_LEVEL,
// ERROR_BUFFER_OVERFLOW (the record or the FEA2LIST does not fit), ERROR_INVALID_PARAMETER (a
// malformed GEA2LIST).
APIRET WriteStatusRecord(const char* name, const EntryStatus& status, ULONG level, PVOID buffer, ULONG bufferSize);

// The status of an open handle (DosQueryFileInfo) at FIL_STANDARD, FIL_QUERYEASIZE or
// FIL_QUERYEASFROMLIST. NO_ERROR, ERROR_INVALID_HANDLE, ERROR_INVALID_LEVEL,
// ERROR_BUFFER_OVERFLOW, ERROR_INVALID_PARAMETER.
APIRET DosQueryFileInfo(HFILE handle, ULONG level, PVOID buffer, ULONG bufferSize);

// Level FIL_STANDARD: sets the time stamps given in the FILESTATUS3 (a date and time both 0
// keep the stamp; the creation time cannot be set on Linux and stays) and the read-only bit (set:
// nobody may write; clear: the owner may write again, and whoever the process's file creation
// mask lets). The sizes and the other attribute bits are not changed (the size is DosSetFileSize's
// work). Level FIL_QUERYEASIZE (extended attributes to set): ERROR_EAS_NOT_SUPPORTED unless the
// list is empty. The handle must be open for writing. NO_ERROR, ERROR_INVALID_HANDLE,
// ERROR_ACCESS_DENIED, ERROR_INVALID_LEVEL, ERROR_INSUFFICIENT_BUFFER (a record shorter than
// the level's), ERROR_INVALID_PARAMETER (a date or time that does not exist, unknown attribute
// bits), ERROR_EAS_NOT_SUPPORTED.
APIRET DosSetFileInfo(HFILE handle, ULONG level, PVOID buffer, ULONG bufferSize);

// DosSetFileInfo for the file or directory `path` (found ignoring case); options 0 or
// DSPI_WRTTHRU. Also ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND.
APIRET DosSetPathInfo(PCSZ path, ULONG level, PVOID buffer, ULONG bufferSize, ULONG options);

// The file system of drive 0 (the current one) or 3 (C:, the only one): both are the file
// system of the current directory. FSIL_ALLOC: its size and free space for the caller in
// 512-byte sectors per allocation unit (counts above 4 G units are given as 0xFFFFFFFF);
// FSIL_VOLSER: an empty label. NO_ERROR, ERROR_INVALID_DRIVE, ERROR_INVALID_LEVEL,
// ERROR_BUFFER_OVERFLOW, ERROR_INVALID_PARAMETER.
APIRET DosQueryFSInfo(ULONG drive, ULONG level, PVOID buffer, ULONG bufferSize);
