// tests/fuzz/support.cpp — the fuzz targets' shared set-up, confinement and reset.
// Relies on the hooks of every floor (base/, compiler/, interp/, driver/) and on POSIX for
// the scratch folder and the timer.
#include "tests/fuzz/support.h"

#include <csetjmp>
#include <iterator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <new>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <ctime>
#include <unistd.h>

#include "base/messages.h"
#include "base/memory.h"
#include "base/stackcheck.h"
#include "base/text.h"
#include "builtins/builtin.h"
#include "compiler/compile.h"
#include "compiler/macros.h"
#include "compiler/source.h"
#include "driver/exit.h"
#include "driver/run.h"
#include "interp/call.h"
#include "platform/files/files.h"
#include "platform/process/signals.h"
#include "values/environment.h"
#include "values/value.h"

namespace {

char Scratch[256];
size_t ScratchLength = 0;
pid_t ScratchOwner = 0;  // the process that made the folder (forked children leave it alone)
int ScratchLock = -1;    // the folder, locked for as long as its maker or a child forked from it lives

// ---- Built-ins turned off ------------------------------------------------------------------
// Those that touch the machine (other processes, memory by address, files by name outside the
// folder, the environment file) or wait (the keyboard, standard input, Suspend): to a fuzz
// input they do not exist ("Could not locate function"). The machine target turns fewer off.
constexpr const char* TurnedOffByDefault[] = {
    "spawn", "system", "processlist", "Info", "Directory",         // processes, the file system
    "DynamicLink", "PMDynamicLink", "PMpeek", "PMpoke", "PMInfo",  // code and memory by address
    "peek", "poke", "remove", "rename", "tmpnam", "ESet",         // memory, files by name
    "Suspend", "getch", "getche", "kbhit", "getchar", "gets",      // waits: time, keyboard, input
    "scanf", "vscanf", "ScreenSize", "ScreenCursor", "ScreenClear",  // the terminal
};
const char* const* TurnedOff = TurnedOffByDefault;
size_t TurnedOffCount = std::size(TurnedOffByDefault);

bool IsTurnedOff(const char* name) {
    for (size_t i = 0; i < TurnedOffCount; ++i)
        if (CompareIgnoringCase(TurnedOff[i], name) == 0) return true;
    return false;
}

// Stand-ins for built-ins: each row replaces the real row of its name (its argument counts
// kept), which stays at hand for the stand-in to call.
struct StandIn {
    const char* name;
    void (*routine)();
    BuiltinEntry row;           // what the input's call finds
    const BuiltinEntry* real;   // the real row, once the name was looked up
};
constexpr size_t MaxStandIns = 8;
StandIn StandIns[MaxStandIns];
size_t StandInCount = 0;

StandIn* StandInFor(const char* name) {
    for (size_t i = 0; i < StandInCount; ++i)
        if (CompareIgnoringCase(StandIns[i].name, name) == 0) return &StandIns[i];
    return nullptr;
}

// fclose and freopen of a standard stream would take it from the fuzzer's process too: they
// are refused (the result of a failure), every other stream goes to the real routine.
bool IsStandardStreamValue(Variable* v) {
    if (!IsScalar(v) || !IsNumericType(TypeOf(v))) return false;
    int32_t n = GetInt(v);
    return n == 98 || n == 99 || n == 100;
}

void GuardedFclose() {
    if (ArgumentCount() == 1 && IsStandardStreamValue(GetParameter(0, Requirement::AnyValue))) {
        SetIntegerResult(-1);
        return;
    }
    FuzzRealBuiltin("fclose")->routine();
}

void GuardedFreopen() {
    if (ArgumentCount() == 3 && IsStandardStreamValue(GetParameter(2, Requirement::AnyValue))) {
        SetIntegerResult(0);
        return;
    }
    FuzzRealBuiltin("freopen")->routine();
}

FunctionObject* FindAllowedBuiltin(const char* name) {
    if (IsTurnedOff(name)) return nullptr;
    FunctionObject* f = FindBuiltin(name);
    if (f == nullptr) return nullptr;
    auto* builtin = reinterpret_cast<BuiltinFunction*>(f);
    if (StandIn* s = StandInFor(name); s != nullptr && builtin->entry != &s->row) {
        s->real = builtin->entry;
        s->row = {s->name, s->routine, s->real->minArgs, s->real->maxArgs};
        builtin->entry = &s->row;
    }
    return f;
}

// ---- The folder ------------------------------------------------------------------------------
// Files are opened only inside the scratch folder: a name without a directory, or a path into
// the folder; nothing with "..". Devices, /proc and the rest of the machine stay out of reach.
bool InsideScratch(const char* path, const char*) {
    if (strstr(path, "..") != nullptr) return false;
    if (strncmp(path, Scratch, ScratchLength) == 0 && path[ScratchLength] == '/')
        path += ScratchLength + 1;
    return strpbrk(path, "/\\:") == nullptr && path[0] != '\0';
}


int RemoveEntry(const char* path, const struct stat*, int, FTW*) { return remove(path); }

void RemoveTree(const char* path) { nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT); }

