// base/text.cpp — copies, name comparison and path splitting.
// Relies on checked allocation and the data-size limit.
#include "base/text.h"

#include <cstdint>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"

// Copies text into checked memory, compares names without regard to ASCII case and cuts paths into
// parts. Copies belong to the caller, who frees them; SplitPath allocates nothing, so its parts
// last only as long as the path.
char* CopyString(const char* text, size_t length) {
    if (length >= static_cast<size_t>(Limits::MaxDataBytes)) ReportError(67);  // length + 1 must not wrap
    char* copy = static_cast<char*>(CheckedAlloc(length + 1));
    memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

char* DuplicateString(const char* text) { return CopyString(text, strlen(text)); }

int CompareIgnoringCase(const char* a, const char* b) { return CompareIgnoringCase(a, b, SIZE_MAX); }

int CompareIgnoringCase(const char* a, const char* b, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        unsigned char x = static_cast<unsigned char>(FoldCase(a[k])), y = static_cast<unsigned char>(FoldCase(b[k]));
        // Equal zeros mean both strings ended together, giving 0. The unsigned bytes sort
        // characters above 127 after ASCII.
        if (x != y || x == 0) return x - y;
    }
    return 0;
}

bool NameEquals(const char* stored, const char* name, size_t length) {
    for (size_t k = 0; k < length; ++k)
        if (stored[k] == 0 || FoldCase(stored[k]) != FoldCase(name[k])) return false;
    // Rejects a longer stored name: "max1" against "max" with length 3 finds '1' here.
    return stored[length] == 0;
}

bool IsEnvironmentName(const char* name) {
    for (; *name != '\0'; ++name)
        if (*name >= 'a' && *name <= 'z') return false;
    return true;
}

PathParts SplitPath(const char* path) {
    const size_t length = strlen(path);
    size_t nameStart = 0;
    // The last separator wins: "C:\lib\a.b.qel" gives nameStart 7, name "a" and extension
    // ".b.qel".
    for (size_t k = 0; k < length; ++k)
        if (path[k] == '\\' || path[k] == '/' || path[k] == ':') nameStart = k + 1;
    size_t dot = nameStart;
    while (dot < length && path[dot] != '.') ++dot;
    PathParts parts;
    parts.directory = path;
    parts.directoryLength = nameStart;
    parts.name = path + nameStart;
    parts.nameLength = dot - nameStart;
    parts.extension = path + dot;
    parts.extensionLength = length - dot;
    return parts;
}
