// platform/files/fileinfo.cpp — the status records of files and directories, setting their time
// stamps and read-only bit, and the file system's space. Relies on statx (fstatat64 where the
// kernel lacks it), utimensat, chmod, statvfs64 and the handle table of filehandles.h.
#include "platform/files/fileinfo.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/files/filecalls.h"
#include "platform/files/filehandles.h"
#include "platform/files/files.h"
#include "platform/limits.h"
#include "platform/memory/access.h"
#include "platform/oserror.h"

namespace {

// Translates between Linux file status and the packed records callers exchange with the layer. The
// query calls gather an EntryStatus through StatusOf and hand it to WriteStatusRecord, which picks
// the record for the level and fills it through FillStatus. Both set calls end in ApplyStatus,
// which works on a descriptor or a path. FromFileStamp accepts the stamps that ToFileStamp makes
// from ordinary moments, so the two must keep the same ranges. DosQueryFSInfo stands apart and
// describes the file system of the current directory.
constexpr ULONG AttributeBits = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
constexpr ULONG EmptyEaListSize = 4;  // an FEA2LIST of no entries: its own cbList

// FDATE and FTIME of a moment in local time. They hold 1980 to 2107 in two-second steps; a
// moment outside is given as the nearest end of that range.
void ToFileStamp(const Stamp& stamp, FDATE* date, FTIME* time) {
    *date = {};
    *time = {};
    // The zeros left here are what StampGiven takes as not given, so a record that was queried and
    // handed back to a set call leaves such a stamp alone.
    if (!stamp.present) return;
    tm local = {};
    time_t t = static_cast<time_t>(stamp.seconds);
    // The cast back catches a 32-bit time_t that cannot hold the seconds; without it a wrapped
    // value would pass as a real date.
    bool known = static_cast<int64_t>(t) == stamp.seconds && localtime_r(&t, &local) != nullptr;
    int year = known ? local.tm_year + 1900 : (stamp.seconds < 0 ? 1980 : 2108);
    if (year < 1980) {
        *date = {1, 1, 0};
        return;
    }
    // The year field counts from 1980, so 127 is 2107, and 29 two-second steps make the time
    // 23:59:58.
    if (year > 2107) {
        *date = {31, 12, 127};
        *time = {29, 59, 23};
        return;
    }
    date->day = static_cast<USHORT>(local.tm_mday);
    date->month = static_cast<USHORT>(local.tm_mon + 1);
    date->year = static_cast<USHORT>(year - 1980);
    // Odd seconds round down: 37 is stored as 18 and reads back as 36. A second of 60 would give
    // 30, which FromFileStamp refuses.
    time->twosecs = static_cast<USHORT>(local.tm_sec / 2 > 29 ? 29 : local.tm_sec / 2);  // leap second
    time->minutes = static_cast<USHORT>(local.tm_min);
    time->hours = static_cast<USHORT>(local.tm_hour);
}

// The moment of an FDATE and FTIME in local time; false when they name no real date and time.
bool FromFileStamp(FDATE date, FTIME time, timespec* out) {
    // Only the lower end of the day is tested here; a day too high for its month shows in the
    // comparison after mktime.
    if (date.month < 1 || date.month > 12 || date.day < 1 || time.hours > 23 || time.minutes > 59 || time.twosecs > 29)
        return false;
    tm local = {};
    // The record counts years from 1980 and tm from 1900: 2024 is stored as 44 and becomes 124.
    local.tm_year = date.year + 80;
    local.tm_mon = date.month - 1;
    local.tm_mday = date.day;
    local.tm_hour = time.hours;
    local.tm_min = time.minutes;
    local.tm_sec = time.twosecs * 2;
    // Lets mktime decide whether daylight saving time holds on that date; a fixed 0 would shift
    // summer stamps by an hour.
    local.tm_isdst = -1;
    // mktime rewrites its argument in normal form, so the fields asked for must be saved first.
    tm asked = local;
    time_t t = mktime(&local);
    // mktime carries 31 February into March: such a date does not exist.
    if (t == static_cast<time_t>(-1) || local.tm_mday != asked.tm_mday || local.tm_mon != asked.tm_mon) return false;
    *out = {t, 0};
    return true;
}

// Either half is enough: midnight has a zero time but a date. A time with a zero date also counts
// as given, and FromFileStamp then refuses it for its month 0.
bool StampGiven(FDATE date, FTIME time) { return std::bit_cast<USHORT>(date) != 0 || std::bit_cast<USHORT>(time) != 0; }

// Read-only depends on the owner's write bit alone, the same bit ApplyStatus tests, so a file only
// its group may write still counts as read-only. An empty name never gives the hidden bit.
ULONG AttributesOf(const char* name, mode_t mode) {
    ULONG attributes = FILE_NORMAL;
    if (S_ISDIR(mode)) attributes |= FILE_DIRECTORY;
    if (S_ISREG(mode)) attributes |= FILE_ARCHIVED;
    if ((mode & S_IWUSR) == 0) attributes |= FILE_READONLY;
    if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) attributes |= FILE_HIDDEN;
    return attributes;
}