// ---- Folders of processes that are gone ----------------------------------------------------
// A process killed outright (SIGKILL: a test's timeout, a stopped job) leaves its folder behind.
// The lock on a folder goes with the last process that holds it however that ended, so each
// set-up removes the folders of this name and user that no one holds, except an empty one made
// in the last minute: its maker may not have locked it yet.
constexpr char ScratchPrefix[] = "tamro-fuzz.";
constexpr size_t ScratchNameLength = sizeof ScratchPrefix - 1 + 6;  // mkdtemp's six characters
constexpr time_t FreshFolderSeconds = 60;

bool IsEmptyFolder(int fd) {
    DIR* dir = fdopendir(dup(fd));
    if (dir == nullptr) return false;
    bool empty = true;
    while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
    closedir(dir);
    return empty;
}

void RemoveFoldersLeftBehind(const char* parent) {
    DIR* dir = opendir(parent);
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        if (strncmp(entry->d_name, ScratchPrefix, sizeof ScratchPrefix - 1) != 0 ||
            strlen(entry->d_name) != ScratchNameLength)
            continue;
        int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            (!IsEmptyFolder(fd) || info.st_mtime < time(nullptr) - FreshFolderSeconds)) {
            char path[sizeof Scratch];
            if (snprintf(path, sizeof path, "%s/%s", parent, entry->d_name) < static_cast<int>(sizeof path))
                RemoveTree(path);
        }
        close(fd);
    }
    closedir(dir);
}

void RemoveScratchAtExit() {
    if (getpid() == ScratchOwner) FuzzRemoveScratch();
}

// ---- Ways back -------------------------------------------------------------------------------
jmp_buf GuardJump;
bool GuardReady = false;

// Between inputs: the harness itself failed (its own allocation, the reset). Reported as a crash
// of the target, never as an ordinary end of the process.
[[noreturn]] void HarnessFault(const char* what) {
    fprintf(stderr, "fuzz harness: %s outside an input\n", what);
    abort();
}
void HarnessFatalExit(int) { HarnessFault("an error report"); }
void HarnessProgramExit(int32_t) { HarnessFault("an exit"); }
void HarnessOutOfMemory() { HarnessFault("an allocation that failed"); }

void ReturnToGuard(int) {
    if (GuardReady) longjmp(GuardJump, 1);
    HarnessFatalExit(1);
}

void ReturnToGuardFromExit(int32_t) { ReturnToGuard(1); }

// The driver's ways out (and message 67 for a failed allocation) while an input runs; the
// harness's own between inputs.
void EnterInput() {
    InstallHooks();
    SetBuiltinFinder(FindAllowedBuiltin);
    InstallOutOfMemoryHandler();
}

void LeaveInput() {
    SetFatalExit(HarnessFatalExit);
    SetProgramExit(HarnessProgramExit);
    std::set_new_handler(HarnessOutOfMemory);
}

