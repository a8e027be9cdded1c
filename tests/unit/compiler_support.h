// tests/unit/compiler_support.h — compiling texts and files in a unit test, and rendering the
// token lists the compiler made, so that tests compare whole lists as one string.
#pragma once
#include <string>

struct CodeToken;

// Compiles text as command-line source (no file). Functions stay registered: the newest
// of a name is found first.
void CompileText(const char* text);
// Compiles a script file (the source name as the command line gives it); returns the path
// the file was found under.
std::string CompileFileNamed(const char* sourceName);

// The token list of the function registered under name (newest first), from its head:
// tokens separated by ", "; a file marker as "file NAME", a line marker as "line N",
// other tokens by code and value ("5 x", "6 int 2", "6 string \"ab\"", "6 byte 'a'",
// "6 bytes 97 98"), a link as "->k" with k the partner's position in the list.
std::string RenderFunction(const char* name);

// A scratch directory removed at the end of the test; files are made inside it.
struct ScratchDirectory {
    std::string path;
    ScratchDirectory();
    ~ScratchDirectory();
    std::string Write(const char* name, const std::string& content) const;  // full path
};

// Runs the body with the current directory changed to directory.
struct WorkingDirectory {
    std::string saved;
    explicit WorkingDirectory(const std::string& directory);
    ~WorkingDirectory();
};
