// platform/files/namecalls.cpp — DosMove, DosForceDelete, DosSearchPath and DosSetDefaultDisk.
// Relies on renameat2, opendir and the case-insensitive names of files.h and filecalls.h.
#include "platform/files/namecalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/filecalls.h"
#include "platform/files/files.h"
#include "platform/files/find.h"
#include "platform/limits.h"
#include "platform/oserror.h"
#include "platform/process/environ.h"

namespace {

using PathText = char[PlatformLimits::PathBuffer];

// `to` as it is to be made: its directory part found ignoring case, its last name as given.
bool TargetName(const char* to, char* out) {
    PathText slashed;
    if (!SlashedName(to, slashed)) return false;
    char* slash = strrchr(slashed, '/');
    if (slash == nullptr || slash == slashed) {
        strcpy(out, slashed);
        return true;
    }
    *slash = '\0';
    PathText directory;
    if (!ResolvePathIgnoringCase(slashed, directory, sizeof directory)) strcpy(directory, slashed);
    return snprintf(out, PlatformLimits::PathBuffer, "%s/%s", directory, slash + 1) < static_cast<int>(PlatformLimits::PathBuffer);
}

bool SameObject(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool HasWildcards(const char* name) { return strpbrk(name, "*?") != nullptr; }

// The entry of `directory` that `pattern` matches, first in the directory's order.
bool FindMatch(const std::string& directory, const char* pattern, std::string* found) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (MatchesPattern(pattern, entry->d_name)) {
            *found = directory + "/" + entry->d_name;
            any = true;
            break;
        }
    }
    closedir(dir);
    return any;
}

// The object `name` names in `directory` ("" for the current one), found ignoring case.
bool FindIn(const std::string& directory, const char* name, std::string* found) {
    std::string base = directory.empty() ? "." : directory;
    const char* slash = strrchr(name, '/');
    if (HasWildcards(slash != nullptr ? slash + 1 : name)) {
        std::string sub = slash != nullptr ? base + "/" + std::string(name, static_cast<size_t>(slash - name)) : base;
        PathText resolvedSub;
        if (!ResolvePathIgnoringCase(sub.c_str(), resolvedSub, sizeof resolvedSub)) return false;
        return FindMatch(resolvedSub, slash != nullptr ? slash + 1 : name, found);
    }
    std::string candidate = name[0] == '/' ? std::string(name) : base + "/" + name;
    PathText resolved;
    if (!ResolvePathIgnoringCase(candidate.c_str(), resolved, sizeof resolved)) return false;
    *found = resolved;
    return true;
}

}  // namespace

APIRET DosMove(PCSZ from, PCSZ to) {
    if (from == nullptr || to == nullptr) return ERROR_INVALID_PARAMETER;
    PathText source, target;
    if (!LocateName(from, source) || !TargetName(to, target)) return ERROR_FILENAME_EXCED_RANGE;
    struct stat sourceInfo, targetInfo;
    if (lstat(source, &sourceInfo) != 0) return NameErrorCode(errno, source);
    PathText existing;
    bool targetExists = ResolvePathIgnoringCase(target, existing, sizeof existing) && lstat(existing, &targetInfo) == 0;
    if (targetExists) {
        if (!SameObject(sourceInfo, targetInfo)) return ERROR_ACCESS_DENIED;  // OS/2 never replaces
        if (strcmp(existing, target) == 0 && strcmp(source, target) == 0) return NO_ERROR;
        // Only the case changes: the one object takes the new spelling.
        if (rename(source, target) != 0) return ReturnCodeOfErrno(errno);
        return NO_ERROR;
    }
    if (renameat2(AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0) return NO_ERROR;
    int error = errno;
    if (error == EINVAL && S_ISDIR(sourceInfo.st_mode)) return ERROR_ACCESS_DENIED;  // into itself
    if (error == EINVAL || error == ENOSYS) {
        // A file system without RENAME_NOREPLACE: a hard link refuses an existing name too.
        if (!S_ISDIR(sourceInfo.st_mode) && link(source, target) == 0) {
            unlink(source);
            return NO_ERROR;
        }
        if (S_ISDIR(sourceInfo.st_mode) && rename(source, target) == 0) return NO_ERROR;
        error = errno;
    }
    if (error == EEXIST || error == ENOTEMPTY) return ERROR_ACCESS_DENIED;
    if (error == ENOENT) return MissingNameCode(target);
    return ReturnCodeOfErrno(error);
}

APIRET DosForceDelete(PCSZ name) { return DosDelete(name); }

APIRET DosSearchPath(ULONG flags, PCSZ pathOrName, PCSZ fileName, PBYTE buffer, ULONG bufferSize) {
    if (pathOrName == nullptr || fileName == nullptr || buffer == nullptr ||
        (flags & ~(SEARCH_CUR_DIRECTORY | SEARCH_ENVIRONMENT | SEARCH_IGNORENETERRS)) != 0)
        return ERROR_INVALID_PARAMETER;
    const char* list = pathOrName;
    if (flags & SEARCH_ENVIRONMENT) {
        PSZ value = nullptr;
        if (DosScanEnv(pathOrName, &value) != NO_ERROR) return ERROR_ENVVAR_NOT_FOUND;
        list = value;
    }
    PathText name;
    if (!SlashedName(fileName, name)) return ERROR_FILENAME_EXCED_RANGE;
    std::string found;
    bool any = false;
    if (name[0] == '/') {
        any = FindIn("", name, &found);
    } else {
        if (flags & SEARCH_CUR_DIRECTORY) any = FindIn("", name, &found);
        for (const char* p = list; !any && *p != '\0';) {
            size_t n = strcspn(p, ";:");
            if (n > 0) {
                std::string directory(p, n);
                for (char& c : directory)
                    if (c == '\\') c = '/';
                any = FindIn(directory, name, &found);
            }
            p += n;
            if (*p != '\0') ++p;
        }
    }
    if (!any) return ERROR_FILE_NOT_FOUND;
    PathText full;
    if (!MakeFullPath(found.c_str(), full, sizeof full)) return ERROR_FILENAME_EXCED_RANGE;
    size_t size = strlen(full) + 1;
    if (size > bufferSize) return ERROR_BUFFER_OVERFLOW;
    memcpy(buffer, full, size);
    return NO_ERROR;
}

APIRET DosSetDefaultDisk(ULONG drive) { return drive == 3 ? NO_ERROR : ERROR_INVALID_DRIVE; }