void IgnoreFunction(const char*, CodeToken*) {}

jmp_buf RunJump;
int32_t RunCode = 0;
void EndRun(int32_t code) {
    RunCode = code;
    longjmp(RunJump, 1);
}

// The budget is processor time (SIGPROF): SIGALRM and the real-time timer are libFuzzer's own
// (its -timeout), which must still catch a run that never reaches a safe point.
void OnBudget(int) { RaisePendingSignal(SIGPROF); }

void SetTimer(int ms) {
    itimerval timer = {};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_usec = (ms % 1000) * 1000;
    setitimer(ITIMER_PROF, &timer, nullptr);
}

// A budget of time on the clock as well, for a run that waits (a key, a child, a sleep): the same
// SIGPROF, from a timer of the process's own (made on first use, so a forked child makes its own).
timer_t WallTimer;
pid_t WallTimerOwner = 0;  // a forked child has no timer of its parent's

void SetWallTimer(int ms) {
    if (WallTimerOwner != getpid()) {
        if (ms == 0) return;
        sigevent event = {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGPROF;
        if (timer_create(CLOCK_MONOTONIC, &event, &WallTimer) != 0) abort();
        WallTimerOwner = getpid();
    }
    itimerspec timer = {};
    timer.it_value.tv_sec = ms / 1000;
    timer.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    timer_settime(WallTimer, 0, &timer, nullptr);
}

// The constants of a fresh start: only what an input defined is taken out, unless it replaced
// one of them.
uint32_t ConstantsMark = 0;
bool ConstantsDefined = false;
void DefineConstantsAgain() {
    if (ConstantsDefined && ForgetMacrosSince(ConstantsMark)) return;
    ForgetMacros();
    DefineIntegerConstant("_OS2_", 1);
    DefineBuiltinConstants();
    ConstantsMark = MarkMacros();
    ConstantsDefined = true;
}

}  // namespace

const char* FuzzScratch() { return Scratch; }

void FuzzTurnOff(const char* const* names, size_t count) {
    TurnedOff = names;
    TurnedOffCount = count;
}

void FuzzReplaceBuiltin(const char* name, void (*routine)()) {
    if (StandInFor(name) != nullptr) return;
    if (StandInCount == MaxStandIns) abort();
    StandIns[StandInCount++] = {name, routine, {}, nullptr};
}

const BuiltinEntry* FuzzRealBuiltin(const char* name) {
    StandIn* s = StandInFor(name);
    if (s == nullptr || s->real == nullptr) abort();  // a stand-in runs only once its name was found
    return s->real;
}

void FuzzWriteFile(const char* name, const uint8_t* data, size_t size) {
    FILE* f = fopen(name, "wb");
    if (f == nullptr) abort();
    if (size > 0 && fwrite(data, 1, size, f) != size) abort();
    if (fclose(f) != 0) abort();
}

// Files an include may name: a library of functions and constants, a file with markers.
void FuzzWriteFixtures() {
    static const char library[] =
        "#define LIBRARY_LIMIT 10\n"
        "twice(x) { return x * 2; }\n"
        "greet(name) { printf(\"hello %s\\n\", name); }\n"
        "Counter = 0;\n";
    static const char batch[] =
        "@echo off\nGOTO TAMRO_EXIT\nbatchvalue = 5;\n:TAMRO_EXIT\nexit\n";
    FuzzWriteFile("lib.qel", reinterpret_cast<const uint8_t*>(library), sizeof library - 1);
    FuzzWriteFile("lib.h", reinterpret_cast<const uint8_t*>(library), sizeof library - 1);
    FuzzWriteFile("batch.cmd", reinterpret_cast<const uint8_t*>(batch), sizeof batch - 1);
}

