// driver/commandline.h — the command line: what is run and with which arguments, the usage
// screen. Sets the compiler's CommandText.
#pragma once
#include <cstdint>
#include <cstdio>

// What an empty command line (after the options) does.
enum class WithoutArguments : uint8_t {
    Prompt = 0,      // the usage screen, then one line at the "Code: " prompt (a terminal)
    ReadScript = 1,  // the whole of standard input is the script, as with "-" (a pipe, a file)
    RunNothing = 2,  // nothing to run
    // Prompt when standard input is a terminal, else ReadScript: decided only when the command
    // line is empty (a look at standard input that other runs do without).
    PromptAtTerminal = 3,
};

// Takes the command line apart: the leading options (--help and -h print the usage screen,
// --version the banner line, and nothing is run; --messages=gnu or =default chooses the form
// of the reports, message 122 for another form; --check and --strict ask for the check, and
// nothing is run), trimming, enclosing quotes, what an empty
// command line does (standard input a terminal: the prompt; else standard input is the
// script), and adds the default extension to a script name that has none, unless the name (or
// "-", standard input) is the script as it stands (FindExistingScript). argc, argv and rebuilt
// are updated in place: when a new vector is built it and its strings are CheckedAlloc'd,
// argc + 1 slots with a null last, and *rebuilt becomes true (a vector that was rebuilt before
// is freed). Sets CommandText. True when there is something to run. Without allowPrompt an
// empty command line runs nothing.
bool ProcessCommandLine(int* argc, char*** argv, bool* rebuilt, bool allowPrompt);
// The same on a given argument text (as DosGetInfoBlocks reports it: argv[1] ... joined by
// single blanks); an empty one does what `without` says, the prompt line read from `input`.
bool ProcessCommandText(const char* text, int* argc, char*** argv, bool* rebuilt,
                        WithoutArguments without, FILE* input);
// Set by the options --check and --strict: the arguments after the options are the files to
// check (driver/check.h), and ProcessCommandLine reports nothing to run.
extern bool CheckWanted;
extern bool CheckStrict;
// The name under which `tamro NAME` runs the script named alone: NAME, or NAME with ".qel"
// added where the command line adds it (an owned copy). What --check checks.
char* ScriptNameAsRun(const char* name);
// Frees a vector that ProcessCommandLine built.
void FreeArgumentVector(int argc, char** argv);
// Prints the usage screen to standard output.
void ShowUsage();
