// platform/process/process.cpp — DosGetInfoBlocks and the executable's path over Linux.
// The blocks are built once from the arguments and environment the program started with.
#include "platform/process/process.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern char** environ;

namespace {

// What the C start-up code handed the program, captured before main (and before anything can
// change the environment), so the blocks describe the process as it started.
int StartArgc = 0;
char** StartArgv = nullptr;
char** StartEnvp = nullptr;

TIB2 ThreadBlock2 = {1, 0x0200, 20, 0, 0};
TIB ThreadBlock = {nullptr, nullptr, nullptr, &ThreadBlock2, 20, 1};
PIB ProcessBlock = {};
bool BlocksReady = false;

// Joins texts into one allocation, each followed by `separator`; the result ends in a zero.
// A plain malloc: the blocks are made before the interpreter's allocators are in place.
char* JoinTexts(char* const* texts, int count, char separator, size_t extraZeros) {
    size_t size = extraZeros + 1;
    for (int i = 0; i < count; ++i) size += strlen(texts[i]) + 1;
    char* block = static_cast<char*>(malloc(size));
    if (block == nullptr) return nullptr;
    char* p = block;
    for (int i = 0; i < count; ++i) {
        size_t n = strlen(texts[i]);
        memcpy(p, texts[i], n);
        p += n;
        *p++ = separator;
    }
    memset(p, 0, extraZeros + 1);
    return block;
}

// The command-line block: argv[0], a zero, the arguments joined with single blanks, a zero.
char* MakeCommandBlock() {
    const char* program = (StartArgc > 0 && StartArgv[0] != nullptr) ? StartArgv[0] : "";
    size_t size = strlen(program) + 2;
    for (int i = 1; i < StartArgc; ++i) size += strlen(StartArgv[i]) + 1;
    char* block = static_cast<char*>(malloc(size + 1));
    if (block == nullptr) return nullptr;
    char* p = stpcpy(block, program) + 1;
    char* arguments = p;
    for (int i = 1; i < StartArgc; ++i) {
        if (p != arguments) *p++ = ' ';
        p = stpcpy(p, StartArgv[i]);
    }
    p[0] = '\0';
    p[1] = '\0';
    return block;
}

bool PrepareBlocks() {
    if (BlocksReady) return true;
    if (StartEnvp == nullptr) StartEnvp = environ;  // start-up capture did not run
    int envCount = 0;
    while (StartEnvp != nullptr && StartEnvp[envCount] != nullptr) ++envCount;
    char* command = MakeCommandBlock();
    // An empty environment is two zero bytes, as the block format has it.
    char* environment = JoinTexts(StartEnvp, envCount, '\0', envCount == 0 ? 1 : 0);
    if (command == nullptr || environment == nullptr) {
        free(command);
        free(environment);
        return false;
    }
    ProcessBlock.pib_ulpid = static_cast<ULONG>(getpid());
    ProcessBlock.pib_ulppid = static_cast<ULONG>(getppid());
    ProcessBlock.pib_hmte = ExecutableModule;
    ProcessBlock.pib_pchcmd = command;
    ProcessBlock.pib_pchenv = environment;
    ProcessBlock.pib_flstatus = 0;
    ProcessBlock.pib_ultype = 2;
    BlocksReady = true;
    return true;
}

// glibc calls the functions of .init_array with (argc, argv, envp); the blocks are made there,
// before main can change the environment.
void CaptureStart(int argc, char** argv, char** envp) {
    StartArgc = argc;
    StartArgv = argv;
    StartEnvp = envp;
    PrepareBlocks();
}
[[gnu::section(".init_array"), gnu::used]] void (*const CaptureStartEntry)(int, char**, char**) =
    CaptureStart;

}  // namespace

APIRET DosGetInfoBlocks(TIB** threadBlock, PIB** processBlock) {
    if (!PrepareBlocks()) return ERROR_NOT_ENOUGH_MEMORY;
    // A process forked without a new program (a fuzz target's run) is a process of its own.
    if (auto pid = static_cast<ULONG>(getpid()); pid != ProcessBlock.pib_ulpid) {
        ProcessBlock.pib_ulpid = pid;
        ProcessBlock.pib_ulppid = static_cast<ULONG>(getppid());
    }
    if (threadBlock != nullptr) *threadBlock = &ThreadBlock;
    if (processBlock != nullptr) *processBlock = &ProcessBlock;
    return NO_ERROR;
}

ULONG ThreadPriorityWord() { return ThreadBlock2.tib2_ulpri; }
void SetThreadPriorityWord(ULONG priority) { ThreadBlock2.tib2_ulpri = priority; }

void SetThreadStackBounds(void* low, void* high) {
    ThreadBlock.tib_pstack = low;
    ThreadBlock.tib_pstacklimit = high;
}

const char* ExecutablePath() {
    static char path[PATH_MAX + 1];
    static bool known = false;
    if (!known) {
        ssize_t n = readlink("/proc/self/exe", path, PATH_MAX);
        path[n > 0 ? n : 0] = '\0';
        known = n > 0;
    }
    return path;
}
