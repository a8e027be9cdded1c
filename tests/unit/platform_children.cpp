// tests/unit/platform_children.cpp — the child roles of the platform tests and the parent's side.
// A role runs before main (from .init_array) when argv[1] is "--platform-child", then exits.
#include "tests/unit/platform_children.h"

#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ipc/eventsem.h"
#include "platform/process/process.h"
#include "platform/process/session.h"
#include "platform/ipc/sharedmem.h"

// Lets platform tests play through a scene with a second process by starting the same executable
// again. The parent's constructor spawns it with a marker and a role name, RunChildRole finds the
// role in its table before main and exits with the role's result, so the child never reaches the
// tests. Commands go down one pipe and result lines come back up the other, one per line, and a
// role's first line usually tells the parent that its set-up is done. The free functions at the
// end probe memory, files and processes without disturbing the caller by a fault.
extern char** environ;

namespace {

// ---- Child roles ------------------------------------------------------------------------
// Roles print one line per result and read commands from standard input. They run before
// the test framework's static objects exist, so they keep to the C library.

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Standard output is a pipe here and so fully buffered: without the flush the parent would wait in
// ReadLine for a line still held in the child, and a role that pauses until it is killed would
// never deliver it.
void Say(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    putchar('\n');
    fflush(stdout);
}

// The next command from the parent, without its line break; "" at the end of input.
const char* Command() {
    // The buffer is reused, so a returned command holds only until the next call. At the end of
    // input the empty string matches no command, which lets a command loop such as RoleGet's end
    // when the parent closes its pipe.
    static char line[256];
    if (fgets(line, sizeof line, stdin) == nullptr) return "";
    line[strcspn(line, "\n")] = '\0';
    return line;
}

// Index 0 is the first word after the role's name. Base 0 accepts decimal and 0x forms, and reads
// a leading 0 as octal. The roles check argc before they call this.
unsigned long Argument(char** argv, int i) { return strtoul(argv[i], nullptr, 0); }

// Global because the client procedure's signature has no place for it; RoleWindow sets it before
// the window exists.
HEV WindowSemaphore = 0;

// Each Test message leaves the switch by break and reaches the post at the end, so the parent can
// wait on the semaphore for its completion. Messages left to the default procedure return without
// posting. Output is flushed before the post, so a parent woken by the semaphore finds the line
// already in the pipe.
extern "C" MRESULT ChildClientProcedure(HWND window, ULONG message, MPARAM parameter1, MPARAM parameter2) {
    auto address = reinterpret_cast<uintptr_t>(parameter1);
    switch (message) {
    case TestFill: {
        auto* words = reinterpret_cast<uint32_t*>(address);
        // The second parameter counts words, not bytes. With address 0x10000 and 3 words, the
        // contents become 0x10000, 0x10004 and 0x10008, so each word names its own place.
        for (uintptr_t i = 0; i < reinterpret_cast<uintptr_t>(parameter2); ++i)
            words[i] = static_cast<uint32_t>(address + 4 * i);
        break;
    }
    case TestEcho: break;
    case TestFree: Say("freed %lu", static_cast<unsigned long>(DosFreeMem(parameter1))); break;
    case TestWhere: Say("client %lu", static_cast<unsigned long>(window)); break;
    case TestRead: Say("read %lu", static_cast<unsigned long>(*reinterpret_cast<uint32_t*>(address))); break;
    default: return WinDefWindowProc(window, message, parameter1, parameter2);
    }
    DosPostEventSem(WindowSemaphore);
    return nullptr;
}

// window SEMAPHORE: a PM process like the helper program: a frame with a client that carries
// out the Test messages and posts the semaphore; quits on WM_QUIT.
int RoleWindow(int argc, char** argv) {
    // Each set-up step that is checked returns its own exit code, which tells the parent where it
    // stopped. "ready" is printed only once the frame and client exist, so the handles in it can
    // be sent messages at once.
    if (argc < 1) return 2;
    WindowSemaphore = static_cast<HEV>(Argument(argv, 0));
    if (DosOpenEventSem(nullptr, &WindowSemaphore) != NO_ERROR) return 3;
    HAB anchor = WinInitialize(0);
    HMQ queue = WinCreateMsgQueue(anchor, 0);
    if (!WinRegisterClass(anchor, "PlatformTestClient", ChildClientProcedure, 0, 0)) return 4;
    ULONG createFlags = 0;
    HWND client = 0;
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, &createFlags, "PlatformTestClient", nullptr, 0, 0, 0, &client);
    if (frame == 0) return 5;
    Say("ready %lu %lu %lu", static_cast<unsigned long>(frame), static_cast<unsigned long>(client),
        static_cast<unsigned long>(anchor));
    QMSG message;
    while (WinGetMsg(anchor, &message, 0, 0, 0)) WinDispatchMsg(anchor, &message);
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(queue);
    WinTerminate(anchor);
    Say("quit");
    DosPostEventSem(WindowSemaphore);
    DosCloseEventSem(WindowSemaphore);
    return 0;
}

