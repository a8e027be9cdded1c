// compiler/source.h — source readers: the main source, include files and macro texts.
// Finds script files along the search path and delivers their usable lines one at a time.
#pragma once
#include <cstdint>
#include <cstdio>

#include "base/limits.h"

// One text being compiled. Readers form a stack through parent: the main source at the
// bottom, then an include file or a macro text for each one being read.
struct SourceReader {
    SourceReader* parent;   // reader to return to when this one ends; null for the main source
    char* text;             // owned: the line buffer of a file, or a copy of the whole text
    char* position;         // scan position in text (moved by the tokenizer and the directives)
    char* fileName;         // name for the markers; owned by file readers, a macro reader
                            // shares its parent's; null for command-line text
    uint32_t lineNumber;    // lines read from the file (0 before the first and for text)
    FILE* file;             // open stream, or null for in-memory text
    char* prefix;           // owned: text every taken line begins with, or null
    char* startMarker;      // owned: a line beginning with it opens the taken region, or null
    char* endMarker;        // owned: a line beginning with it closes the region, or null
    uint32_t prefixLength;  // lengths of the three texts, 0 when absent
    uint32_t startLength;
    uint32_t endLength;
    bool ownsFileName;      // a file reader: fileName is its own (macro readers share theirs)
};

// The command text: the process's argument text (or the line typed at the prompt), trimmed
// and unquoted by the command line's processing (driver/). Points into text owned elsewhere;
// not zero-terminated at `length`. The whole text is the source code when argv[1] names no
// script file.
struct CommandTextRange {
    const char* text;
    uint32_t length;
};
extern CommandTextRange CommandText;

// Full path of the directory holding the interpreter executable, without a trailing '/'
// (except for the root itself): the last place but PATH where sources are looked for. Made
// from the executable's path when the search first needs it, after SetHomeProgram (finding the
// executable's path costs a look into /proc that most runs do without); "." until then.
extern char HomeDirectory[Limits::PathBuffer];
// Called at start-up with argv[0]: HomeDirectory is made when first needed, from the
// executable's path, or from this name where the system cannot tell that path.
void SetHomeProgram(const char* program);

// Full path of the main script's directory; empty until a main script file is opened.
extern char ScriptDirectory[Limits::PathBuffer];
// The reader the tokenizer takes its text from; an include makes its new reader current.
extern SourceReader* CurrentReader;

// The script name that stands for standard input: "-". The script is then read from standard
// input to its end, and "-" is its name in error locations and argv[0].
extern const char StandardInputName[];

// The existing regular file that a command-line script name denotes (FindExistingScript), as
// its name is on disk (found ignoring case), in an owned copy; null when there is none. A name
// with a directory part is tried as written, then with ".qel" added; a bare name with ".qel"
// first, then as written. ".qel" is only added to a name without extension.
char* FindExistingScript(const char* name);

// Opens the main source and makes it CurrentReader: "-" is standard input; a name that
// FindExistingScript finds is that file (with the batch/REXX/EXTPROC markers when it ends in
// ".CMD", every line otherwise); else a ".QEL" or ".CMD" name (any case) is a script file,
// found along the search path; anything else (or null) is the command-line text (CommandText).
// Sets ScriptDirectory. *foundPath receives an owned copy of the path the file was opened
// under, with its name as it is on disk ("-" for standard input), or null for text. The reader
// stands on its first usable line (an empty line when there is none). Ends the program with
// message 54.
SourceReader* OpenMainSource(const char* sourceName, char** foundPath);

// Initialises reader over the named file, searched for in the current directory, then
// ScriptDirectory, QELPATH, HomeDirectory and PATH (absolute names only as given); the
// extension (a leading '.' dropped) is added unless the name ends in it. The reader's file
// name (for the markers) is the base name of the file as it is on disk. foundPath, when
// given, receives an owned copy of the path opened, with the name as it is on disk. Ends the
// program with message 54, or 125 with the system's reason when the file as named is there but
// cannot be read (a directory, no permission) and the search finds no other.
void OpenSourceFile(SourceReader* reader, SourceReader* parent, const char* name,
                    const char* extension, char** foundPath);

// Reads the next usable line into text, with position after its leading white space and
// the prefix; false when the reader has no further line.
bool ReadSourceLine(SourceReader* reader);

// A new reader over a copy of text (length bytes), with the parent's file name (shared) and
// line number; used for macro texts.
SourceReader* OpenTextReader(SourceReader* parent, const char* text, size_t length);

// Stores owned copies of the three marker texts and their lengths (null: absent).
void SetMarkers(SourceReader* reader, const char* prefix, const char* startMarker,
                const char* endMarker);

// Frees the texts of the reader and the record; a file reader also closes its file and
// frees its file name.
void FreeReader(SourceReader* reader);
