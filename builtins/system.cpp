// builtins/system.cpp — the operating-system table: ESet, and the exit built-ins of the run sequence.
// Relies on the environment's SET file writer, the run sequence's exit path and the framework.
#include "builtins/builtin.h"
#include "driver/environment.h"
#include "driver/run.h"

namespace {

// ESet(file): writes the SET file; 1 when written, 0 when it cannot be opened.
void BiESet() {
    SetIntegerResult(WriteSetFile(static_cast<const char*>(ValuePointer(GetParameter(0, Requirement::ByteString)))));
}

// atexit(name): the function is looked up now (message 44) and runs at the end of the run.
void BiAtexit() {
    const char* name = static_cast<const char*>(ValuePointer(GetParameter(0, Requirement::ByteString)));
    AddExitHandler(FindFunction(name, true));
}

// exit(code): the exit sequence with the code; message 13 from an exit function.
void BiExit() { ExitProgram(GetInt(GetParameter(0, Requirement::Numeric))); }

}  // namespace

const BuiltinEntry SystemTable[] = {
    {"ESet", BiESet, 1, 1},      // 1 written / 0 not
    {"atexit", BiAtexit, 1, 1},  // no result
    {"exit", BiExit, 1, 1},      // does not return
    {nullptr, nullptr, 0, 0},
};
