// driver/commandline.h — the command line: what is run and with which arguments, the usage
// screen. Sets the compiler's CommandText.
#pragma once
#include <cstdio>

// Takes the command line apart (trimming, enclosing quotes, the prompt when allowed and the
// text is empty) and adds the default extension to a script name that has none, unless the
// name (or "-", standard input) is the script as it stands (FindExistingScript). A first
// argument --help or -h prints the usage screen, --version the banner line; nothing is run. argc, argv
// and rebuilt are updated in place: when a new vector is built it and its strings are
// CheckedAlloc'd, argc + 1 slots with a null last, and *rebuilt becomes true (a vector that
// was rebuilt before is freed). Sets CommandText. True when there is something to run.
bool ProcessCommandLine(int* argc, char*** argv, bool* rebuilt, bool allowPrompt);
// The same on a given argument text (as DosGetInfoBlocks reports it); the prompt line, when
// one is needed, is read from `input`.
bool ProcessCommandText(const char* text, int* argc, char*** argv, bool* rebuilt, bool allowPrompt,
                        FILE* input);
// Frees a vector that ProcessCommandLine built.
void FreeArgumentVector(int argc, char** argv);
// Prints the usage screen to standard output.
void ShowUsage();