void FuzzSetUp() {
    static bool done = false;
    if (done) return;
    done = true;
    unsetenv("QELPATH");
    unsetenv("PATH");
    unsetenv("TAMRO_ESET");
    FuzzReplaceBuiltin("fclose", GuardedFclose);
    FuzzReplaceBuiltin("freopen", GuardedFreopen);
    // In memory where it can be: a file is written for every input.
    const char* tmp = getenv("TAMRO_FUZZ_DIR");
    if (tmp == nullptr || tmp[0] != '/') tmp = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    RemoveFoldersLeftBehind(tmp);
    snprintf(Scratch, sizeof Scratch, "%s/%sXXXXXX", tmp, ScratchPrefix);
    if (mkdtemp(Scratch) == nullptr || chdir(Scratch) != 0) abort();
    ScratchLock = open(Scratch, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ScratchLock < 0 || flock(ScratchLock, LOCK_EX) != 0) abort();
    ScratchLength = strlen(Scratch);
    ScratchOwner = getpid();
    atexit(RemoveScratchAtExit);
    snprintf(HomeDirectory, sizeof HomeDirectory, "%s", Scratch);
    FuzzWriteFixtures();
    if (freopen("/dev/null", "r", stdin) == nullptr || freopen("/dev/null", "w", stdout) == nullptr) abort();
    EnterInput();
    SetOpenGuard(InsideScratch);
    SetProcessEnd(EndRun);
    // The budget fails the next depth check too, so that a recursion without loops ends.
    RaiseLimitOnSignal(&StackLimit, reinterpret_cast<char*>(UINTPTR_MAX - Limits::StackReserve));
    struct sigaction action = {};
    action.sa_handler = OnBudget;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPROF, &action, nullptr);
    CreateEnvironmentScope();
    DefineConstantsAgain();
    LeaveInput();
}

void FuzzRemoveScratch() {
    if (ScratchLength == 0) return;
    if (chdir("/") != 0) return;
    RemoveTree(Scratch);
    ScratchLength = 0;
    close(ScratchLock);
    ScratchLock = -1;
}

void FuzzLimitMemory(size_t bytes) {
    // The first field of statm: the pages mapped now.
    unsigned long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr || fscanf(f, "%lu", &pages) != 1) abort();
    fclose(f);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + bytes;
    if (setrlimit(RLIMIT_AS, &limit) != 0) abort();
}

bool FuzzGuard(void (*body)(void*), void* argument) {
    EnterInput();
    SetFatalExit(ReturnToGuard);
    SetProgramExit(ReturnToGuardFromExit);
    GuardReady = true;
    bool failed = setjmp(GuardJump) != 0;
    if (!failed) body(argument);
    GuardReady = false;
    LeaveInput();
    return failed;
}

void FuzzCompile(const char* name) {
    SetFunctionRegistrar(IgnoreFunction);
    FuzzGuard([](void* n) { free(CompileProgram(static_cast<const char*>(n))); }, const_cast<char*>(name));
    SetFunctionRegistrar(RegisterScriptFunction);
}

int32_t FuzzRun(const char* name, int budgetMs, int wallBudgetMs) {
    RunCode = 0;
    EnterInput();
    if (setjmp(RunJump) == 0) {
        SetTimer(budgetMs);
        SetWallTimer(wallBudgetMs);
        RunScriptFile(name);
    }
    SetTimer(0);
    SetWallTimer(0);
    TakePendingSignal();  // a budget that ran out after the end
    LeaveInput();
    return RunCode;
}

void FuzzReset() {
    // What points into the code goes first: the functions (script and built-in records are
    // left behind, a few bytes each), the globals, the frame of a call an error left.
    FunctionList = nullptr;
    GlobalVariables = VariableList{nullptr, &GlobalVariables.head, 0};
    Frame = CallFrame{nullptr, 0, nullptr, nullptr};
    ResultVariable = nullptr;
    ForgetExitHandlers();
    ForgetPinnedMembers();
    ForgetDeadBlocks();
    ForgetCompiledCode();
    DefineConstantsAgain();
    ErrorInProgress = 0;
    ExitInProgress = 0;
    ScriptDirectory[0] = '\0';
    clearerr(stdout);
}
