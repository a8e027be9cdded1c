// compiler/source.cpp — source readers: main source kinds, the search path, usable lines.
// Relies on platform/files for case-insensitive opening and full paths, platform/process for
// the executable's path, values/ for copies.
#include "compiler/source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/safepoint.h"
#include "platform/files/files.h"
#include "platform/process/process.h"
#include "values/value.h"

CommandTextRange CommandText = {"", 0};
char HomeDirectory[Limits::PathBuffer] = ".";
char ScriptDirectory[Limits::PathBuffer] = "";
SourceReader* CurrentReader = nullptr;

namespace {

// argv[0] while HomeDirectory is still to be made (SetHomeProgram).
const char* HomeProgram = nullptr;

// Makes HomeDirectory from the executable's path when SetHomeProgram asked for it.
void MakeHomeDirectory() {
    if (HomeProgram == nullptr) return;
    const char* path = ExecutablePath();
    if (path[0] == '\0') path = HomeProgram;  // no /proc: the name the program was started by
    HomeProgram = nullptr;
    PathParts parts = SplitPath(path);
    size_t n = parts.directoryLength;
    // Drop the trailing separator, except for the root itself.
    if (n > 1 && (path[n - 1] == '/' || path[n - 1] == '\\')) --n;
    if (n == 0) {
        strcpy(HomeDirectory, ".");
    } else {
        if (n >= sizeof(HomeDirectory)) n = sizeof(HomeDirectory) - 1;
        memcpy(HomeDirectory, path, n);
        HomeDirectory[n] = '\0';
    }
}

// The main script's name without its extension while it is opened (a global, so that the
// copy stays reachable when message 54 ends the program).
char* MainSourceName = nullptr;

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* SkipWhiteSpace(const char* p) {
    while (IsWhiteSpace(*p)) ++p;
    return p;
}

bool EndsWithIgnoringCase(const char* text, size_t length, const char* tail) {
    size_t tailLength = strlen(tail);
    return length >= tailLength && CompareIgnoringCase(text + length - tailLength, tail, tailLength) == 0;
}

bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

// Bytes of source text this compilation has read from files (message 121 past the limit).
uint32_t SourceBytesRead = 0;

void CountSourceBytes(const SourceReader* reader, size_t n) {
    constexpr uint32_t limit = Limits::SourceTextMegabytes << 20;
    if (n > limit - SourceBytesRead)
        ReportError(121, static_cast<int>(Limits::SourceTextMegabytes), reader->fileName != nullptr ? reader->fileName : "-");
    SourceBytesRead += static_cast<uint32_t>(n);
}

// Reads one piece of a line (at most SourceLine characters, the line end not kept, a CR
// before it dropped) into the reader's buffer. False at end of file.
bool ReadPiece(SourceReader* reader) {
    FILE* f = reader->file;
    char* buffer = reader->text;
    size_t n = 0;
    int c = EOF;
    bool ended = false;
    while (n < Limits::SourceLine) {
        c = getc(f);
        if (c == EOF) break;
        if (c == '\n') {
            ended = true;
            break;
        }
        buffer[n++] = static_cast<char>(c);
    }
    if (n == 0 && !ended) return false;
    if (!ended && n == Limits::SourceLine) {
        // A line of exactly the piece length still ends here; a longer one goes on.
        c = getc(f);
        if (c == '\n') {
            ended = true;
        } else if (c == '\r') {
            int d = getc(f);
            if (d == '\n') ended = true;
            else if (d != EOF) ungetc(d, f);
        } else if (c != EOF) {
            ungetc(c, f);
        }
    }
    CountSourceBytes(reader, n + 1);
    if (ended && n > 0 && buffer[n - 1] == '\r') --n;
    buffer[n] = '\0';
    return true;
}

// Closes the reader's stream; standard input (the script given as "-") stays open for the
// script's own reading.
void CloseReaderFile(SourceReader* reader) {
    if (reader->file != nullptr && reader->file != stdin) fclose(reader->file);
    reader->file = nullptr;
}

// The name as it is on disk of a file that was just opened under path, in an owned copy (path
// itself when it cannot be resolved).
char* NameOnDisk(const char* path) {
    char onDisk[Limits::PathBuffer];
    return DuplicateString(ResolvePathIgnoringCase(path, onDisk, sizeof onDisk) ? onDisk : path);
}

// Skips the rest of the current physical line.
void SkipPhysicalLine(SourceReader* reader) {
    int c;
    size_t n = 0;
    do {
        c = getc(reader->file);
        if (++n == Limits::SourceLine) {  // counted as it goes: the line may never end
            CountSourceBytes(reader, n);
            n = 0;
        }
    } while (c != EOF && c != '\n');
    CountSourceBytes(reader, n);
}

// Tries to open name in one directory of the search; on success the found path is returned
// (owned) and *file is set.
char* TryDirectory(const char* directory, size_t directoryLength, const char* name, FILE** file) {
    size_t nameLength = strlen(name);
    bool separated = directoryLength > 0 && (directory[directoryLength - 1] == '/' ||
                                             directory[directoryLength - 1] == '\\');
    size_t total = directoryLength + (separated ? 0 : 1) + nameLength;
    char* path = static_cast<char*>(CheckedAlloc(total + 1));
    memcpy(path, directory, directoryLength);
    size_t n = directoryLength;
    if (!separated) path[n++] = '/';
    memcpy(path + n, name, nameLength + 1);
    *file = OpenFileIgnoringCase(path, "r");
    if (*file != nullptr) return path;
    free(path);
    return nullptr;
}

// Tries every directory of a list split at ':' and ';' (empty items skipped).
char* TryDirectoryList(const char* list, const char* name, FILE** file) {
    if (list == nullptr) return nullptr;
    const char* p = list;
    while (*p != '\0') {
        size_t itemLength = strcspn(p, ":;");
        if (itemLength > 0) {
            char* found = TryDirectory(p, itemLength, name, file);
            if (found != nullptr) return found;
        }
        p += itemLength;
        if (*p != '\0') ++p;
    }
    return nullptr;
}

char* TrySingleDirectory(const char* directory, const char* name, FILE** file) {
    if (directory[0] == '\0') return nullptr;
    return TryDirectory(directory, strlen(directory), name, file);
}

// The directory part of the main script's path as it was named ("proj/" for proj/main.qel,
// empty in the current directory): a file found in ScriptDirectory is named with it in
// locations, as the path the user would open.
char ScriptDirectoryNamed[Limits::PathBuffer] = "";

bool IsDirectorySeparator(char c) { return c == '/' || c == '\\'; }

// The number of components of a path (runs of characters between '/' or '\\').
int CountComponents(const char* path) {
    int count = 0;
    for (const char* p = path; *p != '\0'; ++p)
        if (!IsDirectorySeparator(*p) && (p == path || IsDirectorySeparator(p[-1]))) ++count;
    return count;
}

// The last `count` components of path (the whole path when it has no more).
const char* TrailingComponents(const char* path, int count) {
    const char* p = path + strlen(path);
    while (p > path && count > 0) {
        while (p > path && IsDirectorySeparator(p[-1])) --p;
        while (p > path && !IsDirectorySeparator(p[-1])) --p;
        --count;
    }
    return p;
}

// Sets ScriptDirectory from the path the main script was opened under.
void SetScriptDirectory(const char* foundPath) {
    size_t directoryLength = strlen(foundPath);
    while (directoryLength > 0 && !IsSeparator(foundPath[directoryLength - 1])) --directoryLength;
    if (directoryLength < sizeof ScriptDirectoryNamed) {
        memcpy(ScriptDirectoryNamed, foundPath, directoryLength);
        ScriptDirectoryNamed[directoryLength] = '\0';
    } else {
        ScriptDirectoryNamed[0] = '\0';
    }
    char directory[Limits::PathBuffer];
    if (directoryLength == 0) {
        strcpy(directory, ".");
    } else if (directoryLength < sizeof directory) {
        memcpy(directory, foundPath, directoryLength);
        directory[directoryLength] = '\0';
    } else {
        ScriptDirectory[0] = '\0';
        return;
    }
    if (!MakeFullPath(directory, ScriptDirectory, sizeof ScriptDirectory)) ScriptDirectory[0] = '\0';
}

// Decides the markers of a CMD file: REXX when it begins with "/*", EXTPROC when its first
// non-blank line begins with that word, else the batch markers.
void SetCommandFileMarkers(SourceReader* reader) {
    FILE* f = reader->file;
    int first = getc(f);
    int second = first == EOF ? EOF : getc(f);
    if (first == '/' && second == '*') {
        SetMarkers(reader, nullptr, "SIGNAL TAMRO_EXIT", "TAMRO_EXIT:");
    } else {
        rewind(f);
        bool extproc = false;
        while (ReadPiece(reader)) {
            const char* p = SkipWhiteSpace(reader->text);
            if (*p == '\0') continue;
            extproc = CompareIgnoringCase(p, "EXTPROC", 7) == 0 && (p[7] == '\0' || IsWhiteSpace(p[7]));
            break;
        }
        if (extproc) SetMarkers(reader, nullptr, "EXTPROC", nullptr);
        else SetMarkers(reader, nullptr, "GOTO TAMRO_EXIT", ":TAMRO_EXIT");
    }
    rewind(f);
    reader->text[0] = '\0';
}

SourceReader* NewReader() {
    auto* reader = static_cast<SourceReader*>(CheckedAlloc(sizeof(SourceReader)));
    memset(reader, 0, sizeof *reader);
    return reader;
}

char* CopyMarker(const char* text, uint32_t* length) {
    if (text == nullptr) {
        *length = 0;
        return nullptr;
    }
    *length = static_cast<uint32_t>(strlen(text));
    return DuplicateString(text);
}

}  // namespace

