// os2/files.cpp — SplitFileName, FullPath and Directory: file patterns taken apart, made
// whole, and listed with attributes, sizes and time stamps. Relies on platform/files/find.h.
#include <bit>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "base/safepoint.h"
#include "base/limits.h"
#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "os2/keptbuffer.h"
#include "os2/os2.h"
#include "platform/files/find.h"

namespace {

// The five attribute bits that Directory looks at.
constexpr ULONG AttributeMask = FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;
constexpr int32_t DefaultInclude = FILE_READONLY | FILE_DIRECTORY | FILE_ARCHIVED;  // 0x31

// FullPath takes patterns and gives full names of up to this many bytes with the zero:
// the system's own path limit (OS/2's was 260).
constexpr size_t FullPathBuffer = Limits::PathBuffer;

Variable* StringParameter(int32_t index) { return GetParameter(index, Requirement::ByteString); }

void SetStringMember(MemberList* members, const char* name, const char* text, size_t length) {
    SetMember(members, NewString(text, length), name);
}

void SetIntegerMember(MemberList* members, const char* name, int32_t value) {
    SetInt(AddMember(members, name, TypeCode::Int, 0), value);
}

// ---- FullPath ----------------------------------------------------------------------------

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char FullPathWork[FullPathBuffer + 2];
char FullPathResult[FullPathBuffer + 2];

// The full name of pattern in FullPathResult; false when it is too long or cannot be made.
// OS/2's drive C: is this system's one tree: "C:" alone is the current directory and "C:\x"
// is "\x"; any other drive letter is left as part of a name (':' is a legal name character).
bool MakeFullName(const char* pattern) {
    size_t n = strlen(pattern);
    if (n >= FullPathBuffer) return false;
    memcpy(FullPathWork, pattern, n + 1);
    char* work = FullPathWork;
    if ((work[0] == 'C' || work[0] == 'c') && work[1] == ':') {
        work += 2;
        n -= 2;
    }
    if (n == 0) {
        work[0] = '.';
        work[1] = '\0';
        n = 1;
    }
    // A separator at the end is kept in the result, unless the result is the root itself.
    bool removed = false;
    if (n > 1 && IsSeparator(work[n - 1])) {
        work[--n] = '\0';
        removed = true;
    }
    if (DosQueryPathInfo(work, FIL_QUERYFULLNAME, FullPathResult, FullPathBuffer) != NO_ERROR) return false;
    size_t length = strlen(FullPathResult);
    if (removed && strcmp(FullPathResult, "/") != 0) {
        if (length + 1 >= FullPathBuffer) return false;
        FullPathResult[length] = '/';
        FullPathResult[length + 1] = '\0';
    }
    return true;
}

// ---- Directory ---------------------------------------------------------------------------

// One listing in progress: the array being filled and the search's attributes.
struct DirectoryWalk {
    Variable* array;  // one-dimensional array of structures
    int32_t next;     // the index the next entry goes to
    ULONG include;    // attributes searched for: (include | require) & 0x37
    ULONG require;    // attributes an entry must have: require & 0x37
    bool recurse;
};

// Kept for the whole run: the directory part of the search in progress (the pattern's own
// at the top, one more subdirectory per level below), the name-and-extension part searched for
// in every directory, and the subdirectory names of the levels being walked.
KeptBuffer Prefix;
KeptBuffer Pattern;         // what DosFindFirst is given
KeptBuffer EntryName;       // the "name" of an entry being filled
KeptBuffer Subdirectories;

// A time stamp on the scale of time(): the date and time words read as local time; -1 when
// both words are 0 (the file system keeps no such stamp). Whether daylight-saving time applied
// is left to mktime: the stamps are local time as it was then.
int32_t StampTime(FDATE date, FTIME time) {
    USHORT d = std::bit_cast<USHORT>(date);
    USHORT t = std::bit_cast<USHORT>(time);
    if (d == 0 && t == 0) return -1;
    tm broken = {};
    broken.tm_sec = (t & 0x1F) * 2;
    broken.tm_min = (t >> 5) & 0x3F;
    broken.tm_hour = (t >> 11) & 0x1F;
    broken.tm_mday = d & 0x1F;
    broken.tm_mon = ((d >> 5) & 0x0F) - 1;
    broken.tm_year = ((d >> 9) & 0x7F) + 80;
    broken.tm_isdst = -1;
    return static_cast<int32_t>(mktime(&broken));
}

// True for the entries "." and "..", which a listing never shows and a walk never enters.
bool IsDotEntry(const FILEFINDBUF3& entry) {
    const char* n = entry.achName;
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// Fills element walk->next with the entry, named with the directory part of the search.
void AddEntry(DirectoryWalk* walk, size_t prefixLength, const FILEFINDBUF3& entry) {
    Variable* element = MakeReference(nullptr, nullptr, walk->array, walk->next, true);
    MemberList* members = MembersOf(element);
    size_t nameLength = strlen(entry.achName);
    EntryName.Truncate(0);
    EntryName.Append(Prefix.data, prefixLength);
    EntryName.Append(entry.achName, nameLength);
    SetStringMember(members, "name", EntryName.data, EntryName.length);
    SetIntegerMember(members, "attrib", static_cast<int32_t>(entry.attrFile & AttributeMask));
    // A size of 2 GB or more, beyond the integers, reads as the largest integer: comparisons
    // with smaller sizes still come out right.
    SetIntegerMember(members, "size", entry.cbFile > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(entry.cbFile));
    int32_t write = StampTime(entry.fdateLastWrite, entry.ftimeLastWrite);
    if (write == -1) write = 0;
    int32_t access = StampTime(entry.fdateLastAccess, entry.ftimeLastAccess);
    int32_t creation = StampTime(entry.fdateCreation, entry.ftimeCreation);
    SetIntegerMember(members, "Access", access == -1 ? write : access);
    SetIntegerMember(members, "Write", write);
    SetIntegerMember(members, "Create", creation == -1 ? write : creation);
    DestroyVariable(element, true);
    ++walk->next;
}

// The search of Prefix[0 .. prefixLength) + name: calls visit for every entry the system
// returns, in its order. A search that cannot start finds nothing; one that fails on the way
// ends there.
template <typename Visit>
void Search(size_t prefixLength, const char* name, ULONG attributes, Visit visit) {
    Pattern.Truncate(0);
    Pattern.Append(Prefix.data, prefixLength);
    Pattern.Append(name);
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 entry;
    ULONG count = 1;
    if (DosFindFirst(Pattern.data, &handle, attributes, &entry, sizeof entry, &count, FIL_STANDARD) != NO_ERROR) return;
    while (count == 1) {
        visit(entry);
        count = 1;
        if (DosFindNext(handle, &entry, sizeof entry, &count) != NO_ERROR) break;
    }
    DosFindClose(handle);
}

// The entries of the directory Prefix[0 .. prefixLength) that match Pattern's name part, then,
// when recursing, those of each subdirectory, depth first in the order the system lists them.
// The subdirectories are gathered before the walk goes down, so that no search stays open
// while a deeper one runs (the system has a limited number of search handles).
void ListDirectory(DirectoryWalk* walk, size_t prefixLength, const char* name) {
    // Every directory of a walk is a safe point (no search is open here): a recursive walk of a
    // whole file system still ends on Ctrl-C.
    CheckPendingSignal();
    Search(prefixLength, name, walk->include, [&](const FILEFINDBUF3& entry) {
        if ((entry.attrFile & walk->require) != walk->require) return;
        if ((entry.attrFile & FILE_DIRECTORY) != 0 && IsDotEntry(entry)) return;
        AddEntry(walk, prefixLength, entry);
    });
    if (!walk->recurse) return;
    size_t first = Subdirectories.length;
    Search(prefixLength, "*", MUST_HAVE_DIRECTORY | AttributeMask, [&](const FILEFINDBUF3& entry) {
        if (IsDotEntry(entry)) return;
        Subdirectories.Append(entry.achName, strlen(entry.achName) + 1);
    });
    size_t end = Subdirectories.length;
    for (size_t at = first; at < end;) {
        size_t length = strlen(Subdirectories.data + at);
        Prefix.Truncate(prefixLength);
        Prefix.Append(Subdirectories.data + at, length);
        Prefix.Append("/", 1);
        ListDirectory(walk, Prefix.length, name);
        at += length + 1;
    }
    Subdirectories.Truncate(first);
    Prefix.Truncate(prefixLength);
}

}  // namespace

void CoreSplitFileName() {
    PathParts parts = SplitPath(StringText(StringParameter(0)));
    Variable* result = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    MemberList* members = MembersOf(result);
    SetStringMember(members, "dir", parts.directory, parts.directoryLength);
    SetStringMember(members, "name", parts.name, parts.nameLength);
    SetStringMember(members, "ext", parts.extension, parts.extensionLength);
    SetResult(result, ResultMode::Temporary);
}

void CoreFullPath() {
    if (!MakeFullName(StringText(StringParameter(0)))) {
        SetIntegerResult(0);
        return;
    }
    SetResult(NewString(FullPathResult, strlen(FullPathResult)), ResultMode::Temporary);
}

void CoreDirectory() {
    int32_t n = ArgumentCount();
    Prefix.Truncate(0);
    Prefix.Append(n > 0 ? StringText(StringParameter(0)) : "");
    bool recurse = n > 1 && TruthValue(GetParameter(1, Requirement::AnyValue));
    int32_t include = n > 2 ? GetInt(GetParameter(2, Requirement::WholeNumber)) : DefaultInclude;
    int32_t require = n > 3 ? GetInt(GetParameter(3, Requirement::WholeNumber)) : 0;
    DirectoryWalk walk;
    walk.include = static_cast<ULONG>(include | require) & AttributeMask;
    walk.require = static_cast<ULONG>(require) & AttributeMask;
    walk.recurse = recurse;
    walk.next = 0;
    // The name-and-extension part, searched for in every directory of the walk.
    PathParts parts = SplitPath(Prefix.data);
    static KeptBuffer name;
    name.Truncate(0);
    name.Append(parts.name, parts.nameLength + parts.extensionLength);
    Prefix.Truncate(parts.directoryLength);
    walk.array = CreateVariable(nullptr, nullptr, TypeCode::Struct, 1);
    ListDirectory(&walk, Prefix.length, name.data);
    if (walk.next == 0) {
        DestroyVariable(walk.array, true);
        SetIntegerResult(0);
        return;
    }
    SetResult(walk.array, ResultMode::Temporary);
}
