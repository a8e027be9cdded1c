// platform/files/find.cpp — directory searches with OS/2's wildcards, attributes and time stamp words.
// Relies on opendir/readdir64, statx (fstatat64 where the kernel lacks it), localtime_r and files.h.
#include "platform/files/find.h"

#include "platform/files/fileinfo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "platform/files/files.h"
#include "platform/lasting.h"
#include "platform/limits.h"
#include "platform/posixhandles.h"

namespace {

// What a search keeps between calls. Slot 0 is HDIR_SYSTEM; handle h lives in slot h - 1.
struct Search {
    DirectoryHandle dir;         // null: the slot is free
    char* pattern = nullptr;  // the name part of the search pattern (malloc'd; a std::string
                              // would keep the slots from being constant-initialised under clang)
    ULONG mayHave = 0;     // which of FILE_HIDDEN, FILE_SYSTEM, FILE_DIRECTORY may show
    ULONG mustHave = 0;    // attributes every entry must have
    bool held = false;     // heldEntry did not fit into the last buffer and comes next
    FILEFINDBUF3 heldEntry = {};
};
constinit Lasting<Search[PlatformLimits::FindHandles]> Slots;  // no code over them at start or exit
Search* const Searches = Slots.value;

constexpr ULONG SelectiveBits = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr ULONG AttributeBits = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
constexpr size_t RecordHead = offsetof(FILEFINDBUF3, achName);

Search* SearchOf(HDIR handle) {
    if (handle < 1 || handle > static_cast<HDIR>(PlatformLimits::FindHandles)) return nullptr;
    return &Searches[handle - 1];
}

void EndSearch(Search& search) {
    search.dir.reset();
    free(search.pattern);
    search.pattern = nullptr;
    search.held = false;
}

// ---- Name patterns ----

unsigned char Folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Length of the character that starts at p: a UTF-8 lead byte takes its continuation bytes
// along, so '?' stands for one character of a name as the user sees it.
size_t CharacterLength(const unsigned char* p) {
    size_t n = 1;
    if (p[0] >= 0xC0)
        while ((p[n] & 0xC0) == 0x80) ++n;
    return n;
}

// The rest of the pattern matches the end of a name when it is '*'s, or a '.' followed only by
// '*'s: so "*.*" and "name.*" also match names without an extension, as they do on OS/2.
bool MatchesNothing(const unsigned char* p) {
    while (*p == '*') ++p;
    if (*p == '.' && p[1] == '*') {
        ++p;
        while (*p == '*') ++p;
    }
    return *p == '\0';
}

// ---- Entries ----

// Reads on in the search's directory to the next entry that qualifies, as a complete record.
bool NextEntry(Search& search, FILEFINDBUF3* record) {
    int dirFd = dirfd(search.dir.get());
    while (dirent64* entry = readdir64(search.dir.get())) {
        const char* name = entry->d_name;
        if (!MatchesPattern(search.pattern, name)) continue;
        EntryStatus status;
        if (!StatusOf(dirFd, name, false, &status)) continue;  // gone meanwhile
        if (S_ISLNK(status.mode)) {
            EntryStatus target;
            if (StatusOf(dirFd, name, true, &target) && S_ISREG(target.mode)) status = target;
        }
        FILESTATUS3 info;
        FillStatus(name, status, &info);
        ULONG attributes = info.attrFile & AttributeBits;
        if ((attributes & SelectiveBits & ~search.mayHave) != 0) continue;
        if ((attributes & search.mustHave) != search.mustHave) continue;
        size_t length = strlen(name);  // at most NAME_MAX (255)
        *record = {};
        record->fdateCreation = info.fdateCreation;
        record->ftimeCreation = info.ftimeCreation;
        record->fdateLastAccess = info.fdateLastAccess;
        record->ftimeLastAccess = info.ftimeLastAccess;
        record->fdateLastWrite = info.fdateLastWrite;
        record->ftimeLastWrite = info.ftimeLastWrite;
        record->cbFile = info.cbFile;
        record->cbFileAlloc = info.cbFileAlloc;
        record->attrFile = attributes;
        record->cchName = static_cast<UCHAR>(length);
        memcpy(record->achName, name, length + 1);
        return true;
    }
    return false;
}

// Writes up to *count records into buffer. The caller's buffer has no alignment promise, so
// records go in with memcpy; each is as long as its name needs, the next starting 4-aligned.
APIRET FillBuffer(Search& search, PVOID buffer, ULONG bufferSize, ULONG* count) {
    auto* out = static_cast<char*>(buffer);
    size_t used = 0;
    size_t lastOffset = 0;
    ULONG written = 0;
    while (written < *count) {
        FILEFINDBUF3 record;
        if (search.held) {
            record = search.heldEntry;
            search.held = false;
        } else if (!NextEntry(search, &record)) {
            break;
        }
        size_t size = RecordHead + record.cchName + 1;
        if (used + size > bufferSize) {
            search.heldEntry = record;
            search.held = true;
            break;
        }
        memcpy(out + used, &record, size);
        if (written > 0) {
            ULONG next = static_cast<ULONG>(used - lastOffset);
            memcpy(out + lastOffset + offsetof(FILEFINDBUF3, oNextEntryOffset), &next, sizeof next);
        }
        lastOffset = used;
        used = (used + size + 3) & ~size_t{3};
        ++written;
    }
    *count = written;
    if (written > 0) return NO_ERROR;
    return search.held ? ERROR_BUFFER_OVERFLOW : ERROR_NO_MORE_FILES;
}

APIRET ErrorOfErrno(int error) {
    switch (error) {
        case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EMFILE: case ENFILE: return ERROR_NO_MORE_SEARCH_HANDLES;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        default: return ERROR_PATH_NOT_FOUND;
    }
}

// Takes a path apart after its last separator ('\\' separates as '/' does): the directory part
// with its separator, '\\' turned into '/' ("" when there is none), and the name after it.
void SplitAtDirectory(const char* path, std::string* directory, std::string* name) {
    *directory = path;
    size_t cut = directory->find_last_of("/\\");
    *name = cut == std::string::npos ? *directory : directory->substr(cut + 1);
    directory->resize(cut == std::string::npos ? 0 : cut + 1);
    for (char& c : *directory)
        if (c == '\\') c = '/';
}

// Opens the directory part of a search pattern ("" is the current directory), taking the name
// that differs only in case when none has the exact one.
DIR* OpenDirectory(const std::string& directory, APIRET* error) {
    const char* path = directory.empty() ? "." : directory.c_str();
    DIR* dir = opendir(path);
    if (dir != nullptr) return dir;
    int openError = errno;
    char resolved[PlatformLimits::FindPattern];
    if ((openError == ENOENT || openError == ENOTDIR) &&
        ResolvePathIgnoringCase(path, resolved, sizeof resolved)) {
        dir = opendir(resolved);
        if (dir != nullptr) return dir;
        openError = errno;
    }
    *error = ErrorOfErrno(openError);
    return nullptr;
}

}  // namespace

