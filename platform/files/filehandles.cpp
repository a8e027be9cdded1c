// platform/files/filehandles.cpp — DosOpen and the handle calls over open(2), read(2), write(2) and
// their kin; sharing modes over open-file-description locks. Relies on files.h for names.
#include "platform/files/filehandles.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "platform/files/filecalls.h"
#include "platform/files/files.h"
#include "platform/files/find.h"
#include "platform/limits.h"
#include "platform/oserror.h"

namespace {

// ---- The handle table ----------------------------------------------------------------------------
// Indexed by descriptor. 0-2 are the script's from the start; a standard handle the script
// closes stays out of its reach until DosOpen or DosDupHandle hands the number out again.
struct HandleRecord {
    bool held = false;  // the script holds this descriptor
    ULONG mode = 0;     // DosOpen's fsOpenMode (the NOINHERIT bit is read from the descriptor)
};
std::vector<HandleRecord> Handles;
bool StandardGivenUp[3] = {};  // the script closed 0, 1 or 2 itself
ULONG MaxHandles = PlatformLimits::DefaultFileHandles;
bool VerifyWrites = false;  // DosSetVerify

constexpr ULONG AccessMask = 0x0007;
constexpr ULONG ShareMask = 0x0070;
constexpr ULONG LocalityMask = 0x0300;
constexpr ULONG KnownModeBits = AccessMask | ShareMask | OPEN_FLAGS_NOINHERIT | LocalityMask | OPEN_FLAGS_NO_CACHE |
                                OPEN_FLAGS_FAIL_ON_ERROR | OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_DASD |
                                OPEN_FLAGS_NONSPOOLED | OPEN_SHARE_DENYLEGACY | OPEN_FLAGS_PROTECTED_HANDLE;
constexpr ULONG ChangeableStateBits = OPEN_FLAGS_NOINHERIT | OPEN_FLAGS_WRITE_THROUGH | OPEN_FLAGS_FAIL_ON_ERROR |
                                      OPEN_FLAGS_NO_CACHE;

bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A standard handle is the script's while it is open and not a descriptor of the layer's own
// that took the number after the script's stream was closed (those are close-on-exec).
bool StandardHeld(int fd) {
    if (StandardGivenUp[fd]) return fd < static_cast<int>(Handles.size()) && Handles[fd].held;
    int flags = fcntl(fd, F_GETFD);
    return flags != -1 && (flags & FD_CLOEXEC) == 0;
}

bool Held(HFILE handle) {
    if (handle > 0x7FFFFFFF) return false;
    int fd = static_cast<int>(handle);
    if (fd <= 2) return StandardHeld(fd);
    return fd < static_cast<int>(Handles.size()) && Handles[fd].held;
}

ULONG HeldCount() {
    ULONG n = 0;
    for (int fd = 0; fd <= 2; ++fd)
        if (StandardHeld(fd)) ++n;
    for (size_t fd = 3; fd < Handles.size(); ++fd)
        if (Handles[fd].held) ++n;
    return n;
}

void Take(int fd, ULONG mode) {
    if (static_cast<size_t>(fd) >= Handles.size()) Handles.resize(static_cast<size_t>(fd) + 16);
    Handles[fd] = {true, mode};
    if (fd <= 2) StandardGivenUp[fd] = true;  // from now on the table decides
}

void Release(int fd) {
    if (static_cast<size_t>(fd) < Handles.size()) Handles[fd] = {};
    if (fd <= 2) StandardGivenUp[fd] = true;
}

// The mode of a handle: as given for the handed-out ones; for a standard handle its access,
// and no sharing restriction.
ULONG ModeOf(int fd) {
    if (fd <= 2 && !StandardGivenUp[fd]) {
        int flags = fcntl(fd, F_GETFL);
        ULONG access = (flags & O_ACCMODE) == O_WRONLY ? OPEN_ACCESS_WRITEONLY
                       : (flags & O_ACCMODE) == O_RDWR ? OPEN_ACCESS_READWRITE
                                                       : OPEN_ACCESS_READONLY;
        return access | OPEN_SHARE_DENYNONE;
    }
    return Handles[fd].mode;
}

bool MayRead(ULONG mode) { return (mode & AccessMask) != OPEN_ACCESS_WRITEONLY; }
bool MayWrite(ULONG mode) { return (mode & AccessMask) != OPEN_ACCESS_READONLY; }

// ---- Sharing -------------------------------------------------------------------------------------
// Each open of a regular file marks what it does and what it denies by holding a read lock on
// one of four bytes far beyond any data (open-file-description locks: every open is its own
// owner, in this process as in others, and duplicates and inherited copies share it). An open
// is refused when another holds a mark that conflicts with its own. The marks are taken
// before the others are looked at, so two opens racing each other see each other.
constexpr int64_t MarkBase = 0x7FFFFF00;
enum Mark : int { Reads = 0, Writes = 1, DeniesRead = 2, DeniesWrite = 3 };

bool LockMark(int fd, int mark, short type, bool test, short* found) {
    struct flock64 lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = MarkBase + mark;
    lock.l_len = 1;
    // The system call itself: the C library's 32-bit fcntl passes these commands a shorter record.
    long rc = syscall(SYS_fcntl64, fd, test ? F_OFD_GETLK : F_OFD_SETLK, &lock);
    if (found != nullptr) *found = lock.l_type;
    return rc == 0;
}

// True when another open holds `mark`.
bool OthersHold(int fd, int mark) {
    short found = F_UNLCK;
    return LockMark(fd, mark, F_WRLCK, true, &found) && found != F_UNLCK;
}

// Takes the marks of an open with `mode` on fd (read access: fd is readable) and checks them
// against the other opens. False on a conflict (the marks then go with the descriptor).
bool ShareAllows(int fd, ULONG mode) {
    ULONG share = mode & ShareMask;
    bool reads = MayRead(mode), writes = MayWrite(mode);
    bool deniesRead = share == OPEN_SHARE_DENYREADWRITE || share == OPEN_SHARE_DENYREAD;
    bool deniesWrite = share == OPEN_SHARE_DENYREADWRITE || share == OPEN_SHARE_DENYWRITE;
    const bool marks[4] = {reads, writes, deniesRead, deniesWrite};
    for (int m = 0; m < 4; ++m)
        if (marks[m] && !LockMark(fd, m, F_RDLCK, false, nullptr)) return true;  // no locks here: no sharing rules
    return !((reads && OthersHold(fd, DeniesRead)) || (writes && OthersHold(fd, DeniesWrite)) ||
             (deniesRead && OthersHold(fd, Reads)) || (deniesWrite && OthersHold(fd, Writes)));
}

// ---- Names ---------------------------------------------------------------------------------------
bool SameNameIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The devices OS/2 names without a path.
const char* DeviceOf(const char* name) {
    if (SameNameIgnoringCase(name, "NUL") || SameNameIgnoringCase(name, "\\DEV\\NUL") ||
        SameNameIgnoringCase(name, "/dev/nul"))
        return "/dev/null";
    if (SameNameIgnoringCase(name, "CON") || SameNameIgnoringCase(name, "\\DEV\\CON")) return "/dev/tty";
    return nullptr;
}

// The OS/2 code of a failed open(2).
APIRET OpenErrorCode(int error, const char* path) {
    return error == EISDIR ? ERROR_ACCESS_DENIED : NameErrorCode(error, path);
}

// ---- Reading and writing -------------------------------------------------------------------------
// A write to a pipe without a reader would end the process by SIGPIPE; it is held back for the
// write and taken if it came, so the write fails with EPIPE instead.
ssize_t WriteWithoutSigpipe(int fd, const void* data, size_t n) {
    sigset_t pipeOnly, before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    ssize_t written;
    do {
        written = write(fd, data, n);
    } while (written < 0 && errno == EINTR);
    int error = errno;
    if (written < 0 && error == EPIPE) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&before, SIGPIPE)) {
            timespec none = {0, 0};
            sigtimedwait(&pipeOnly, nullptr, &none);
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}

