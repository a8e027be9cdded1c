// builtins/system.cpp — the operating-system table: ESet, atexit and exit, and the list of
// exit functions. Relies on the environment's SET file writer and the installed program exit.
#include <cstdlib>

#include "base/memory.h"
#include "base/messages.h"
#include "builtins/builtin.h"
#include "os2/dynamiclink.h"
#include "os2/os2.h"
#include "pmbridge/client.h"
#include "values/environment.h"

namespace {

struct ExitHandler {
    ExitHandler* next;
    FunctionObject* function;
};
ExitHandler* ExitHandlerList = nullptr;
bool HandlersTaken = false;  // from the first TakeExitHandler on; later atexit calls are dropped

// ESet(file): writes the SET file; 1 when written, 0 when it cannot be opened.
void SystemESet() {
    SetIntegerResult(WriteSetFile(static_cast<const char*>(ValuePointer(GetParameter(0, Requirement::ByteString)))));
}

// atexit(name): the function is looked up now (message 44) and runs at the end of the run.
void SystemAtexit() {
    const char* name = static_cast<const char*>(ValuePointer(GetParameter(0, Requirement::ByteString)));
    AddExitHandler(FindFunction(name, true));
}

// exit(code): the exit sequence with the code; message 13 from an exit function.
void SystemExit() { ExitProgram(GetInt(GetParameter(0, Requirement::Numeric))); }

}  // namespace

void AddExitHandler(FunctionObject* function) {
    if (HandlersTaken) return;
    auto* handler = static_cast<ExitHandler*>(CheckedAlloc(sizeof(ExitHandler)));
    handler->function = function;
    handler->next = ExitHandlerList;
    ExitHandlerList = handler;
}

void ForgetExitHandlers() {
    while (ExitHandler* handler = ExitHandlerList) {
        ExitHandlerList = handler->next;
        free(handler);
    }
    HandlersTaken = false;
}

FunctionObject* TakeExitHandler() {
    HandlersTaken = true;
    ExitHandler* handler = ExitHandlerList;
    if (handler == nullptr) return nullptr;
    ExitHandlerList = handler->next;
    FunctionObject* function = handler->function;
    free(handler);
    return function;
}

const BuiltinEntry SystemTable[] = {
    {"processlist", SystemProcesslist, 0, 1},       // array of {id, parent, name[, Threads]}, or 0
    {"ESet", SystemESet, 1, 1},                     // 1 written / 0 not
    {"DynamicLink", SystemDynamicLink, 3, -1},      // the entry's 32-bit result
    {"PMDynamicLink", SystemPMDynamicLink, 3, -1},  // the same, called inside Tamro2PM
    {"Info", SystemInfo, 0, 0},                     // {Process, Session, WinHandle, SwitchHandle, hab}
    {"PMInfo", SystemPMInfo, 0, 0},                 // the same, of Tamro2PM
    {"PMpeek", SystemPMpeek, 1, 2},                 // value read in Tamro2PM
    {"PMpoke", SystemPMpoke, 2, 3},                 // address after the bytes written
    {"atexit", SystemAtexit, 1, 1},                 // no result
    {"exit", SystemExit, 1, 1},                     // does not return
    {"somMethod", SystemSomMethod, 2, -1},          // message 102, always
    {nullptr, nullptr, 0, 0},
};