// holder: holds one object of each kind, a semaphore and a frame window, then ends as told:
// "exit" (a normal exit), "abort", or not at all (to be killed).
int RoleHolder(int, char**) {
    // Nothing is released explicitly, so what becomes of the objects depends on how the process
    // ends. Exit code 3 serves both a failed set-up and the "exit" command; the "holding" line
    // tells them apart.
    PVOID gettable = nullptr;
    PVOID giveable = nullptr;
    HEV semaphore = 0;
    if (DosAllocSharedMem(&gettable, nullptr, 100000, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GETTABLE) != NO_ERROR ||
        DosAllocSharedMem(&giveable, nullptr, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE) != NO_ERROR ||
        DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0) != NO_ERROR)
        return 3;
    HAB anchor = WinInitialize(0);
    WinCreateMsgQueue(anchor, 0);
    HWND frame = WinCreateStdWindow(HWND_DESKTOP, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr);
    Say("holding %lu %lu %lu %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(gettable)),
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(giveable)), static_cast<unsigned long>(semaphore),
        static_cast<unsigned long>(frame));
    const char* how = Command();
    // exit runs the exit handlers, abort ends by SIGABRT without them, and any other answer, the
    // end of input included, waits for a signal.
    if (strcmp(how, "exit") == 0) exit(3);
    if (strcmp(how, "abort") == 0) abort();
    for (;;) pause();
}

// attach: the start of another process that uses the layer.
int RoleAttach(int, char**) {
    HEV semaphore = 0;
    if (DosCreateEventSem(nullptr, &semaphore, 0, 0) != NO_ERROR) return 3;
    DosCloseEventSem(semaphore);
    Say("attached");
    return 0;
}

// get ADDRESS FLAGS: DosGetSharedMem, then commands: "write N", "probe", "free", "end".
int RoleGet(int argc, char** argv) {
    // A refused request still ends with status 0: the parent learns of it from the "got" line.
    // After "free" only "probe" is a sensible question about the address, since "read" and "write"
    // touch it directly. An unknown command, "end" or the end of input leaves the loop.
    if (argc < 2) return 2;
    auto* address = reinterpret_cast<uint32_t*>(Argument(argv, 0));
    APIRET rc = DosGetSharedMem(address, static_cast<ULONG>(Argument(argv, 1)));
    Say("got %lu", static_cast<unsigned long>(rc));
    if (rc != NO_ERROR) return 0;
    Say("word %lu", static_cast<unsigned long>(*address));
    for (;;) {
        const char* command = Command();
        if (strncmp(command, "write ", 6) == 0) {
            *address = static_cast<uint32_t>(strtoul(command + 6, nullptr, 0));
            Say("written");
        } else if (strcmp(command, "read") == 0) {
            Say("word %lu", static_cast<unsigned long>(*address));
        } else if (strcmp(command, "probe") == 0) {
            Say("access %d %d", Readable(address) ? 1 : 0, Writable(address) ? 1 : 0);
        } else if (strcmp(command, "free") == 0) {
            Say("freed %lu", static_cast<unsigned long>(DosFreeMem(address)));
        } else {
            return 0;
        }
    }
}