APIRET WriteErrorCode(int error) {
    if (error == EPIPE) return ERROR_BROKEN_PIPE;
    if (error == EBADF) return ERROR_ACCESS_DENIED;  // open only for reading
    return ReturnCodeOfErrno(error);
}

}  // namespace

bool IsScriptHandle(HFILE handle) { return Held(handle); }

APIRET HandleAccess(HFILE handle, ULONG* access) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    *access = ModeOf(static_cast<int>(handle)) & AccessMask;
    return NO_ERROR;
}

APIRET DosOpen(PCSZ name, HFILE* handle, PULONG action, ULONG initialSize, ULONG attribute, ULONG openFlags,
               ULONG openMode, PVOID eaop2) {
    if (name == nullptr || handle == nullptr || action == nullptr) return ERROR_INVALID_PARAMETER;
    ULONG ifExists = openFlags & 0x0F, ifNew = openFlags & 0xF0;
    ULONG access = openMode & AccessMask, share = openMode & ShareMask;
    if ((openFlags & ~0xFFu) != 0 || ifExists > OPEN_ACTION_REPLACE_IF_EXISTS || ifNew > OPEN_ACTION_CREATE_IF_NEW ||
        (openMode & ~KnownModeBits) != 0 || access > OPEN_ACCESS_READWRITE || share < OPEN_SHARE_DENYREADWRITE ||
        share > OPEN_SHARE_DENYNONE || (attribute & FILE_DIRECTORY) != 0 ||
        (attribute & ~(FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED)) != 0)
        return ERROR_INVALID_PARAMETER;
    // A file that is emptied or given a size is written to: read-only access cannot do it.
    if (access == OPEN_ACCESS_READONLY && (ifExists == OPEN_ACTION_REPLACE_IF_EXISTS || initialSize != 0))
        return ERROR_INVALID_PARAMETER;
    if ((openMode & OPEN_FLAGS_DASD) != 0) return ERROR_ACCESS_DENIED;  // no drives to open whole
    if (eaop2 != nullptr) return ERROR_EAS_NOT_SUPPORTED;
    if (HeldCount() >= MaxHandles) return ERROR_TOO_MANY_OPEN_FILES;

    char path[PlatformLimits::PathBuffer];
    bool exists;
    if (const char* device = DeviceOf(name)) {
        strcpy(path, device);
        exists = true;
    } else {
        if (!LocateName(name, path)) return ERROR_FILENAME_EXCED_RANGE;
        struct stat found;
        exists = stat(path, &found) == 0;
    }
    bool writes = access != OPEN_ACCESS_READONLY;
    if (!OpenAllowed(path, writes ? "r+" : "r")) return ERROR_ACCESS_DENIED;

    int flags = O_NOCTTY | O_LARGEFILE | ((openMode & OPEN_FLAGS_NOINHERIT) ? O_CLOEXEC : 0);
    int accessFlags = access == OPEN_ACCESS_READONLY ? O_RDONLY : access == OPEN_ACCESS_WRITEONLY ? O_WRONLY : O_RDWR;
    mode_t permissions = (attribute & FILE_READONLY) ? 0444 : 0666;

    int fd = -1;
    ULONG done = FILE_EXISTED;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        if (exists) {
            struct stat info;
            if (stat(path, &info) != 0) {  // gone since it was found: as if it never was
                exists = false;
                continue;
            }
            if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
            if (ifExists == OPEN_ACTION_FAIL_IF_EXISTS) return ERROR_OPEN_FAILED;
            // A regular file opened only to write is opened to read too where it may be, so
            // that its sharing marks can be taken; the handle still refuses to read.
            int open2 = accessFlags;
            if (accessFlags == O_WRONLY && S_ISREG(info.st_mode)) open2 = O_RDWR;
            fd = open(path, flags | open2);
            if (fd < 0 && open2 != accessFlags && (errno == EACCES || errno == EPERM)) fd = open(path, flags | accessFlags);
            if (fd < 0) {
                if (errno == ENOENT) {
                    exists = false;
                    continue;
                }
                return OpenErrorCode(errno, path);
            }
            done = ifExists == OPEN_ACTION_REPLACE_IF_EXISTS ? FILE_TRUNCATED : FILE_EXISTED;
        } else {
            if (ifNew != OPEN_ACTION_CREATE_IF_NEW) {
                APIRET missing = MissingNameCode(path);
                return missing == ERROR_PATH_NOT_FOUND ? missing : ERROR_OPEN_FAILED;
            }
            int open2 = accessFlags == O_WRONLY ? O_RDWR : accessFlags;
            fd = open(path, flags | open2 | O_CREAT | O_EXCL, permissions);
            if (fd < 0) {
                if (errno == EEXIST) {  // made by someone else meanwhile
                    exists = true;
                    continue;
                }
                return OpenErrorCode(errno, path);
            }
            done = FILE_CREATED;
        }
    }
    if (fd < 0) return ERROR_OPEN_FAILED;

    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Before anything is emptied: a refused open leaves the file as it was.
        if (!ShareAllows(fd, openMode) && done != FILE_CREATED) {
            close(fd);
            return ERROR_SHARING_VIOLATION;
        }
        if (done != FILE_EXISTED) {
            if ((done == FILE_TRUNCATED && ftruncate64(fd, 0) != 0) ||
                (initialSize != 0 && ftruncate64(fd, initialSize) != 0)) {
                APIRET rc = WriteErrorCode(errno);
                close(fd);
                if (done == FILE_CREATED) unlink(path);
                return rc;
            }
        }
        int advice = (openMode & LocalityMask) == OPEN_FLAGS_SEQUENTIAL ? POSIX_FADV_SEQUENTIAL
                     : (openMode & LocalityMask) == OPEN_FLAGS_RANDOM   ? POSIX_FADV_RANDOM
                                                                        : POSIX_FADV_NORMAL;
        if (advice != POSIX_FADV_NORMAL) posix_fadvise64(fd, 0, 0, advice);
    } else if (done == FILE_TRUNCATED) {
        done = FILE_EXISTED;  // a device or a pipe has nothing to empty
    }
    Take(fd, openMode);
    *handle = static_cast<HFILE>(fd);
    *action = done;
    return NO_ERROR;
}

