// platform/files/files.h — file names as OS/2 treats them (case-insensitive opening, full paths), unlocked writes,
// 64-bit stream positions.
// The one place that looks at directories for the source search and for script streams.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Opens the file for the fopen mode. When no file has the exact name, the name that differs
// only in case is used: each missing path component is matched case-insensitively in its
// directory, the first match in byte order winning; '\' counts as a separator like '/'.
// When nothing matches, the exact name (with '\' taken as '/') is opened as fopen would, so
// write and append modes create it. Returns null on failure (errno from fopen).
FILE* OpenFileIgnoringCase(const char* path, const char* mode);

// A check of every file the interpreter opens by name (sources, include files, the script's
// streams): false refuses the opening, which then fails as for a file that cannot be opened.
// Installed by the fuzz targets to keep their inputs inside their folders; tamro has none.
using OpenGuard = bool (*)(const char* path, const char* mode);
void SetOpenGuard(OpenGuard guard);
// True when no guard is installed or the guard allows the opening.
bool OpenAllowed(const char* path, const char* mode);

// Writes the name of the existing file or directory that path denotes ignoring case (the
// path itself when it exists) into resolved; false when none exists or it does not fit.
bool ResolvePathIgnoringCase(const char* path, char* resolved, size_t size);
// The same for a regular file (symbolic links followed): false when path denotes nothing or
// something else (a directory, a device).
bool ResolveRegularFileIgnoringCase(const char* path, char* resolved, size_t size);
// The same for each of `count` paths in turn (null ones skipped): the index of the first that
// denotes a regular file, its name in resolved, or -1. A directory that the walks of several
// paths look into is read once (the forms a command-line word may take lie in one directory,
// which may be large).
int ResolveFirstRegularFileIgnoringCase(const char* const* paths, int count, char* resolved, size_t size);

// Makes path absolute against the current directory, folding "." and ".." components, without
// requiring that it exists; '\' counts as '/'. False when the result does not fit in size bytes.
bool MakeFullPath(const char* path, char* out, size_t size);

// fwrite(data, 1, n, file) and fputc(c, file) without taking the stream's lock: the
// interpreter runs one thread. Results as fwrite's and fputc's.
size_t WriteUnlocked(FILE* file, const void* data, size_t n);
int PutCharUnlocked(int c, FILE* file);

// The position of a stream as a 64-bit offset (ftello), whatever its size: false when it has
// none (a terminal, a pipe). And the stream set to a 64-bit offset (fseeko): false on failure.
bool StreamPosition(FILE* file, uint64_t* position);
bool SetStreamPosition(FILE* file, uint64_t position);

// A file written whole or not at all. For a regular file, or a name where nothing exists yet,
// the text goes to a new file beside it (same directory, the old file's permission bits),
// which takes the old one's place at CommitReplacement: a program killed half-way leaves the
// old file as it was. A device, a pipe or a symbolic link is written in place, as before.
struct FileReplacement {
    FILE* file;           // where to write; null when nothing could be opened
    bool inPlace;         // written directly: no temporary file
    char temporary[4096];
    char target[4096];
};
// Opens the replacement of path. False (with file null and errno set) when neither the
// temporary file nor the file itself can be opened.
bool BeginReplacement(FileReplacement* replacement, const char* path);
// Flushes and closes the file; a temporary one then replaces the target. False when anything
// failed: a temporary file is removed then and the target stays as it was.
bool CommitReplacement(FileReplacement* replacement);
