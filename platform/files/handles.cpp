// platform/files/handles.cpp — DosQueryHType over fstat and isatty.
// Relies on POSIX file status; the null device is recognised by its device number.
#include "platform/files/handles.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

APIRET DosQueryHType(HFILE handle, PULONG type, PULONG attribute) {
    if (type == nullptr || attribute == nullptr) return ERROR_INVALID_PARAMETER;
    struct stat info;
    if (handle > 0x7FFFFFFF || fstat(static_cast<int>(handle), &info) != 0) return ERROR_INVALID_HANDLE;
    *attribute = 0;
    if (S_ISCHR(info.st_mode)) {
        *type = HANDTYPE_DEVICE;
        if (isatty(static_cast<int>(handle)) == 1) *attribute = DEVATTR_STDIN | DEVATTR_STDOUT;
        else if (major(info.st_rdev) == 1 && minor(info.st_rdev) == 3) *attribute = DEVATTR_NUL;
    } else if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
        *type = HANDTYPE_PIPE;
    } else {
        *type = HANDTYPE_FILE;
    }
    return NO_ERROR;
}