APIRET DosClose(HFILE handle) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    int fd = static_cast<int>(handle);
    if (fd <= 2) fflush(nullptr);  // what the streams hold for it goes out first
    Release(fd);
    close(fd);
    return NO_ERROR;
}

APIRET DosRead(HFILE handle, PVOID buffer, ULONG length, PULONG actual) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    if (actual == nullptr || (buffer == nullptr && length != 0)) return ERROR_INVALID_PARAMETER;
    int fd = static_cast<int>(handle);
    if (!MayRead(ModeOf(fd))) return ERROR_ACCESS_DENIED;
    ssize_t got;
    do {
        got = read(fd, buffer, length > 0x7FFFFFFF ? 0x7FFFFFFF : length);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        *actual = 0;
        return errno == EBADF ? ERROR_ACCESS_DENIED : ReturnCodeOfErrno(errno);
    }
    *actual = static_cast<ULONG>(got);
    return NO_ERROR;
}

APIRET DosWrite(HFILE handle, const void* buffer, ULONG length, PULONG actual) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    if (actual == nullptr || (buffer == nullptr && length != 0)) return ERROR_INVALID_PARAMETER;
    int fd = static_cast<int>(handle);
    ULONG mode = ModeOf(fd);
    if (!MayWrite(mode)) return ERROR_ACCESS_DENIED;
    fflush(nullptr);  // the interpreter's streams may be writing to the same file
    const auto* data = static_cast<const char*>(buffer);
    ULONG total = 0;
    APIRET rc = NO_ERROR;
    while (total < length) {
        ssize_t n = WriteWithoutSigpipe(fd, data + total, length - total > 0x7FFFFFFF ? 0x7FFFFFFF : length - total);
        if (n < 0) {
            rc = WriteErrorCode(errno);
            break;
        }
        if (n == 0) break;
        total += static_cast<ULONG>(n);
    }
    // Part written is a success with the count: OS/2 tells a full disk by the count alone.
    if (rc == ERROR_DISK_FULL && total > 0) rc = NO_ERROR;
    if (rc == NO_ERROR && ((mode & OPEN_FLAGS_WRITE_THROUGH) != 0 || VerifyWrites)) fdatasync(fd);
    *actual = total;
    return rc;
}

