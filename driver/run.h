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
// Compiles and runs the script file as `tamro path` does (the global code, main, the exit
// sequence), in a process that has been started up already. Returns only through the handler
// of SetProcessEnd (driver/exit.h): the fuzz targets run one input after another this way.
void RunScriptFile(const char* path);