// Iterative: a '*' remembers where it stood, and a mismatch later lets it take one more character.
bool MatchesPattern(const char* patternText, const char* nameText) {
    auto p = reinterpret_cast<const unsigned char*>(patternText);
    auto n = reinterpret_cast<const unsigned char*>(nameText);
    const unsigned char* starPattern = nullptr;
    const unsigned char* starName = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            starPattern = ++p;
            starName = n;
        } else if (*p == '?') {
            ++p;
            n += CharacterLength(n);
        } else if (*p != '\0' && Folded(*p) == Folded(*n)) {
            ++p;
            ++n;
        } else if (starPattern != nullptr) {
            p = starPattern;
            starName += CharacterLength(starName);
            n = starName;
        } else {
            return false;
        }
    }
    return MatchesNothing(p);
}

APIRET DosFindFirst(PCSZ fileSpec, HDIR* handle, ULONG attribute, PVOID buffer, ULONG bufferSize,
                    ULONG* count, ULONG infoLevel) {
    if (fileSpec == nullptr || handle == nullptr || buffer == nullptr || count == nullptr || *count == 0)
        return ERROR_INVALID_PARAMETER;
    if (infoLevel != FIL_STANDARD) return ERROR_INVALID_LEVEL;
    if (strlen(fileSpec) >= PlatformLimits::FindPattern) return ERROR_FILENAME_EXCED_RANGE;

    Search* search = nullptr;
    if (*handle == HDIR_CREATE) {
        for (int i = 1; i < PlatformLimits::FindHandles && search == nullptr; ++i)
            if (!Searches[i].dir) search = &Searches[i];
        if (search == nullptr) return ERROR_NO_MORE_SEARCH_HANDLES;
    } else {
        search = SearchOf(*handle);
        if (search == nullptr || (*handle != HDIR_SYSTEM && !search->dir)) return ERROR_INVALID_HANDLE;
        EndSearch(*search);
    }

    std::string directory, pattern;
    SplitAtDirectory(fileSpec, &directory, &pattern);
    if (pattern.empty()) return ERROR_FILE_NOT_FOUND;

    APIRET error = NO_ERROR;
    search->dir.reset(OpenDirectory(directory, &error));
    if (!search->dir) return error;
    search->pattern = strdup(pattern.c_str());
    if (search->pattern == nullptr) {
        EndSearch(*search);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    search->mustHave = (attribute >> 8) & AttributeBits;
    search->mayHave = (attribute | search->mustHave) & SelectiveBits;

    APIRET result = FillBuffer(*search, buffer, bufferSize, count);
    if (result != NO_ERROR) {
        EndSearch(*search);
        return result;
    }
    *handle = static_cast<HDIR>(search - Searches) + 1;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR handle, PVOID buffer, ULONG bufferSize, ULONG* count) {
    Search* search = SearchOf(handle);
    if (search == nullptr || !search->dir) return ERROR_INVALID_HANDLE;
    if (buffer == nullptr || count == nullptr || *count == 0) return ERROR_INVALID_PARAMETER;
    return FillBuffer(*search, buffer, bufferSize, count);
}

APIRET DosFindClose(HDIR handle) {
    Search* search = SearchOf(handle);
    if (search == nullptr || !search->dir) return ERROR_INVALID_HANDLE;
    EndSearch(*search);
    return NO_ERROR;
}