// Saturates instead of wrapping: a size of 5368709120 gives 4294967295, where a plain cast would
// give 1073741824.
ULONG Clamped(uint64_t n) { return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<ULONG>(n); }

// Answers every name of the GEA2LIST with an empty value in the FEA2LIST.
APIRET WriteEmptyAttributes(EAOP2* eaop) {
    const auto* gea = reinterpret_cast<const BYTE*>(eaop->fpGEA2List);
    auto* fea = reinterpret_cast<BYTE*>(eaop->fpFEA2List);
    if (gea == nullptr || fea == nullptr) return ERROR_INVALID_PARAMETER;
    // The lists are reached through the caller's record: each is checked before it is used.
    ULONG geaSize, room;
    // Two rounds are needed: the first four bytes of each list hold its length, and only once they
    // are read is the extent for the second round known.
    if (APIRET rc = CheckArgumentRead(gea, 4)) return rc;
    if (APIRET rc = CheckArgumentWrite(fea, 4)) return rc;
    memcpy(&geaSize, gea, 4);
    memcpy(&room, fea, 4);
    if (APIRET rc = CheckArgumentRead(gea, geaSize)) return rc;
    if (APIRET rc = CheckArgumentWrite(fea, room)) return rc;
    ULONG in = 4, out = 4, lastEntry = 0;
    bool any = false;
    // A whole five-byte entry head must remain. A list of length 4 skips the loop and yields an
    // empty result list of length 4.
    while (geaSize >= in + offsetof(GEA2, szName)) {
        GEA2 entry;
        memcpy(&entry, gea + in, offsetof(GEA2, szName));
        // The added 1 is the name's terminating zero. oError is an offset into the list of names,
        // also when it is the result list that runs out of room.
        if (in + offsetof(GEA2, szName) + entry.cbName + 1 > geaSize) {
            eaop->oError = in;
            return ERROR_INVALID_PARAMETER;
        }
        ULONG size = static_cast<ULONG>(offsetof(FEA2, szName)) + entry.cbName + 1;
        if (out + size > room) {
            eaop->oError = in;
            return ERROR_BUFFER_OVERFLOW;
        }
        // The previous entry is linked only once a further one is certain to be written, so the
        // last entry keeps the 0 that ends the list.
        if (any) {
            ULONG next = out - lastEntry;
            memcpy(fea + lastEntry, &next, 4);
        }
        FEA2 head = {};
        head.cbName = entry.cbName;
        memcpy(fea + out, &head, offsetof(FEA2, szName));
        memcpy(fea + out + offsetof(FEA2, szName), gea + in + offsetof(GEA2, szName), entry.cbName);
        // The zero is written rather than copied, so the name ends properly whatever byte followed
        // it in the request.
        fea[out + offsetof(FEA2, szName) + entry.cbName] = '\0';
        lastEntry = out;
        any = true;
        // Entries start at multiples of four. A five-letter name takes 8 + 5 + 1 = 14 bytes: from
        // offset 4 it ends at 18, the next entry starts at 20, and the link between them is 16.
        out = (out + size + 3) & ~3u;
        if (entry.oNextEntryOffset == 0) break;
        in += entry.oNextEntryOffset;
    }
    // Written last because this word held the room on entry; an error return leaves the caller's
    // value in place.
    memcpy(fea, &out, 4);
    return NO_ERROR;
}

// The names of a path as the records need them: the last component, without a trailing '/'.
const char* LastComponent(const char* path) {
    // The result points into path and lives only as long as it does. The root "/" comes back
    // whole.
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' && p[1] != '\0') name = p + 1;
    return name;
}

