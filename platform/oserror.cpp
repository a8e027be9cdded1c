// platform/oserror.cpp — errno values mapped to OS/2 return codes.
// The codes are those that OS/2's file and process calls give for the same situation.
#include "platform/oserror.h"

#include <cerrno>

namespace {

struct ErrnoRow {
    int error;
    APIRET code;
};

constexpr ErrnoRow ErrnoRows[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},          // a missing directory on the way is caught by the caller
    {ENOTDIR, ERROR_PATH_NOT_FOUND},         // a component of the path is a file
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EEXIST, ERROR_ACCESS_DENIED},           // OS/2 refuses to create over an existing name so
    {ENOTEMPTY, ERROR_ACCESS_DENIED},        // and to remove a directory that has entries
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EROFS, ERROR_WRITE_PROTECT},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_INVALID_ADDRESS},
    {ESRCH, ERROR_INVALID_PROCID},
};

}  // namespace

APIRET ReturnCodeOfErrno(int error) {
    for (const ErrnoRow& row : ErrnoRows)
        if (row.error == error) return row.code;
    return ERROR_ACCESS_DENIED;
}
