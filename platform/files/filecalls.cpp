// platform/files/filecalls.cpp — DosCopy, DosDelete and the directory calls over
// POSIX file calls. Relies on platform/files for names that ignore case and for full paths.
#include "platform/files/filecalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/files.h"
#include "platform/limits.h"
#include "platform/oserror.h"

namespace {

using PathText = char[PlatformLimits::PathBuffer];

// Closes its descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    // Closes now and tells whether the data reached the file (a full disk may show only here).
    bool Close() {
        // The member is cleared before close runs, so the destructor finds -1 and does not close
        // the same number a second time, when it might already belong to another open file.
        int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// For the directory calls a missing last part and a missing parent give the same code, path not
// found, unlike NameErrorCode, which tells the two apart.
APIRET DirectoryCode(int error) {
    return error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND : ReturnCodeOfErrno(error);
}

// Copies everything readable from `in` to `out`; 0 or the errno of the failure.
int CopyData(int in, int out) {
    char buffer[64 * 1024];
    for (;;) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may take less than it was given, so the rest is offered again: of 65536 bytes
        // read, if 40000 are taken, the next write starts at offset 40000 with 25536 left.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += w;
        }
    }
}

}  // namespace

// A name as long as the buffer is refused because the terminator needs a byte too; the loop runs
// to i == n to copy that terminator.
bool SlashedName(const char* name, char* out) {
    size_t n = strlen(name);
    if (n >= PlatformLimits::PathBuffer) return false;
    for (size_t i = 0; i <= n; ++i) out[i] = name[i] == '\\' ? '/' : name[i];
    return true;
}

// When no existing entry matches, the name goes through as given with its slashes turned, so the
// caller's own system call creates it or reports it missing. False therefore means only that the
// name is too long.
bool LocateName(const char* name, char* out) {
    return ResolvePathIgnoringCase(name, out, PlatformLimits::PathBuffer) || SlashedName(name, out);
}

// Expects forward slashes, since it cuts the path at the last one and checks whether the part
// before it is a directory.
APIRET MissingNameCode(const char* path) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) return ERROR_FILE_NOT_FOUND;
    char directory[PlatformLimits::PathBuffer];
    // For "/a/b.txt" the length is 2, giving "/a"; for "/b.txt" the slash itself is kept, as the
    // parent would otherwise be an empty name.
    size_t n = slash == path ? 1 : static_cast<size_t>(slash - path);
    memcpy(directory, path, n);
    directory[n] = '\0';
    char found[PlatformLimits::PathBuffer];
    struct stat info;
    bool isDirectory = ResolvePathIgnoringCase(directory, found, sizeof found) && stat(found, &info) == 0 &&
                       S_ISDIR(info.st_mode);
    return isDirectory ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

APIRET NameErrorCode(int error, const char* path) {
    return error == ENOENT ? MissingNameCode(path) : ReturnCodeOfErrno(error);
}

