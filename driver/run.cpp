// driver/run.cpp — the run sequence: start-up, compiling, the global code and main.
// Relies on every floor below; installs the hooks through which they reach up.
#include "driver/run.h"

#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/safepoint.h"
#include "base/stackcheck.h"
#include "base/text.h"
#include "builtins/builtin.h"
#include "compiler/compile.h"
#include "compiler/macros.h"
#include "compiler/source.h"
#include "driver/check.h"
#include "driver/commandline.h"
#include "driver/exit.h"
#include "interp/call.h"
#include "platform/process/process.h"
#include "platform/process/signals.h"
#include "values/environment.h"
#include "values/value.h"

namespace {


int ProcessArgc = 0;
char** ProcessArgv = nullptr;
bool ArgvRebuilt = false;

// Element i of argv: the string with its terminating zero, through an element reference.
void StoreArgument(Variable* argv, int32_t i, const char* text) {
    Variable element;
    MakeReference(&element, nullptr, argv, i, true);
    StoreElements(&element, text, 0, static_cast<int32_t>(strlen(text) + 1));
    DestroyVariable(&element, false);
}

// Calls main(argc, argv) when the script has one; true when it returned a value (on stack).
bool CallMain(VariableStack* stack, const char* scriptPath) {
    FunctionObject* function = FindFunction("main", false);
    if (function == nullptr) return false;
    Variable* argc = CreateVariable(nullptr, nullptr, TypeCode::Int, 0);
    Variable* argv = CreateVariable(nullptr, nullptr, TypeCode::Byte, 2);
    MarkString(argv->block);
    if (scriptPath != nullptr) {
        SetInt(argc, ProcessArgc - 1);
        StoreArgument(argv, 0, scriptPath);
        for (int i = 2; i < ProcessArgc; ++i) StoreArgument(argv, i - 1, ProcessArgv[i]);
    } else {
        SetInt(argc, 1);
        StoreArgument(argv, 0, ProcessArgv[0]);
    }
    PushValue(stack, argc, Ownership::OwnsTokenAndVariable, false);
    PushValue(stack, argv, Ownership::OwnsTokenAndVariable, false);
    return CallFunction(function, stack, 2) != 0;
}

// Compiles the script, runs the global code and then main. Returns the exit code.
int32_t CompileAndRun() {
    DefineIntegerConstant("_OS2_", 1);
    DefineBuiltinConstants();
    VariableStack stack;
    InitStack(&stack);
    int32_t code = 0;
    char* scriptPath = CompileProgram(ProcessArgc >= 2 ? ProcessArgv[1] : nullptr);
    // The compiler registers the global code even when it is empty; without it nothing runs.
    FunctionObject* global = FindFunction("_GlobalInitialization", false);
    if (global != nullptr && CallFunction(global, &stack, 0)) {
        code = GetInt(EntryVariable(stack.top));
        PopEntries(&stack, 1, 1);
    }
    if (CallMain(&stack, scriptPath)) {
        code = GetInt(EntryVariable(stack.top));
        PopEntries(&stack, 1, 1);
    }
    free(scriptPath);
    if (ArgvRebuilt) FreeArgumentVector(ProcessArgc, ProcessArgv);
    ProcessArgv = nullptr;
    ProcessArgc = 0;
    ClearStack(&stack, false);
    return code;
}

}  // namespace

void InstallHooks() {
    SetErrorLocator(LocateError);
    SetFatalExit(EndAfterError);
    SetProgramExit(RunExitSequence);
    SetFunctionRegistrar(RegisterScriptFunction);
    SetBuiltinFinder(FindBuiltin);
    SetSignalEnd(EndAfterSignal);
}

void RunScriptFile(const char* path) {
    static char program[] = "tamro";
    static char* arguments[3] = {program, nullptr, nullptr};
    arguments[1] = const_cast<char*>(path);
    ProcessArgc = 2;
    ProcessArgv = arguments;
    ArgvRebuilt = false;
    RunGuarded(CompileAndRun);
}

void RunProgram(int argc, char** argv) {
    InstallHooks();
    InstallOutOfMemoryHandler();
    // SIGTERM, SIGINT and SIGHUP end the run through the exit sequence at the next safe point.
    WatchEndingSignals(&StackLimit, reinterpret_cast<char*>(UINTPTR_MAX - Limits::StackReserve));
    static char* noArguments[] = {const_cast<char*>(""), nullptr};
    if (argc < 1 || argv[0] == nullptr) {  // started with an empty argument vector
        argc = 1;
        argv = noArguments;
    }
    SetHomeProgram(argv[0]);  // HomeDirectory is made when the source search first needs it
    CreateEnvironmentScope();
    // TAMRO_MESSAGES chooses the form of the reports (any other value: the described form);
    // --messages= on the command line overrides it.
    MessageForm form;
    if (const char* chosen = getenv("TAMRO_MESSAGES"); chosen != nullptr && MessageFormNamed(chosen, &form))
        SetMessageForm(form);
    ProcessArgc = argc;
    ProcessArgv = argv;
    if (!ProcessCommandLine(&ProcessArgc, &ProcessArgv, &ArgvRebuilt, true)) {
        // --check: the arguments after the options are the files to check.
        if (CheckWanted) RunCheck(ProcessArgc - 1, ProcessArgv + 1, CheckStrict);
        ExitProgram(0);
    }
    RunGuarded(CompileAndRun);
}