// What both set calls do once they know the object: its status, and how to change it.
struct SetTarget {
    int fd;            // the open handle, or -1
    const char* path;  // else the path
};

// The record is checked in full before the first change, so a bad date or attribute leaves the
// object untouched. Keep new checks ahead of the system calls.
APIRET ApplyStatus(const SetTarget& target, ULONG level, PVOID buffer, ULONG bufferSize) {
    if (level == FIL_QUERYEASIZE) {
        // Extended attributes to set: an EAOP2 whose FEA2LIST may be empty.
        if (bufferSize < sizeof(EAOP2)) return ERROR_INSUFFICIENT_BUFFER;
        EAOP2 eaop;
        memcpy(&eaop, buffer, sizeof eaop);
        ULONG listSize = 0;
        const void* list = reinterpret_cast<const void*>(eaop.fpFEA2List);
        if (APIRET rc = CheckArgumentRead(list, 4)) return rc;
        if (list != nullptr) memcpy(&listSize, list, 4);
        // A length of up to 4 covers the length word alone, so there is nothing to store and the
        // call can succeed.
        return listSize <= EmptyEaListSize ? NO_ERROR : ERROR_EAS_NOT_SUPPORTED;
    }
    if (level != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (bufferSize < sizeof(FILESTATUS3)) return ERROR_INSUFFICIENT_BUFFER;
    FILESTATUS3 wanted;
    memcpy(&wanted, buffer, sizeof wanted);
    if ((wanted.attrFile & ~AttributeBits) != 0) return ERROR_INVALID_PARAMETER;
    // Entry 0 is the access time, entry 1 the write time. UTIME_OMIT keeps a stamp as it is;
    // FromFileStamp replaces it with 0 nanoseconds, which is how the test further down knows that
    // a stamp was given.
    timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (StampGiven(wanted.fdateLastAccess, wanted.ftimeLastAccess) &&
        !FromFileStamp(wanted.fdateLastAccess, wanted.ftimeLastAccess, &times[0]))
        return ERROR_INVALID_PARAMETER;
    if (StampGiven(wanted.fdateLastWrite, wanted.ftimeLastWrite) &&
        !FromFileStamp(wanted.fdateLastWrite, wanted.ftimeLastWrite, &times[1]))
        return ERROR_INVALID_PARAMETER;
    // The creation stamp is converted only to refuse an impossible date; the result is dropped.
    timespec ignored;
    if (StampGiven(wanted.fdateCreation, wanted.ftimeCreation) &&
        !FromFileStamp(wanted.fdateCreation, wanted.ftimeCreation, &ignored))
        return ERROR_INVALID_PARAMETER;

    struct stat info;
    int rc = target.fd >= 0 ? fstat(target.fd, &info) : stat(target.path, &info);
    if (rc != 0) return target.fd >= 0 ? ERROR_INVALID_HANDLE : NameErrorCode(errno, target.path);
    if (times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) {
        // The path forms of stat, utimensat and chmod used here all follow symbolic links, so they
        // act on the same object.
        rc = target.fd >= 0 ? futimens(target.fd, times) : utimensat(AT_FDCWD, target.path, times, 0);
        if (rc != 0) return ReturnCodeOfErrno(errno);
    }
    // Drops the file type and keeps the permission, set-id and sticky bits, so that a later chmod
    // does not lose them.
    mode_t mode = info.st_mode & 07777;
    mode_t changed = mode;
    if (wanted.attrFile & FILE_READONLY) {
        changed = mode & ~static_cast<mode_t>(0222);
    } else if ((mode & S_IWUSR) == 0) {
        // umask can be read only by setting it, so the second call puts the old value back.
        mode_t mask = umask(0);
        umask(mask);
        // With mask 022, 0444 becomes 0644; with mask 002 it becomes 0664. A file its owner can
        // already write does not get here and keeps its mode.
        changed = mode | S_IWUSR | (0222 & ~mask);
    }
    // chmod is refused to a caller who does not own the file, so an unchanged mode must not be set
    // again.
    if (changed != mode) {
        rc = target.fd >= 0 ? fchmod(target.fd, changed) : chmod(target.path, changed);
        if (rc != 0) return ReturnCodeOfErrno(errno);
    }
    return NO_ERROR;
}

}  // namespace