// alloc COUNT SIZE: allocates and prints the addresses; frees them on "end".
int RoleAlloc(int argc, char** argv) {
    if (argc < 2) return 2;
    unsigned long count = Argument(argv, 0);
    PVOID objects[64] = {};
    if (count > 64) return 2;
    // An address up to 4294967295 takes a space and 10 digits, 11 characters, plus the zero: the
    // 12 given to snprintf. 64 of them and "objects" need 7 + 704 + 1 = 712 bytes, which fit in
    // 784.
    char line[64 * 12 + 16] = "objects";
    for (unsigned long i = 0; i < count; ++i) {
        if (DosAllocSharedMem(&objects[i], nullptr, static_cast<ULONG>(Argument(argv, 1)), PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GETTABLE) != NO_ERROR)
            return 3;
        snprintf(line + strlen(line), 12, " %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(objects[i])));
    }
    Say("%s", line);
    // The objects stay allocated until the parent sends a line or closes the pipe.
    Command();
    for (unsigned long i = 0; i < count; ++i) DosFreeMem(objects[i]);
    return 0;
}

// accept: has not used the layer before "read ADDRESS", which takes what it was given and
// prints the first word there (or "unmapped").
int RoleAccept(int, char**) {
    // "idle" tells the parent that the process is up, so it can give the memory before the layer
    // is used here. The address is probed before it is read, so memory that did not arrive yields
    // a line, not a fault. The new word is stored before the free, while the mapping still stands.
    Say("idle");
    const char* command = Command();
    if (strncmp(command, "read ", 5) != 0) return 2;
    auto* address = reinterpret_cast<uint32_t*>(strtoul(command + 5, nullptr, 0));
    AcceptGivenSharedMem();
    if (!Readable(address)) {
        Say("unmapped");
    } else {
        Say("word %lu", static_cast<unsigned long>(*address));
        *address = 0xACCE;
        Say("freed %lu", static_cast<unsigned long>(DosFreeMem(address)));
    }
    return 0;
}

// The nanosecond part may be negative and corrects the seconds: from 1.9 s to 3.1 s gives 2000 -
// 800 = 1200.
long long MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// semwait HANDLE TIMEOUT: opens the semaphore and waits on it once.
int RoleSemWait(int argc, char** argv) {
    // The clock starts after the open, so the printed time covers the wait alone.
    if (argc < 2) return 2;
    HEV semaphore = static_cast<HEV>(Argument(argv, 0));
    APIRET rc = DosOpenEventSem(nullptr, &semaphore);
    Say("opened %lu", static_cast<unsigned long>(rc));
    if (rc != NO_ERROR) return 0;
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    rc = DosWaitEventSem(semaphore, static_cast<ULONG>(Argument(argv, 1)));
    Say("waited %lu %lld", static_cast<unsigned long>(rc), MillisecondsSince(start));
    DosCloseEventSem(semaphore);
    return 0;
}

// sempost HANDLE: opens and posts the semaphore.
int RoleSemPost(int argc, char** argv) {
    // The one number printed is the result of the open if that failed, else of the post.
    if (argc < 1) return 2;
    HEV semaphore = static_cast<HEV>(Argument(argv, 0));
    APIRET rc = DosOpenEventSem(nullptr, &semaphore);
    if (rc == NO_ERROR) rc = DosPostEventSem(semaphore);
    Say("posted %lu", static_cast<unsigned long>(rc));
    return 0;
}

// session-parent RELATED: starts a "sleeper" session and ends on "end".
int RoleSessionParent(int argc, char** argv) {
    // The inputs spell the same marker and role that the constructor passes, so the new session's
    // process lands in RoleSleeper. They are in an array because the field takes a non-const
    // pointer.
    if (argc < 1) return 2;
    char inputs[] = "--platform-child sleeper";
    STARTDATA data = {};
    data.Length = 32;
    data.Related = static_cast<USHORT>(Argument(argv, 0));
    data.FgBg = SSF_FGBG_BACK;
    data.PgmName = const_cast<char*>(ExecutablePath());
    data.PgmInputs = reinterpret_cast<PBYTE>(inputs);
    data.InheritOpt = SSF_INHERTOPT_PARENT;
    data.SessionType = SSF_TYPE_PM;
    ULONG session = 0;
    PID pid = 0;
    APIRET rc = DosStartSession(&data, &session, &pid);
    Say("started %lu %lu %lu", static_cast<unsigned long>(rc), static_cast<unsigned long>(session),
        static_cast<unsigned long>(pid));
    // Staying alive here lets the parent choose when this process ends and then see what happens
    // to the session it started.
    Command();
    return 0;
}

// pause returns after a handled signal, hence the loop; only a signal that ends the process stops
// this role.
int RoleSleeper(int, char**) {
    for (;;) pause();
}

// args: prints its arguments and the variable TAMRO_TEST_SESSION.
int RoleArgs(int argc, char** argv) {
    // Each argument has its own line, so spaces inside one remain visible; the count leaves out
    // the program, the marker and the role.
    Say("argc %d", argc);
    for (int i = 0; i < argc; ++i) Say("arg %s", argv[i]);
    const char* value = getenv("TAMRO_TEST_SESSION");
    Say("env %s", value != nullptr ? value : "(none)");
    return 0;
}

struct Role {
    const char* name;
    int (*run)(int argc, char** argv);  // the arguments after the role's name
};
// A compile-time constant, so it is filled before any constructor runs, as RunChildRole needs. The
// first match wins, so names must differ.
constexpr Role Roles[] = {
    {"window", RoleWindow},     {"holder", RoleHolder},       {"attach", RoleAttach},
    {"get", RoleGet},           {"alloc", RoleAlloc},         {"semwait", RoleSemWait},
    {"sempost", RoleSemPost},   {"session-parent", RoleSessionParent},
    {"sleeper", RoleSleeper},   {"args", RoleArgs},           {"accept", RoleAccept},
};

// For "program --platform-child semwait 5 100", argc is 5 and the role gets 2 arguments, "5" and
// "100". Without the marker and a role name it returns and the tests run as usual. An unknown role
// ends with 99, skipping the exit handlers.
void RunChildRole(int argc, char** argv, char**) {
    if (argc < 3 || strcmp(argv[1], "--platform-child") != 0) return;
    for (const Role& role : Roles)
        if (strcmp(argv[2], role.name) == 0) exit(role.run(argc - 3, argv + 3));
    _exit(99);
}
// The C library calls such entries with main's arguments, which is how a role gets its words this
// early. Nothing refers to the pointer, so without "used" it could be dropped.
[[gnu::section(".init_array"), gnu::used]] void (*const RunChildRoleEntry)(int, char**, char**) = RunChildRole;

}  // namespace