APIRET DosSetFilePtr(HFILE handle, LONG offset, ULONG method, PULONG position) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    if (position == nullptr) return ERROR_INVALID_PARAMETER;
    if (method > FILE_END) return ERROR_INVALID_FUNCTION;
    int fd = static_cast<int>(handle);
    struct stat info;
    if (fstat(fd, &info) != 0) return ERROR_INVALID_HANDLE;
    if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode)) return ERROR_SEEK_ON_DEVICE;
    int64_t base = 0;
    if (method == FILE_CURRENT) {
        base = lseek64(fd, 0, SEEK_CUR);
        if (base < 0) return ReturnCodeOfErrno(errno);
    } else if (method == FILE_END) {
        struct stat64 now;
        if (fstat64(fd, &now) != 0) return ERROR_INVALID_HANDLE;
        base = now.st_size;
    }
    int64_t target = base + offset;
    if (target < 0) return ERROR_NEGATIVE_SEEK;
    if (target > 0xFFFFFFFFLL) return ERROR_INVALID_PARAMETER;
    if (lseek64(fd, target, SEEK_SET) < 0) return ReturnCodeOfErrno(errno);
    *position = static_cast<ULONG>(target);
    return NO_ERROR;
}

APIRET DosSetFileSize(HFILE handle, ULONG size) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    int fd = static_cast<int>(handle);
    if (!MayWrite(ModeOf(fd))) return ERROR_ACCESS_DENIED;
    if (ftruncate64(fd, size) != 0) return errno == EINVAL || errno == EBADF ? ERROR_ACCESS_DENIED : WriteErrorCode(errno);
    return NO_ERROR;
}

