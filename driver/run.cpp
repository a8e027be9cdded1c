// driver/run.cpp — the run sequence: start-up, command line, usage screen, exit sequence, and
// the end-after-error sequence. Relies on the compiler, the interpreter and platform/.
#include "driver/run.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin.h"
#include "clib/clib.h"
#include "compiler/compile.h"
#include "compiler/macros.h"
#include "driver/environment.h"
#include "driver/messages.h"
#include "driver/stackcheck.h"
#include "interp/interp.h"
#include "platform/process.h"
#include "platform/stack.h"
#include "values/value.h"

CommandTextRange CommandText = {"", 0};
char HomeDirectory[Limits::PathBuffer] = ".";
int ExitInProgress = 0;
char* StackLimit = nullptr;

namespace {

// ---- Command line ------------------------------------------------------------------------

constexpr char DefaultExtension[] = "QEL";

// The characters that make a command-line word source code rather than a file name.
constexpr char OperatorSet[] = "+-<>&|=!*/%^~?:,{};()[].#'\"`";
static_assert(sizeof(OperatorSet) - 1 == 28, "the operator set has 28 characters");

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
inline bool IsOperatorCharacter(char c) { return c != '\0' && strchr(OperatorSet, c) != nullptr; }

// '/' separates directories on this system, so it counts as a path character in both tests
// of the default-extension decision, as '\' does.
bool LooksLikeFileName(const char* word) {
    for (const char* p = word; *p != '\0'; ++p)
        if (IsOperatorCharacter(*p) && *p != ':' && *p != '.' && *p != '/') return false;
    return true;
}
bool StartsLikeSourceText(const char* word) { return IsOperatorCharacter(word[0]) && word[0] != '/'; }

CommandTextRange TrimOnce(CommandTextRange t) {
    while (t.length > 0 && IsBlank(t.text[0])) ++t.text, --t.length;
    while (t.length > 0 && IsBlank(t.text[t.length - 1])) --t.length;
    return t;
}

// Drops surrounding blanks, then one pair of enclosing quotes (and the blanks inside them).
CommandTextRange TrimAndUnquote(CommandTextRange t) {
    t = TrimOnce(t);
    if (t.length > 1 && (t.text[0] == '"' || t.text[0] == '\'') && t.text[t.length - 1] == t.text[0]) {
        ++t.text;
        t.length -= 2;
        t = TrimOnce(t);
    }
    return t;
}

// Reads one line (without its line break) into a buffer that starts at the fixed prompt size
// and grows as the line needs, so a long line is kept whole. Null at end of input.
const char* ReadPromptLine(FILE* input, uint32_t* length) {
    static char fixedBuffer[Limits::PromptBuffer];
    static char* buffer = fixedBuffer;
    static size_t capacity = sizeof(fixedBuffer);
    size_t n = 0;
    int c = getc(input);
    if (c == EOF) return nullptr;
    for (; c != EOF && c != '\n'; c = getc(input)) {
        if (n + 1 >= capacity) {
            if (capacity > UINT32_MAX / 4) ReportError(67);
            size_t grown = capacity * 2;
            char* bigger = static_cast<char*>(CheckedRealloc(buffer == fixedBuffer ? nullptr : buffer, grown));
            if (buffer == fixedBuffer) memcpy(bigger, fixedBuffer, n);
            buffer = bigger;
            capacity = grown;
        }
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    *length = static_cast<uint32_t>(n);
    return buffer;
}

// Splits a typed line into words: a word in double quotes runs to the next quote (or the end)
// without the quotes, any other word to the next blank.
char** SplitTypedLine(const char* program, CommandTextRange t, int* count) {
    size_t slots = 2;
    for (uint32_t i = 0; i < t.length; ++i)
        if (IsBlank(t.text[i]) || t.text[i] == '"') ++slots;
    auto** vector = static_cast<char**>(CheckedAlloc((slots + 1) * sizeof(char*)));
    int n = 0;
    vector[n++] = DuplicateString(program);
    uint32_t i = 0;
    while (i < t.length) {
        uint32_t start, end;
        if (t.text[i] == '"') {
            start = ++i;
            while (i < t.length && t.text[i] != '"') ++i;
            end = i;
            if (i < t.length) ++i;  // the closing quote
        } else {
            start = i;
            while (i < t.length && !IsBlank(t.text[i])) ++i;
            end = i;
        }
        vector[n++] = CopyString(t.text + start, end - start);
        while (i < t.length && IsBlank(t.text[i])) ++i;
    }
    vector[n] = nullptr;
    *count = n;
    return vector;
}

bool NeedsDefaultExtension(int argc, char** argv) {
    if (argc < 2 || !LooksLikeFileName(argv[1])) return false;
    PathParts parts = SplitPath(argv[1]);
    if (parts.nameLength == 0 || parts.extensionLength != 0) return false;
    return argc == 2 || !StartsLikeSourceText(argv[2]);
}

char** AddDefaultExtension(int argc, char** argv) {
    auto** vector = static_cast<char**>(CheckedAlloc((static_cast<size_t>(argc) + 1) * sizeof(char*)));
    for (int i = 0; i < argc; ++i) vector[i] = DuplicateString(argv[i]);
    size_t length = strlen(argv[1]);
    char* name = static_cast<char*>(CheckedAlloc(length + sizeof(DefaultExtension) + 1));
    memcpy(name, argv[1], length);
    name[length] = '.';
    memcpy(name + length + 1, DefaultExtension, sizeof(DefaultExtension));
    free(vector[1]);
    vector[1] = name;
    vector[argc] = nullptr;
    return vector;
}

// ---- Exit functions and the ways out ----------------------------------------------------

struct ExitHandler {
    ExitHandler* next;
    FunctionObject* function;
};
ExitHandler* ExitHandlerList = nullptr;
bool HandlersRunning = false;  // from the first RunExitHandlers on; later atexit calls are dropped

// The shallow point of the interpreter stack that the exit sequence and the end-after-error
// sequence go back to, so they run with the whole stack free whatever depth they came from.
enum : int { JumpExit = 1, JumpAbort = 2 };
jmp_buf BaseJump;
bool BaseJumpReady = false;
int32_t PendingExitCode = 0;

// The running exit function, abandoned when it fails after a fatal error.
jmp_buf HandlerJump;
bool HandlerJumpReady = false;

bool StreamsClosed = false;
bool ShutdownDone = false;

void CloseStreamsOnce() {
    if (StreamsClosed) return;
    StreamsClosed = true;  // set first: a failure while closing must not close again
    CloseAllStreams();
}

// A call that was left by a long jump restored nothing: forget its frame and pending result.
void ForgetAbandonedCalls(const CallFrame& frame) {
    Frame = frame;
    ResultVariable = nullptr;
}

void RunOneExitHandler(FunctionObject* function) {
    const CallFrame frameBefore = Frame;
    if (setjmp(HandlerJump) != 0) {
        HandlerJumpReady = false;
        ForgetAbandonedCalls(frameBefore);
        return;
    }
    HandlerJumpReady = true;
    VariableStack stack;
    InitStack(&stack);
    CallFunction(function, &stack, 0);
    ClearStack(&stack, false);
    HandlerJumpReady = false;
}

[[noreturn]] void FinishExit(int32_t code) {
    RunExitHandlers();
    CloseStreamsOnce();
    WriteSetFileAtExit();
    FinalExit(code);
}

[[noreturn]] void FinishAbort() {
    CloseStreamsOnce();
    FinalExit(1);
}

// ---- Start-up and running ---------------------------------------------------------------

int ProcessArgc = 0;
char** ProcessArgv = nullptr;
bool ArgvRebuilt = false;

void ComputeHomeDirectory(const char* program) {
    const char* path = ExecutablePath();
    if (path[0] == '\0') path = program;  // no /proc: the name the program was started by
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

// Start-up steps 5 to 11: compile, run the global code and main. Returns the exit code.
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

int32_t (*GuardedBody)() = nullptr;

// Runs on the interpreter stack; every way out of the program passes through here.
void RunGuardedBody(void*) {
    switch (setjmp(BaseJump)) {
        case 0:
            BaseJumpReady = true;
            ExitProgram(GuardedBody());
        case JumpExit:
            ForgetAbandonedCalls(CallFrame{nullptr, 0, nullptr, nullptr});
            FinishExit(PendingExitCode);
        default:
            ForgetAbandonedCalls(CallFrame{nullptr, 0, nullptr, nullptr});
            FinishAbort();
    }
}

}  // namespace

// ---- Public operations --------------------------------------------------------------------

bool ProcessCommandText(const char* text, int* argc, char*** argv, bool* rebuilt, bool allowPrompt,
                        FILE* input) {
    CommandText = TrimAndUnquote(CommandTextRange{text, static_cast<uint32_t>(strlen(text))});
    if (CommandText.length == 0 && allowPrompt) {
        ShowUsage();
        fputs("\nCode: ", stdout);
        fflush(stdout);
        uint32_t length;
        const char* line = ReadPromptLine(input, &length);
        if (line != nullptr) CommandText = TrimAndUnquote(CommandTextRange{line, length});
    }
    if (CommandText.length > 0 && *argc < 2) {
        const char* program = (*argc > 0 && (*argv)[0] != nullptr) ? (*argv)[0] : "";
        int count;
        char** vector = SplitTypedLine(program, CommandText, &count);
        if (*rebuilt) FreeArgumentVector(*argc, *argv);
        *argc = count;
        *argv = vector;
        *rebuilt = true;
    }
    if (NeedsDefaultExtension(*argc, *argv)) {
        char** vector = AddDefaultExtension(*argc, *argv);
        if (*rebuilt) FreeArgumentVector(*argc, *argv);
        *argv = vector;
        *rebuilt = true;
    }
    return CommandText.length > 0 || *argc > 1;
}

bool ProcessCommandLine(int* argc, char*** argv, bool* rebuilt, bool allowPrompt) {
    PIB* process;
    APIRET rc = DosGetInfoBlocks(nullptr, &process);
    if (rc != NO_ERROR) ReportError(117, static_cast<int>(rc));
    // The argument text follows the program name in the command-line block.
    const char* arguments = process->pib_pchcmd + strlen(process->pib_pchcmd) + 1;
    return ProcessCommandText(arguments, argc, argv, rebuilt, allowPrompt, stdin);
}

void FreeArgumentVector(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) free(argv[i]);
    free(argv);
}

void ShowUsage() {
    PrintMessage(1, Limits::VersionMajor, Limits::VersionMinor, Limits::ReleaseLabel);
    PrintMessage(5);
    PrintMessage(6);
    PrintMessage(7, DefaultExtension);
    PrintMessage(8, "CMD", "GOTO TAMRO_EXIT", ":TAMRO_EXIT");
    PrintMessage(9, "CMD", "SIGNAL TAMRO_EXIT", "TAMRO_EXIT:");
    PrintMessage(10);
    PrintMessage(11);
    PrintMessage(12);
    PrintMessage(2);
    PrintMessage(3);
    PrintMessage(4);
}

void RunProgram(int argc, char** argv) {
    InstallOutOfMemoryHandler();
    static char* noArguments[] = {const_cast<char*>(""), nullptr};
    if (argc < 1 || argv[0] == nullptr) {  // started with an empty argument vector
        argc = 1;
        argv = noArguments;
    }
    ComputeHomeDirectory(argv[0]);
    CreateEnvironmentScope();
    ProcessArgc = argc;
    ProcessArgv = argv;
    if (!ProcessCommandLine(&ProcessArgc, &ProcessArgv, &ArgvRebuilt, true)) ExitProgram(0);
    RunGuarded(CompileAndRun);
}

void RunGuarded(int32_t (*body)()) {
    StackRegion region;
    if (!CreateStack(&region, Limits::InterpreterStack)) ReportError(67);
    StackLimit = region.low;
    SetThreadStackBounds(region.low, region.high);
    GuardedBody = body;
    RunOnStack(&region, RunGuardedBody, nullptr);
    FinalExit(1);  // not reached: the guarded body never returns
}

void ExitProgram(int32_t code) {
    // After a fatal error an exit function that calls exit is abandoned without a report.
    if (ExitInProgress || ErrorInProgress) ReportError(13);
    ExitInProgress = 1;
    PendingExitCode = code;
    if (BaseJumpReady) longjmp(BaseJump, JumpExit);
    FinishExit(code);
}

void FinalExit(int32_t code) {
    RunExitHandlers();
    if (!ShutdownDone) {
        ShutdownDone = true;
        ShutdownSystemBindings();
    }
    exit(code);
}

void RunExitHandlers() {
    HandlersRunning = true;
    while (ExitHandlerList != nullptr) {
        ExitHandler* handler = ExitHandlerList;
        ExitHandlerList = handler->next;
        FunctionObject* function = handler->function;
        free(handler);
        RunOneExitHandler(function);
    }
}

void AddExitHandler(FunctionObject* function) {
    if (HandlersRunning) return;
    auto* handler = static_cast<ExitHandler*>(CheckedAlloc(sizeof(ExitHandler)));
    handler->function = function;
    handler->next = ExitHandlerList;
    ExitHandlerList = handler;
}

void AbortProgram(int report) {
    if (!ErrorInProgress) {
        ErrorInProgress = 1;
        if (report == 1) {
            fputs("\a\a", stderr);
            const char* file;
            uint32_t line;
            if (GetErrorLocation(&file, &line)) fprintf(stderr, GetMessageText(68), file, line);
        }
        // The first error leaves everything, a running exit function included.
        HandlerJumpReady = false;
    } else if (HandlerJumpReady) {
        longjmp(HandlerJump, 1);  // an exit function failed after the fatal error: the next one runs
    }
    if (BaseJumpReady) longjmp(BaseJump, JumpAbort);
    FinishAbort();
}