// ---- The parent's side ------------------------------------------------------------------

ChildProcess::ChildProcess(const char* role, const std::vector<std::string>& arguments) {
    // A failed pipe or spawn leaves pid at -1, which makes Wait and Kill do nothing.
    signal(SIGPIPE, SIG_IGN);  // a child that ended early makes Send fail, not the test program
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the parent's ends out of the children; one that held a write end would
    // never let the end of input arrive. The copies made by dup2 on 0 and 1 lack the flag and
    // survive.
    if (pipe2(toChild, O_CLOEXEC) != 0) return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    std::vector<std::string> words = {ExecutablePath(), "--platform-child", role};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings, so words must not change until the spawn is done.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With its own copy of the write end open, the parent would never see the end of the child's
    // output.
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    output = fromChild[0];
}

// The reaped flag matters: once waited for, the process id may belong to another process.
ChildProcess::~ChildProcess() {
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        Wait();
    }
    if (input >= 0) close(input);
    if (output >= 0) close(output);
}

// Text beyond the first line stays in pending: after reading "ready 1\nqu", the call returns
// "ready 1" and "qu" waits for its rest. A complete line already there is returned even with a
// timeout of 0.
std::string ChildProcess::ReadLine(int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        // Recomputed each round, so interruptions and partial lines do not extend the total wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (output < 0 || left.count() <= 0) return "";
        pollfd ready = {output, POLLIN, 0};
        int n = poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "";
        char buffer[512];
        ssize_t got = read(output, buffer, sizeof buffer);
        if (got <= 0) return "";
        pending.append(buffer, static_cast<size_t>(got));
    }
}

// "ready 12 7" gives three words, the tag first. A line with another tag is used up and reported,
// not kept for a later call, and callers should check the size before they index the list.
std::vector<std::string> ChildProcess::Expect(const char* tag, int timeoutMs) {
    std::string line = ReadLine(timeoutMs);
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        if (end > i) words.push_back(line.substr(i, end - i));
        i = end + 1;
    }
    if (words.empty() || words[0] != tag) {
        fprintf(stderr, "child %d: expected \"%s ...\", got \"%s\"\n", static_cast<int>(pid), tag, line.c_str());
        words.clear();
    }
    return words;
}

// A write to a child that has ended is dropped silently; the caller notices when the next line
// does not come.
void ChildProcess::Send(const std::string& line) {
    std::string text = line + "\n";
    ssize_t ignored = write(input, text.data(), text.size());
    (void)ignored;
}

// Blocks without a limit and returns the raw status, to be taken apart with WIFEXITED and its kin.
// It gives -1 without a child or on a second call.
int ChildProcess::Wait() {
    int status = 0;
    if (pid <= 0 || reaped) return -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    reaped = true;
    return status;
}

// Only sends the signal; the child remains to be reaped by Wait or the destructor.
void ChildProcess::Kill(int signal) {
    if (pid > 0 && !reaped) kill(pid, signal);
}

// The kernel answers EFAULT for a buffer it cannot use, so no fault is taken here.
bool Readable(const void* address) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    bool ok = write(ends[1], address, 1) == 1;
    close(ends[0]);
    close(ends[1]);
    return ok;
}

// The probe stores a zero byte from the device at the address when it succeeds, so read the
// contents beforehand if they matter.
bool Writable(void* address) {
    int fd = open("/dev/zero", O_RDONLY);
    bool ok = read(fd, address, 1) == 1;
    close(fd);
    return ok;
}

unsigned long Number(const std::string& word) { return strtoul(word.c_str(), nullptr, 0); }

// Directories count too, and a link whose target is absent does not.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool ProcessRuns(pid_t pid) {
    char name[32];
    snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = fopen(name, "r");
    if (f == nullptr) return false;
    char text[512] = {};
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    // The state letter follows the name in parentheses, which may itself contain one: in "41 (a)
    // b) Z 1" only the last parenthesis leads to the Z.
    const char* close = strrchr(text, ')');
    return n > 0 && close != nullptr && close[1] == ' ' && close[2] != 'Z' && close[2] != 'X';
}

// Polls because the process need not be a child of this one, where waitpid would not work. The
// state is looked at before the deadline, so even a timeout of 0 gets one look.
bool WaitUntilGone(pid_t pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ProcessRuns(pid)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(5000);
    }
    return true;
}