namespace {

APIRET Flush(int fd) {
    if (fd <= 2) fflush(nullptr);
    if (fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return NO_ERROR;  // a device or a pipe: nothing held
    return ERROR_ACCESS_DENIED;
}

}  // namespace

APIRET DosResetBuffer(HFILE handle) {
    if (handle == HANDLE_ALL) {
        APIRET rc = NO_ERROR;
        for (int fd = 0; fd < static_cast<int>(Handles.size()) || fd <= 2; ++fd)
            if (Held(static_cast<HFILE>(fd)) && Flush(fd) != NO_ERROR) rc = ERROR_ACCESS_DENIED;
        return rc;
    }
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    return Flush(static_cast<int>(handle));
}

APIRET DosDupHandle(HFILE handle, HFILE* target) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    if (target == nullptr) return ERROR_INVALID_PARAMETER;
    int fd = static_cast<int>(handle);
    ULONG mode = ModeOf(fd) & ~OPEN_FLAGS_NOINHERIT;  // a duplicate is inherited
    if (*target == HANDLE_ALL) {
        if (HeldCount() >= MaxHandles) return ERROR_TOO_MANY_OPEN_FILES;
        int copy = fcntl(fd, F_DUPFD, 3);
        if (copy < 0) return ERROR_TOO_MANY_OPEN_FILES;
        Take(copy, mode);
        *target = static_cast<HFILE>(copy);
        return NO_ERROR;
    }
    if (*target > 0x7FFFFFFF) return ERROR_INVALID_TARGET_HANDLE;
    int to = static_cast<int>(*target);
    if (to == fd) return NO_ERROR;
    bool heldBefore = Held(*target);
    if (!heldBefore) {
        // A number the interpreter uses, or beyond what the script may hold, is not the script's.
        if (DescriptorOpen(to) || *target >= MaxHandles) return ERROR_INVALID_TARGET_HANDLE;
        if (HeldCount() >= MaxHandles) return ERROR_TOO_MANY_OPEN_FILES;
    }
    if (to <= 2) fflush(nullptr);  // what the standard stream holds goes where it was meant to
    if (dup2(fd, to) < 0) return ERROR_INVALID_TARGET_HANDLE;
    Take(to, mode);
    return NO_ERROR;
}