bool StatusOf(int dirFd, const char* name, bool followLink, EntryStatus* out) {
    // An empty name means the descriptor itself, which the kernel accepts only with AT_EMPTY_PATH.
    int flags = AT_NO_AUTOMOUNT | (followLink ? 0 : AT_SYMLINK_NOFOLLOW) | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    struct statx x;
    if (statx(dirFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &x) == 0) {
        out->mode = x.stx_mode;
        out->size = x.stx_size;
        // Blocks are counted in units of 512 bytes here, whatever the file system's own block
        // size.
        out->allocated = x.stx_blocks * 512;
        out->access = {true, x.stx_atime.tv_sec};
        out->write = {true, x.stx_mtime.tv_sec};
        // The kernel sets this mask bit only when it supplied a birth time; the field alone does
        // not tell.
        out->creation = {(x.stx_mask & STATX_BTIME) != 0, x.stx_btime.tv_sec};
        return true;
    }
    // Only a missing system call leads to the fallback. Other errors concern the name, and errno
    // must survive for the caller to translate.
    if (errno != ENOSYS) return false;
    struct stat64 s;
    if (fstatat64(dirFd, name, &s, flags) != 0) return false;
    out->mode = s.st_mode;
    out->size = static_cast<uint64_t>(s.st_size);
    out->allocated = static_cast<uint64_t>(s.st_blocks) * 512;
    out->access = {true, s.st_atime};
    out->write = {true, s.st_mtime};
    out->creation = {};
    return true;
}

void FillStatus(const char* name, const EntryStatus& status, FILESTATUS3* out) {
    ToFileStamp(status.creation, &out->fdateCreation, &out->ftimeCreation);
    ToFileStamp(status.access, &out->fdateLastAccess, &out->ftimeLastAccess);
    ToFileStamp(status.write, &out->fdateLastWrite, &out->ftimeLastWrite);
    out->cbFile = Clamped(status.size);
    out->cbFileAlloc = Clamped(status.allocated);
    out->attrFile = AttributesOf(name, status.mode);
}

APIRET WriteStatusRecord(const char* name, const EntryStatus& status, ULONG level, PVOID buffer, ULONG bufferSize) {
    switch (level) {
    case FIL_STANDARD: {
        if (bufferSize < sizeof(FILESTATUS3)) return ERROR_BUFFER_OVERFLOW;
        FILESTATUS3 info;
        FillStatus(name, status, &info);
        // Keeps to the bits ApplyStatus accepts, so the attributes of a queried record pass its
        // check when handed back.
        info.attrFile &= AttributeBits;
        memcpy(buffer, &info, sizeof info);
        return NO_ERROR;
    }
    case FIL_QUERYEASIZE: {
        if (bufferSize < sizeof(FILESTATUS4)) return ERROR_BUFFER_OVERFLOW;
        FILESTATUS4 info;
        FillStatus(name, status, &info.status);
        info.status.attrFile &= AttributeBits;
        info.cbList = EmptyEaListSize;
        memcpy(buffer, &info, sizeof info);
        return NO_ERROR;
    }
    case FIL_QUERYEASFROMLIST: {
        if (bufferSize < sizeof(EAOP2)) return ERROR_BUFFER_OVERFLOW;
        // At this level the buffer is input as well as output: it holds the pointers to both
        // lists, and the status is not used.
        return WriteEmptyAttributes(static_cast<EAOP2*>(buffer));
    }
    default: return ERROR_INVALID_LEVEL;
    }
}

