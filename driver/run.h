// driver/run.h — the run sequence: start-up, compiling and running the script.
// Relies on every floor below; the hooks they reach up through are installed here.
#pragma once

// The whole life of the program: start-up, compiling and running the script, the exit
// sequence. argc and argv are what main received. Ends the process; never returns.
[[noreturn]] void RunProgram(int argc, char** argv);
// Installs what the lower floors need from above: the error locator, the fatal and the
// program exit (base/), the function registrar (compiler/) and the built-in finder (interp/).
// RunProgram does it first; a test that runs parts of the interpreter does it too.
void InstallHooks();