APIRET DosCopy(PCSZ source, PCSZ target, ULONG options) {
    if (source == nullptr || target == nullptr || (options & ~(DCPY_EXISTING | DCPY_APPEND | DCPY_FAILEAS)) != 0)
        return ERROR_INVALID_PARAMETER;
    PathText from, to;
    if (!LocateName(source, from) || !LocateName(target, to)) return ERROR_FILENAME_EXCED_RANGE;
    struct stat sourceInfo, targetInfo;
    if (stat(from, &sourceInfo) != 0) return NameErrorCode(errno, from);
    if (S_ISDIR(sourceInfo.st_mode)) return ERROR_ACCESS_DENIED;
    bool targetExists = stat(to, &targetInfo) == 0;
    bool append = (options & DCPY_APPEND) != 0;
    if (targetExists) {
        if (S_ISDIR(targetInfo.st_mode)) return ERROR_ACCESS_DENIED;
        // Replacing a file by itself would empty it before it is read.
        if (targetInfo.st_dev == sourceInfo.st_dev && targetInfo.st_ino == sourceInfo.st_ino) return ERROR_SHARING_VIOLATION;
        // Either option is enough to accept an existing target; append alone does not need
        // DCPY_EXISTING.
        if (!(options & (DCPY_EXISTING | DCPY_APPEND))) return ERROR_ACCESS_DENIED;
    }
    FileDescriptor in(open(from, O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return NameErrorCode(errno, from);
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    FileDescriptor out(open(to, flags, sourceInfo.st_mode & 07777));
    if (out.Get() < 0) return NameErrorCode(errno, to);
    if (int error = CopyData(in.Get(), out.Get()); error != 0) return ReturnCodeOfErrno(error);
    // A file that was appended to keeps its own mode and times. Otherwise the mode is set again
    // because open applies the umask and ignores the mode for an existing file; the times come
    // after the last write, which would change them.
    if (!(append && targetExists)) {
        // A copy, not a new file: the source's permissions and time of last change.
        fchmod(out.Get(), sourceInfo.st_mode & 07777);
        timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
        futimens(out.Get(), times);
    }
    if (!out.Close()) return ReturnCodeOfErrno(errno);
    return NO_ERROR;
}

APIRET DosDelete(PCSZ name) {
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    PathText path;
    if (!LocateName(name, path)) return ERROR_FILENAME_EXCED_RANGE;
    struct stat info;
    // lstat looks at a symbolic link itself, so a link to a directory is not refused here and
    // unlink removes the link, not what it points to.
    if (lstat(path, &info) != 0) return NameErrorCode(errno, path);
    if (S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    if (unlink(path) != 0) return NameErrorCode(errno, path);
    return NO_ERROR;
}

APIRET DosCreateDir(PCSZ name, PVOID eaBuffer) {
    (void)eaBuffer;  // Linux keeps no OS/2 extended attributes
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    PathText path;
    // LocateName is not used here: the new directory gets its letters in the case the caller gave.
    if (!SlashedName(name, path)) return ERROR_FILENAME_EXCED_RANGE;
    if (mkdir(path, 0777) != 0) return DirectoryCode(errno);
    return NO_ERROR;
}

APIRET DosDeleteDir(PCSZ name) {
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    PathText path;
    if (!LocateName(name, path)) return ERROR_FILENAME_EXCED_RANGE;
    struct stat info, current;
    // With lstat a symbolic link to a directory does not count as a directory and is refused
    // below.
    if (lstat(path, &info) != 0) return DirectoryCode(errno);
    if (!S_ISDIR(info.st_mode)) return ERROR_ACCESS_DENIED;
    // Linux would remove the directory the process stands in; OS/2 refuses.
    if (stat(".", &current) == 0 && current.st_dev == info.st_dev && current.st_ino == info.st_ino)
        return ERROR_CURRENT_DIRECTORY;
    if (rmdir(path) != 0) return DirectoryCode(errno);
    return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG disk, PBYTE buffer, PULONG length) {
    // A null buffer is accepted with length 0, which lets a caller ask for the size: the call then
    // fails with ERROR_BUFFER_OVERFLOW and the needed length is stored.
    if (length == nullptr || (buffer == nullptr && *length != 0)) return ERROR_INVALID_PARAMETER;
    if (disk != 0 && disk != 3) return ERROR_INVALID_DRIVE;
    PathText current;
    if (getcwd(current, sizeof current) == nullptr) return ERROR_PATH_NOT_FOUND;
    // The result carries no leading slash: "/home/u" becomes "home/u" and needs 7 bytes with its
    // terminator, while the root becomes an empty string and needs 1.
    const char* text = current[0] == '/' ? current + 1 : current;
    ULONG needed = static_cast<ULONG>(strlen(text) + 1);
    if (*length < needed) {
        *length = needed;
        return ERROR_BUFFER_OVERFLOW;
    }
    memcpy(buffer, text, needed);
    return NO_ERROR;
}

APIRET DosSetCurrentDir(PCSZ name) {
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    PathText path;
    if (!LocateName(name, path)) return ERROR_FILENAME_EXCED_RANGE;
    if (chdir(path) != 0) return DirectoryCode(errno);
    return NO_ERROR;
}

// Reports a single drive, number 3 (C:), whose map 1 << 2 is 4; DosQueryCurrentDir accepts the
// same number, or 0.
APIRET DosQueryCurrentDisk(PULONG disk, PULONG logicalDisks) {
    if (disk == nullptr || logicalDisks == nullptr) return ERROR_INVALID_PARAMETER;
    *disk = 3;
    *logicalDisks = 1u << 2;  // bit 0 is A:
    return NO_ERROR;
}