APIRET DosQueryPathInfo(PCSZ pathName, ULONG infoLevel, PVOID buffer, ULONG bufferSize) {
    if (pathName == nullptr || buffer == nullptr) return ERROR_INVALID_PARAMETER;
    if (strlen(pathName) >= PlatformLimits::FindPattern) return ERROR_FILENAME_EXCED_RANGE;
    // This level works on the text alone, so the name need not exist.
    if (infoLevel == FIL_QUERYFULLNAME) {
        char full[PlatformLimits::FindPattern];
        if (!MakeFullPath(pathName, full, sizeof full)) return ERROR_FILENAME_EXCED_RANGE;
        size_t size = strlen(full) + 1;
        if (size > bufferSize) return ERROR_BUFFER_OVERFLOW;
        memcpy(buffer, full, size);
        return NO_ERROR;
    }
    // Checked before the lookup, so a wrong level gives the same error whether or not the name
    // exists.
    if (infoLevel != FIL_STANDARD && infoLevel != FIL_QUERYEASIZE && infoLevel != FIL_QUERYEASFROMLIST)
        return ERROR_INVALID_LEVEL;
    char resolved[PlatformLimits::FindPattern];
    if (!ResolvePathIgnoringCase(pathName, resolved, sizeof resolved)) {
        if (!SlashedName(pathName, resolved)) return ERROR_FILENAME_EXCED_RANGE;
        return MissingNameCode(resolved);
    }
    EntryStatus status;
    if (!StatusOf(AT_FDCWD, resolved, true, &status)) return NameErrorCode(errno, resolved);
    return WriteStatusRecord(LastComponent(resolved), status, infoLevel, buffer, bufferSize);
}

APIRET DosQueryFileInfo(HFILE handle, ULONG level, PVOID buffer, ULONG bufferSize) {
    if (!IsScriptHandle(handle)) return ERROR_INVALID_HANDLE;
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    EntryStatus status;
    if (!StatusOf(static_cast<int>(handle), "", true, &status)) return ERROR_INVALID_HANDLE;
    return WriteStatusRecord("", status, level, buffer, bufferSize);  // an open file has no name to hide
}

APIRET DosSetFileInfo(HFILE handle, ULONG level, PVOID buffer, ULONG bufferSize) {
    ULONG access;
    if (HandleAccess(handle, &access) != NO_ERROR) return ERROR_INVALID_HANDLE;
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    // Refused before the level or the record is looked at.
    if (access == OPEN_ACCESS_READONLY) return ERROR_ACCESS_DENIED;
    return ApplyStatus({static_cast<int>(handle), nullptr}, level, buffer, bufferSize);
}

APIRET DosSetPathInfo(PCSZ path, ULONG level, PVOID buffer, ULONG bufferSize, ULONG options) {
    if (path == nullptr || buffer == nullptr || (options & ~DSPI_WRTTHRU) != 0) return ERROR_INVALID_PARAMETER;
    char resolved[PlatformLimits::PathBuffer];
    if (!LocateName(path, resolved)) return ERROR_FILENAME_EXCED_RANGE;
    struct stat info;
    // Reports a missing name ahead of a wrong level or record; ApplyStatus reads the status again
    // for the mode it changes.
    if (stat(resolved, &info) != 0) return NameErrorCode(errno, resolved);
    return ApplyStatus({-1, resolved}, level, buffer, bufferSize);
}

APIRET DosQueryFSInfo(ULONG drive, ULONG level, PVOID buffer, ULONG bufferSize) {
    if (drive != 0 && drive != 3) return ERROR_INVALID_DRIVE;
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    if (level == FSIL_VOLSER) {
        if (bufferSize < sizeof(FSINFO)) return ERROR_BUFFER_OVERFLOW;
        FSINFO info = {};
        memcpy(buffer, &info, sizeof info);
        return NO_ERROR;
    }
    if (level != FSIL_ALLOC) return ERROR_INVALID_LEVEL;
    if (bufferSize < sizeof(FSALLOCATE)) return ERROR_BUFFER_OVERFLOW;
    struct statvfs64 fs;
    if (statvfs64(".", &fs) != 0) return ReturnCodeOfErrno(errno);
    // f_blocks and f_bavail are counted in f_frsize units; f_bsize stands in when that is 0.
    uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    FSALLOCATE info = {};
    info.idFileSystem = static_cast<ULONG>(fs.f_fsid);
    // A unit below 512 bytes becomes its own sector, which keeps the sector count at 1 or more. A
    // unit of 4096 gives 512 bytes and 8 sectors.
    info.cbSector = static_cast<USHORT>(unit < 512 ? unit : 512);
    info.cSectorUnit = static_cast<ULONG>(unit / info.cbSector);
    info.cUnit = Clamped(fs.f_blocks);
    // f_bavail leaves out the blocks reserved for privileged users, so it is what an ordinary
    // caller can use.
    info.cUnitAvail = Clamped(fs.f_bavail);
    memcpy(buffer, &info, sizeof info);
    return NO_ERROR;
}