const char StandardInputName[] = "-";

void SetHomeProgram(const char* program) { HomeProgram = program; }

char* FindExistingScript(const char* name) {
    if (name[0] == '\0' || strcmp(name, StandardInputName) == 0) return nullptr;
    PathParts parts = SplitPath(name);
    bool hasDirectory = false;
    for (const char* p = name; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') hasDirectory = true;
    char* withExtension = nullptr;
    if (parts.nameLength > 0 && parts.extensionLength == 0) {
        size_t length = strlen(name);
        withExtension = static_cast<char*>(CheckedAlloc(length + sizeof ".qel"));
        memcpy(withExtension, name, length);
        memcpy(withExtension + length, ".qel", sizeof ".qel");
    }
    // A name with a directory part (what the kernel hands over for a "#!" script) is tried as
    // written first; a bare name with the default extension first, so that hello.qel wins
    // over a program hello beside it.
    const char* forms[2] = {hasDirectory ? name : withExtension, hasDirectory ? withExtension : name};
    char onDisk[Limits::PathBuffer];
    int found = ResolveFirstRegularFileIgnoringCase(forms, 2, onDisk, sizeof onDisk);
    free(withExtension);
    return found >= 0 ? DuplicateString(onDisk) : nullptr;
}

void OpenSourceFile(SourceReader* reader, SourceReader* parent, const char* name,
                    const char* extension, char** foundPath) {
    memset(reader, 0, sizeof *reader);
    reader->parent = parent;

    // The file name as asked for: name, with ".extension" unless it ends in it already.
    size_t nameLength = strlen(name);
    char* fileName;
    if (extension != nullptr && extension[0] == '.') ++extension;
    if (extension != nullptr && extension[0] != '\0') {
        size_t extensionLength = strlen(extension);
        bool present = nameLength > extensionLength &&
                       name[nameLength - extensionLength - 1] == '.' &&
                       EndsWithIgnoringCase(name, nameLength, extension);
        if (present) {
            fileName = DuplicateString(name);
        } else {
            fileName = static_cast<char*>(CheckedAlloc(nameLength + extensionLength + 2));
            memcpy(fileName, name, nameLength);
            fileName[nameLength] = '.';
            memcpy(fileName + nameLength + 1, extension, extensionLength + 1);
        }
    } else {
        fileName = DuplicateString(name);
    }
    // Held by the reader from here on, so that nothing is lost when message 54 ends the program.
    reader->fileName = fileName;
    reader->ownsFileName = true;

    errno = 0;
    FILE* file = fileName[0] != '\0' ? OpenFileIgnoringCase(fileName, "r") : nullptr;
    // Why the file as named did not open, when it is there but cannot be read (a directory, no
    // permission): said instead of "not found" if the search finds no other.
    int namedError = file == nullptr && errno != ENOENT && errno != ENOTDIR ? errno : 0;
    char* found = nullptr;
    bool inScriptDirectory = false;
    if (file != nullptr) {
        found = DuplicateString(fileName);
    } else if (fileName[0] != '\0' && fileName[0] != '/' && fileName[0] != '\\') {
        found = TrySingleDirectory(ScriptDirectory, fileName, &file);
        inScriptDirectory = found != nullptr;
        if (found == nullptr) found = TryDirectoryList(getenv("QELPATH"), fileName, &file);
        if (found == nullptr) {
            MakeHomeDirectory();
            found = TrySingleDirectory(HomeDirectory, fileName, &file);
        }
        if (found == nullptr) found = TryDirectoryList(getenv("PATH"), fileName, &file);
    }
    if (file == nullptr && namedError != 0) ReportError(125, fileName, strerror(namedError));
    if (file == nullptr) ReportError(54, fileName);

    // The found path and the markers name the file as it is on disk (hello.qel, whether it was
    // asked for as hello, hello.QEL or HELLO.qel), so that editors and tools find it. The
    // markers keep the path as it was named, with its directories (the described report shows
    // the base name, the tool form the path); a file found in the script's directory is named
    // from the directory of the main script as that was named.
    char* onDisk = NameOnDisk(found);
    free(found);
    found = onDisk;
    if (inScriptDirectory) {
        const char* rest = TrailingComponents(found, CountComponents(fileName));
        free(fileName);
        size_t directoryLength = strlen(ScriptDirectoryNamed), restLength = strlen(rest);
        fileName = static_cast<char*>(CheckedAlloc(directoryLength + restLength + 1));
        memcpy(fileName, ScriptDirectoryNamed, directoryLength);
        memcpy(fileName + directoryLength, rest, restLength + 1);
    } else {
        free(fileName);
        fileName = DuplicateString(found);
    }
    reader->fileName = fileName;
    reader->file = file;
    reader->text = static_cast<char*>(CheckedAlloc(Limits::SourceLineBuffer));
    reader->text[0] = '\0';
    reader->position = reader->text;
    if (foundPath != nullptr) *foundPath = found;
    else free(found);
}

SourceReader* OpenMainSource(const char* sourceName, char** foundPath) {
    *foundPath = nullptr;
    SourceBytesRead = 0;
    SourceReader* reader = NewReader();
    CurrentReader = reader;
    const char* extension = nullptr;
    size_t nameLength = sourceName != nullptr ? strlen(sourceName) : 0;

    if (sourceName != nullptr && strcmp(sourceName, StandardInputName) == 0) {
        // "-": the whole source from standard input, named "-" in locations and argv[0].
        reader->file = stdin;
        reader->fileName = DuplicateString(StandardInputName);
        reader->ownsFileName = true;
        reader->text = static_cast<char*>(CheckedAlloc(Limits::SourceLineBuffer));
        reader->text[0] = '\0';
        reader->position = reader->text;
        *foundPath = DuplicateString(StandardInputName);
        extension = "QEL";
    } else if (char* existing = sourceName != nullptr ? FindExistingScript(sourceName) : nullptr) {
        // An existing file is the script whatever its name: a CMD file by its extension, any
        // other one (x.qel, an executable script without extension, notes.txt) a script file.
        MainSourceName = existing;
        OpenSourceFile(reader, nullptr, existing, nullptr, foundPath);
        extension = EndsWithIgnoringCase(existing, strlen(existing), ".CMD") ? "CMD" : "QEL";
        free(MainSourceName);
        MainSourceName = nullptr;
        SetScriptDirectory(*foundPath);
    } else {
        if (EndsWithIgnoringCase(sourceName != nullptr ? sourceName : "", nameLength, ".QEL"))
            extension = "QEL";
        else if (EndsWithIgnoringCase(sourceName != nullptr ? sourceName : "", nameLength, ".CMD"))
            extension = "CMD";

        if (extension == nullptr) {
            // Command-line text: one line, no file, no name.
            size_t length = CommandText.text != nullptr ? CommandText.length : 0;
            reader->text = CopyString(CommandText.text != nullptr ? CommandText.text : "", length);
            reader->position = reader->text;
            return reader;
        }

        // x.qel.qel names the file x.QEL: the extension is cut as often as it is repeated.
        while (EndsWithIgnoringCase(sourceName, nameLength, extension) && nameLength >= 4 &&
               sourceName[nameLength - 4] == '.')
            nameLength -= 4;
        MainSourceName = CopyString(sourceName, nameLength);
        // The extension as it was typed (nosuch.qel is named so when it cannot be found).
        OpenSourceFile(reader, nullptr, MainSourceName, sourceName + strlen(sourceName) - 3, foundPath);
        free(MainSourceName);
        MainSourceName = nullptr;
        SetScriptDirectory(*foundPath);
    }

    if (extension[0] == 'C') {
        SetCommandFileMarkers(reader);
    } else {
        // "#!" on line 1 makes the file directly executable; the line still counts. What was
        // read is pushed back (standard input cannot be rewound, and a file need not be read
        // again: the two characters are still in the stream's buffer).
        int first = getc(reader->file);
        int second = first == '#' ? getc(reader->file) : EOF;
        if (first == '#' && second == '!') {
            SkipPhysicalLine(reader);
            reader->lineNumber = 1;
        } else {
            if (second != EOF) ungetc(second, reader->file);
            if (first != EOF) ungetc(first, reader->file);
        }
    }
    if (!ReadSourceLine(reader)) {
        reader->text[0] = '\0';
        reader->position = reader->text;
    }
    return reader;
}

bool ReadSourceLine(SourceReader* reader) {
    if (reader->file == nullptr) return false;
    bool open = reader->lineNumber != 0 || reader->startMarker == nullptr;
    for (;;) {
        CheckPendingSignal();  // a long compilation (or an endless source) still ends on a signal
        if (!ReadPiece(reader)) {
            // Later calls find nothing more either.
            CloseReaderFile(reader);
            reader->text[0] = '\0';
            reader->position = reader->text;
            return false;
        }
        ++reader->lineNumber;
        char* p = reader->text;
        // The UTF-8 byte order mark that some editors write first is no text of the script (it
        // would begin the first name: "main" would be no main).
        if (reader->lineNumber == 1 && strncmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        while (IsWhiteSpace(*p)) ++p;
        if (*p == '\0') continue;
        if (!open) {
            if (CompareIgnoringCase(p, reader->startMarker, reader->startLength) == 0) open = true;
            continue;
        }
        if (reader->endMarker != nullptr &&
            CompareIgnoringCase(p, reader->endMarker, reader->endLength) == 0) {
            if (reader->startMarker == nullptr) {
                CloseReaderFile(reader);
                reader->text[0] = '\0';
                reader->position = reader->text;
                return false;
            }
            open = false;
            continue;
        }
        if (reader->prefix != nullptr) {
            if (CompareIgnoringCase(p, reader->prefix, reader->prefixLength) != 0) continue;
            p += reader->prefixLength;
            if (*p == '\0') continue;
        }
        reader->position = p;
        return true;
    }
}

SourceReader* OpenTextReader(SourceReader* parent, const char* text, size_t length) {
    SourceReader* reader = NewReader();
    reader->parent = parent;
    reader->text = CopyString(text, length);
    reader->position = reader->text;
    if (parent != nullptr) {
        reader->fileName = parent->fileName;
        reader->lineNumber = parent->lineNumber;
    }
    return reader;
}

void SetMarkers(SourceReader* reader, const char* prefix, const char* startMarker,
                const char* endMarker) {
    free(reader->prefix);
    free(reader->startMarker);
    free(reader->endMarker);
    reader->prefix = CopyMarker(prefix, &reader->prefixLength);
    reader->startMarker = CopyMarker(startMarker, &reader->startLength);
    reader->endMarker = CopyMarker(endMarker, &reader->endLength);
}

void FreeReader(SourceReader* reader) {
    CloseReaderFile(reader);
    if (reader->ownsFileName) free(reader->fileName);
    free(reader->text);
    free(reader->prefix);
    free(reader->startMarker);
    free(reader->endMarker);
    free(reader);
}
