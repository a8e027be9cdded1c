// base/text.h — the small text helpers of every floor: copies, case folding, names, paths.
// Relies on checked allocation (message 67 when memory runs out).
#pragma once
#include <cstddef>

// A CheckedAlloc'd, zero-terminated copy of length bytes of text (message 67 for a length an
// int32 cannot count).
char* CopyString(const char* text, size_t length);
char* DuplicateString(const char* text);

// The upper-case form of an ASCII letter; any other character as it is. Names compare this way.
inline char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// strcmp and strncmp without regard to the case of ASCII letters (FoldCase): negative, zero
// or positive as a sorts before, with or after b.
int CompareIgnoringCase(const char* a, const char* b);
int CompareIgnoringCase(const char* a, const char* b, size_t n);

// True when stored equals the first length characters of name without regard to the case of
// ASCII letters, and is exactly that long. Shared by every name lookup.
bool NameEquals(const char* stored, const char* name, size_t length);

// True when the name has no character between 'a' and 'z': it names an environment variable.
bool IsEnvironmentName(const char* name);

// The parts of a path: directory (up to and including the last '\', '/' or ':'), name (up to
// the first '.' after it) and extension (from that '.' to the end). Views into path.
struct PathParts {
    const char* directory;
    size_t directoryLength;
    const char* name;
    size_t nameLength;
    const char* extension;
    size_t extensionLength;
};
PathParts SplitPath(const char* path);