APIRET DosSetMaxFH(ULONG count) {
    if (count < MaxHandles || count > PlatformLimits::MaxFileHandles) return ERROR_INVALID_PARAMETER;
    // Room for the script's handles beside the interpreter's own descriptors.
    rlimit limit;
    rlim_t wanted = static_cast<rlim_t>(count) + PlatformLimits::OwnDescriptors;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return ERROR_NOT_ENOUGH_MEMORY;
    if (limit.rlim_cur < wanted) {
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) return ERROR_NOT_ENOUGH_MEMORY;
        limit.rlim_cur = wanted;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return ERROR_NOT_ENOUGH_MEMORY;
    }
    MaxHandles = count;
    return NO_ERROR;
}

APIRET DosSetRelMaxFH(LONG* change, PULONG limit) {
    if (change == nullptr || limit == nullptr) return ERROR_INVALID_PARAMETER;
    int64_t wanted = static_cast<int64_t>(MaxHandles) + *change;
    int64_t floor = HeldCount();
    if (wanted < floor) wanted = floor;
    if (wanted > static_cast<int64_t>(PlatformLimits::MaxFileHandles)) wanted = PlatformLimits::MaxFileHandles;
    APIRET rc = NO_ERROR;
    if (wanted > static_cast<int64_t>(MaxHandles)) rc = DosSetMaxFH(static_cast<ULONG>(wanted));
    else MaxHandles = static_cast<ULONG>(wanted);  // shrinking keeps every handle held
    *limit = MaxHandles;
    return rc;
}

APIRET DosQueryFHState(HFILE handle, PULONG mode) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    if (mode == nullptr) return ERROR_INVALID_PARAMETER;
    int fd = static_cast<int>(handle);
    int flags = fcntl(fd, F_GETFD);
    ULONG state = ModeOf(fd) & ~OPEN_FLAGS_NOINHERIT;
    if (flags != -1 && (flags & FD_CLOEXEC) != 0) state |= OPEN_FLAGS_NOINHERIT;
    *mode = state;
    return NO_ERROR;
}

APIRET DosSetFHState(HFILE handle, ULONG mode) {
    if (!Held(handle)) return ERROR_INVALID_HANDLE;
    if ((mode & ~ChangeableStateBits) != 0) return ERROR_INVALID_PARAMETER;
    int fd = static_cast<int>(handle);
    int flags = fcntl(fd, F_GETFD);
    if (flags == -1) return ERROR_INVALID_HANDLE;
    flags = (mode & OPEN_FLAGS_NOINHERIT) ? flags | FD_CLOEXEC : flags & ~FD_CLOEXEC;
    fcntl(fd, F_SETFD, flags);
    ULONG kept = ModeOf(fd) & ~ChangeableStateBits;
    Take(fd, kept | (mode & ChangeableStateBits));
    return NO_ERROR;
}

APIRET DosCreatePipe(HFILE* readHandle, HFILE* writeHandle, ULONG size) {
    if (readHandle == nullptr || writeHandle == nullptr) return ERROR_INVALID_PARAMETER;
    if (HeldCount() + 2 > MaxHandles) return ERROR_TOO_MANY_OPEN_FILES;
    int ends[2];
    if (pipe(ends) != 0) return ReturnCodeOfErrno(errno);
    if (size != 0 && size <= 0x7FFFFFFF) fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(size));  // a wish
    Take(ends[0], OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE);
    Take(ends[1], OPEN_ACCESS_WRITEONLY | OPEN_SHARE_DENYNONE);
    *readHandle = static_cast<HFILE>(ends[0]);
    *writeHandle = static_cast<HFILE>(ends[1]);
    return NO_ERROR;
}

APIRET DosSetVerify(ULONG verify) {
    if (verify > 1) return ERROR_INVALID_VERIFY_SWITCH;
    VerifyWrites = verify == 1;
    return NO_ERROR;
}

APIRET DosQueryVerify(PULONG verify) {
    if (verify == nullptr) return ERROR_INVALID_PARAMETER;
    *verify = VerifyWrites ? 1 : 0;
    return NO_ERROR;
}
