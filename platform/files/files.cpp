// platform/files/files.cpp — case-insensitive opening of existing files, full path names, unlocked writes.
// Relies on POSIX directory reading (opendir/readdir), stat and getcwd, and glibc's unlocked stdio.
#include "platform/files/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/limits.h"

namespace {

bool Exists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

// Copies path into out with every '\' turned into '/'; false when it does not fit.
bool CopyWithSlashes(const char* path, char* out, size_t size) {
    size_t n = strlen(path);
    if (n >= size) return false;
    for (size_t i = 0; i < n; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
    out[n] = '\0';
    return true;
}

// The names of the directory that one lookup of several paths read last (each name ends in a
// zero), so that the next path's walk in the same directory does not read it again.
struct ListedDirectory {
    bool held = false;
    std::string directory;
    std::string names;
};

// Finds, in directory (empty for the current one), the entry whose name equals component
// ignoring case; the lowest in byte order when several do. Writes it to match (NAME_MAX + 1).
// With `listed`, the names come from it when it holds this directory, and are kept in it when
// the directory is read.
bool FindEntryIgnoringCase(const char* directory, const char* component, char* match, ListedDirectory* listed) {
    bool found = false;
    auto consider = [&](const char* name) {
        if (strcasecmp(name, component) != 0) return;
        if (!found || strcmp(name, match) < 0) {
            strcpy(match, name);  // a name is at most NAME_MAX bytes
            found = true;
        }
    };
    if (listed != nullptr && listed->held && listed->directory == directory) {
        const char* end = listed->names.data() + listed->names.size();
        for (const char* p = listed->names.data(); p < end; p += strlen(p) + 1) consider(p);
        return found;
    }
    DIR* dir = opendir(directory[0] != '\0' ? directory : ".");
    if (dir == nullptr) return false;
    if (listed != nullptr) {
        listed->held = false;
        listed->directory = directory;
        listed->names.clear();
    }
    while (dirent* entry = readdir(dir)) {
        consider(entry->d_name);
        if (listed != nullptr) listed->names.append(entry->d_name, strlen(entry->d_name) + 1);
    }
    closedir(dir);
    if (listed != nullptr) listed->held = true;
    return found;
}

// A name of at most this many ASCII letters is matched ignoring case by trying its forms (at
// most 16 lstat calls) rather than by reading the directory, which may hold thousands of names.
constexpr int VariantLetters = 4;

// The entry of the directory built[0, length) (with its '/', empty for the current one) whose
// name equals component ignoring case, the lowest in byte order, as FindEntryIgnoringCase finds
// it: the forms are tried in byte order (an upper-case letter sorts before its lower case) and
// the first that is an entry there wins; it is written at built + length. 1 when found, 0 when
// none is there, -1 when the name has too many letters to try its forms.
int FindCaseVariant(char* built, size_t length, const char* component, size_t componentLength) {
    size_t letters[VariantLetters];
    int k = 0;
    for (size_t i = 0; i < componentLength; ++i) {
        char c = component[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (k == VariantLetters) return -1;
            letters[k++] = i;
        }
    }
    char* name = built + length;
    for (unsigned form = 0; form < (1u << k); ++form) {
        memcpy(name, component, componentLength + 1);
        for (int j = 0; j < k; ++j) {
            char& c = name[letters[j]];
            bool lower = ((form >> (k - 1 - j)) & 1) != 0;  // the first letter decides the order first
            if (lower && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
            if (!lower && c >= 'a') c = static_cast<char>(c - ('a' - 'A'));
        }
        struct stat entry;
        if (lstat(built, &entry) == 0) return 1;
    }
    return 0;
}

}  // namespace

namespace {

// The walk of ResolvePathIgnoringCase over the components of a path that does not exist as it
// is written (or that has a '\'); *info receives the status of what it finds. Kept apart from
// the common case, a name that exists as written, with the buffers only the walk needs.
// `looked`: the path, which has no '\', was just found not to exist as it is written.
[[gnu::noinline]] bool ResolveComponents(const char* path, char* resolved, size_t size, struct stat* info,
                                         bool looked, ListedDirectory* listed) {
    char wanted[PlatformLimits::PathBuffer];
    if (!CopyWithSlashes(path, wanted, sizeof wanted) || wanted[0] == '\0') return false;
    if (!looked && stat(wanted, info) == 0) {
        if (strlen(wanted) >= size) return false;
        strcpy(resolved, wanted);
        return true;
    }
    // Walk the components: those that exist are kept, a missing one is looked up in the
    // directory reached so far.
    char built[PlatformLimits::PathBuffer];
    size_t length = 0;
    const char* p = wanted;
    if (*p == '/') {
        built[length++] = '/';
        while (*p == '/') ++p;
    }
    built[length] = '\0';
    while (*p != '\0') {
        const char* end = strchr(p, '/');
        size_t componentLength = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        char component[NAME_MAX + 1];
        if (componentLength > NAME_MAX) return false;
        memcpy(component, p, componentLength);
        component[componentLength] = '\0';
        if (length + componentLength + 2 > sizeof built) return false;
        memcpy(built + length, component, componentLength + 1);
        if (!Exists(built)) {
            int variant = FindCaseVariant(built, length, component, componentLength);
            if (variant == 0) return false;
            if (variant < 0) {
                built[length] = '\0';
                char match[NAME_MAX + 1];
                if (!FindEntryIgnoringCase(built, component, match, listed)) return false;
                memcpy(built + length, match, componentLength + 1);  // same length: only case differs
            }
        }
        length += componentLength;
        p += componentLength;
        if (*p == '/') {
            built[length++] = '/';
            built[length] = '\0';
            while (*p == '/') ++p;
        }
    }
    if (length >= size) return false;
    memcpy(resolved, built, length + 1);
    return stat(resolved, info) == 0;
}

// ResolvePathIgnoringCase, with the status of what it found in *info; `listed` as for
// FindEntryIgnoringCase.
bool Resolve(const char* path, char* resolved, size_t size, struct stat* info, ListedDirectory* listed = nullptr) {
    size_t n = strlen(path);
    bool looked = n > 0 && n < PlatformLimits::PathBuffer && strchr(path, '\\') == nullptr;
    if (looked && stat(path, info) == 0) {
        if (n >= size) return false;
        memcpy(resolved, path, n + 1);
        return true;
    }
    return ResolveComponents(path, resolved, size, info, looked, listed);
}

}  // namespace

bool ResolvePathIgnoringCase(const char* path, char* resolved, size_t size) {
    struct stat info;
    return Resolve(path, resolved, size, &info);
}

bool ResolveRegularFileIgnoringCase(const char* path, char* resolved, size_t size) {
    struct stat info;
    return Resolve(path, resolved, size, &info) && S_ISREG(info.st_mode);
}

int ResolveFirstRegularFileIgnoringCase(const char* const* paths, int count, char* resolved, size_t size) {
    ListedDirectory listed;
    for (int k = 0; k < count; ++k) {
        struct stat info;
        if (paths[k] != nullptr && Resolve(paths[k], resolved, size, &info, &listed) && S_ISREG(info.st_mode))
            return k;
    }
    return -1;
}

namespace {
OpenGuard Guard = nullptr;
}  // namespace

void SetOpenGuard(OpenGuard guard) { Guard = guard; }

bool OpenAllowed(const char* path, const char* mode) { return Guard == nullptr || Guard(path, mode); }

FILE* OpenFileIgnoringCase(const char* path, const char* mode) {
    if (!OpenAllowed(path, mode)) {
        errno = EACCES;
        return nullptr;
    }
    char name[PlatformLimits::PathBuffer];
    const char* target = path;
    struct stat info;
    if (stat(path, &info) != 0) {
        if (ResolvePathIgnoringCase(path, name, sizeof name) || CopyWithSlashes(path, name, sizeof name)) {
            target = name;
        } else {
            errno = ENAMETOOLONG;
            return nullptr;
        }
        if (stat(target, &info) != 0) return fopen(target, mode);  // write modes create it
    }
    // A directory is no file, as on OS/2 (fopen would accept it for reading).
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    return fopen(target, mode);
}

bool MakeFullPath(const char* path, char* out, size_t size) {
    char joined[2 * PlatformLimits::PathBuffer];
    size_t n = 0;
    if (path[0] != '/' && path[0] != '\\') {
        if (getcwd(joined, PlatformLimits::PathBuffer) == nullptr) return false;
        n = strlen(joined);
        joined[n++] = '/';
    }
    size_t pathLength = strlen(path);
    if (n + pathLength >= sizeof joined) return false;
    for (size_t i = 0; i <= pathLength; ++i) joined[n + i] = path[i] == '\\' ? '/' : path[i];

    // Fold the components into out: "." vanishes, ".." removes the one before it.
    if (size < 2) return false;
    size_t length = 0;
    out[length++] = '/';
    const char* p = joined;
    while (*p != '\0') {
        while (*p == '/') ++p;
        if (*p == '\0') break;
        const char* end = p;
        while (*end != '\0' && *end != '/') ++end;
        size_t componentLength = static_cast<size_t>(end - p);
        if (componentLength == 1 && p[0] == '.') {
            // stays in the same directory
        } else if (componentLength == 2 && p[0] == '.' && p[1] == '.') {
            if (length > 1) {
                --length;  // the '/' after the last component
                while (length > 1 && out[length - 1] != '/') --length;
            }
        } else {
            if (length + componentLength + 1 >= size) return false;
            memcpy(out + length, p, componentLength);
            length += componentLength;
            out[length++] = '/';
        }
        p = end;
    }
    if (length > 1) --length;  // no trailing '/' except for the root
    out[length] = '\0';
    return true;
}

size_t WriteUnlocked(FILE* file, const void* data, size_t n) { return fwrite_unlocked(data, 1, n, file); }

int PutCharUnlocked(int c, FILE* file) { return fputc_unlocked(c, file); }

bool StreamPosition(FILE* file, uint64_t* position) {
    off_t at = ftello(file);
    if (at < 0) return false;
    *position = static_cast<uint64_t>(at);
    return true;
}

bool SetStreamPosition(FILE* file, uint64_t position) {
    static_assert(sizeof(off_t) == 8, "files are built with 64-bit offsets");
    return position <= static_cast<uint64_t>(INT64_MAX) && fseeko(file, static_cast<off_t>(position), SEEK_SET) == 0;
}

bool BeginReplacement(FileReplacement* r, const char* path) {
    r->file = nullptr;
    r->inPlace = true;
    r->temporary[0] = '\0';
    if (!CopyWithSlashes(path, r->target, sizeof r->target) || r->target[0] == '\0') {
        errno = ENAMETOOLONG;
        return false;
    }
    struct stat info;
    bool exists = lstat(r->target, &info) == 0;
    if (!exists || S_ISREG(info.st_mode)) {
        int n = snprintf(r->temporary, sizeof r->temporary, "%s.XXXXXX", r->target);
        if (n > 0 && static_cast<size_t>(n) < sizeof r->temporary) {
            int fd = mkstemp(r->temporary);
            if (fd >= 0) {
                mode_t mode = exists ? (info.st_mode & 07777) : ([] {
                    mode_t mask = umask(0);
                    umask(mask);
                    return static_cast<mode_t>(0666 & ~mask);
                })();
                fchmod(fd, mode);
                r->file = fdopen(fd, "w");
                if (r->file != nullptr) {
                    r->inPlace = false;
                    return true;
                }
                close(fd);
                unlink(r->temporary);
            }
        }
        r->temporary[0] = '\0';
        if (exists) {
            // A directory we may not write in: the file itself, in place, as before.
            r->file = fopen(r->target, "w");
            return r->file != nullptr;
        }
    }
    r->file = fopen(r->target, "w");
    return r->file != nullptr;
}

bool CommitReplacement(FileReplacement* r) {
    if (r->file == nullptr) return false;
    bool ok = fflush(r->file) == 0 && ferror(r->file) == 0;
    if (!r->inPlace && ok) ok = fsync(fileno(r->file)) == 0;
    ok = fclose(r->file) == 0 && ok;
    r->file = nullptr;
    if (r->inPlace) return ok;
    if (ok && rename(r->temporary, r->target) == 0) return true;
    unlink(r->temporary);
    return false;
}

