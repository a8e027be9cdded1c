// tests/fuzz/machine.cpp — fuzz target: scripts that call the built-ins that touch the machine
// (DynamicLink, Info, processlist, Directory, FullPath, SplitFileName, spawn, system, peek, poke,
// ESet, the bridge, the keyboard and the screen), each run in a process of its own, inside a
// sandbox that the target makes for itself, on a pseudo-terminal that the target plays.
// Relies on support.cpp, Linux namespaces, the pseudo-terminal model of tests/harness.
//
// The sandbox, made once in LLVMFuzzerInitialize: new user, mount, network, IPC and process-id
// namespaces. Every mount is read-only but the fuzzer's own output folders (the corpus folders
// and the artifact folder it is given) and a private /dev/shm, where the scratch folder and the
// fuzzer's temporary files lie; /proc is the new pid namespace's, the network a loopback that is
// down, the pseudo-terminals a devpts instance of the sandbox's own. The fuzzing process is the
// pid namespace's first process, so every process of the sandbox ends with it; the processes that
// started it only wait and hand on its exit.
//
// Each input runs in a child forked for it (it may poke and call what it likes: nothing it does
// reaches the next input or the fuzzer). The child may write only in the sandbox's /dev/shm
// (384 MB), which holds the scratch folder, and finds it as every run does: what a run leaves
// there goes before the next. It takes the pseudo-terminal as controlling terminal, standard
// input and output, at most 8 processes, a memory cap, and no rights: uid 1 of the sandbox where it maps two users (started as root), else
// uid 0 without capabilities; no new privileges either way. The fuzzing process types the
// input's keys, answers cursor position queries, kills the child after KillAfterMs on the clock,
// and then whatever it left running. The child's coverage counters are copied back, so the
// fuzzer sees the run as its own. A child that ends by a fault, a signal it sent itself or a
// sanitizer report is a finding: the fuzzing process aborts (an exit, as DosExit or a P_OVERLAY
// spawn make one, a signal another process sent, the ending signals, are none).
//
// Two stand-ins keep the child's own memory sound, so that what it does is the interpreter's
// doing: poke writes nothing where the process may write (an address it may not still gets
// message 119), and DynamicLink (and PMDynamicLink) call only the own modules and the call
// fixtures (./callfixture.so, ./fixture16.so in the scratch folder), refuse (result -1) a number
// that is an address the process may write or that exceeds the largest byte array of the call
// (a size larger than its buffer), a BIT32 call gate into readable memory, and a DosExecPgm whose
// argument text or environment, given as a byte array, does not end inside it.
//
// An input: the script; optionally a zero byte, a byte of terminal settings (the low three bits 7:
// a terminal that does not answer position queries; the next three choose its size), and the
// keys, typed when the run starts.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <dirent.h>
#include <elf.h>
#include <grp.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <string>
#include <utility>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "base/limits.h"
#include "base/stackcheck.h"
#include "builtins/blob.h"
#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "platform/memory/access.h"
#include "platform/modules/ownmodules.h"
#include "platform/process/signals.h"
#include "tests/fuzz/support.h"
#include "tests/harness/terminal.h"
#include "values/value.h"

// Code of the harness that must not be instrumented for coverage (clang's fuzz builds).
#if defined(__clang__)
#define NOT_INSTRUMENTED [[clang::no_sanitize("coverage")]]
#else
#define NOT_INSTRUMENTED
#endif

// The sanitizers' death callback, where there is one.
extern "C" [[gnu::weak]] void __sanitizer_set_death_callback(void (*callback)());

namespace {

constexpr int CpuBudgetMs = 10;      // processor time of one run
constexpr int WallBudgetMs = 30;     // time on the clock of one run: it ends at its next safe point
constexpr int KillAfterMs = 250;     // then the child is killed, and all it left
constexpr rlim_t ChildProcesses = 8;
constexpr size_t ChildMemory = size_t{256} << 20;
// A file may grow past the arena of the shared services (128 MB, a file in /dev/shm that the
// bridge's first request grows to its top) but not past what the private /dev/shm holds with it.
constexpr rlim_t ChildFileSize = rlim_t{160} << 20;
constexpr const char* SandboxVariable = "TAMRO_MACHINE_SANDBOX";  // set inside the sandbox
constexpr const char* InputVariable = "TAMRO_MACHINE_INPUT";      // set in an input's child
constexpr uid_t SandboxUser = 1;                // the child's user where two are mapped
constexpr uid_t SandboxUserOutside = 2000000000;  // ... and who it is outside

[[noreturn]] void Refuse(const char* what) {
    fprintf(stderr, "machine: %s (%s): no input runs outside the sandbox\n", what, strerror(errno));
    fflush(stderr);
    _exit(77);  // the replay test counts it as skipped
}

bool WriteText(const char* path, const char* text) {
    int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = write(fd, text, strlen(text)) == static_cast<ssize_t>(strlen(text));
    close(fd);
    return ok;
}

// ---- The sandbox -------------------------------------------------------------------------------

bool TwoUsers = false;  // uid 1 is mapped (the sandbox was made by root)

// The first user namespace maps every user to itself; notes whether a second user is mapped.
bool InFirstUserNamespace() {
    FILE* f = fopen("/proc/self/uid_map", "r");
    if (f == nullptr) return true;
    unsigned long inside = 0, outside = 0, count = 0;
    bool first = fscanf(f, "%lu %lu %lu", &inside, &outside, &count) == 3 && count == 4294967295ul;
    TwoUsers = fscanf(f, "%lu", &inside) == 1;
    fclose(f);
    return first;
}

// Inside when the sandbox's variable is set and this is not the first user namespace.
bool InsideSandbox() { return getenv(SandboxVariable) != nullptr && !InFirstUserNamespace(); }

// Waits for the child and ends as it ended; signals that would end this process go on to it.
pid_t Forwardee = 0;
void Forward(int signal) { kill(Forwardee, signal); }

[[noreturn]] void MirrorChild(pid_t child) {
    Forwardee = child;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction action = {};
        action.sa_handler = Forward;
        sigaction(s, &action, nullptr);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

// Octal escapes of /proc/self/mountinfo (\040 for a blank) decoded.
std::string Unescape(const char* s) {
    std::string out;
    for (; *s != '\0'; ++s) {
        if (s[0] == '\\' && s[1] >= '0' && s[1] <= '7' && s[2] != '\0' && s[3] != '\0') {
            out += static_cast<char>((s[1] - '0') * 64 + (s[2] - '0') * 8 + (s[3] - '0'));
            s += 3;
        } else {
            out += *s;
        }
    }
    return out;
}

struct MountPoint {
    std::string path;
    unsigned long flags;  // what a remount must keep (a user namespace may not drop them)
    bool readOnly;
};

std::vector<MountPoint> Mounts() {
    std::vector<MountPoint> mounts;
    FILE* f = fopen("/proc/self/mountinfo", "r");
    if (f == nullptr) Refuse("/proc/self/mountinfo cannot be read");
    char line[4096];
    while (fgets(line, sizeof line, f) != nullptr) {
        char point[2048], options[512];
        if (sscanf(line, "%*s %*s %*s %*s %2047s %511s", point, options) != 2) continue;
        MountPoint m = {Unescape(point), 0, false};
        for (char* save = nullptr, *o = strtok_r(options, ",", &save); o != nullptr; o = strtok_r(nullptr, ",", &save)) {
            if (strcmp(o, "ro") == 0) m.readOnly = true;
            if (strcmp(o, "nosuid") == 0) m.flags |= MS_NOSUID;
            if (strcmp(o, "nodev") == 0) m.flags |= MS_NODEV;
            if (strcmp(o, "noexec") == 0) m.flags |= MS_NOEXEC;
            if (strcmp(o, "noatime") == 0) m.flags |= MS_NOATIME;
            if (strcmp(o, "nodiratime") == 0) m.flags |= MS_NODIRATIME;
            if (strcmp(o, "relatime") == 0) m.flags |= MS_RELATIME;
            if (strcmp(o, "strictatime") == 0) m.flags |= MS_STRICTATIME;
        }
        mounts.push_back(m);
    }
    fclose(f);
    return mounts;
}

// The folders the fuzzer writes: its corpus folders and the folder of its artifacts (given as
// arguments), and those named in TAMRO_FUZZ_WRITABLE (separated by ':').
std::vector<std::string> FuzzerFolders(int argc, char** argv) {
    std::vector<std::string> folders;
    auto add = [&folders](const std::string& path) {
        char* full = realpath(path.c_str(), nullptr);
        struct stat info;
        if (full != nullptr && stat(full, &info) == 0 && S_ISDIR(info.st_mode)) folders.emplace_back(full);
        free(full);
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a[0] != '-') {
            add(a);
        } else if (a.rfind("-artifact_prefix=", 0) == 0 || a.rfind("-exact_artifact_path=", 0) == 0) {
            std::string path = a.substr(a.find('=') + 1);
            add(path.back() == '/' ? path : path.substr(0, path.rfind('/') + 1));
        }
    }
    if (const char* more = getenv("TAMRO_FUZZ_WRITABLE")) {
        std::string list = more;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) add(list.substr(start, end - start));
            start = end + 1;
        }
    }
    return folders;
}

// In the new mount namespace: the fuzzer's folders writable, every other mount read-only, a
// private /dev/shm, /proc and devpts.
void MakeMounts(const std::vector<std::string>& writable) {
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) Refuse("the mounts cannot be made private");
    for (const std::string& folder : writable)
        if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) Refuse("a fuzzer folder cannot be bound");
    std::vector<MountPoint> mounts = Mounts();
    for (size_t i = 0; i < mounts.size(); ++i) {
        const MountPoint& m = mounts[i];
        if (m.readOnly) continue;
        bool kept = false;
        for (const std::string& folder : writable) kept = kept || m.path == folder;
        // The last mount at a folder of the fuzzer is its bind; those before it go read-only.
        for (size_t j = i + 1; kept && j < mounts.size(); ++j) kept = mounts[j].path != m.path;
        if (kept) continue;
        if (mount(nullptr, m.path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | m.flags, nullptr) != 0 &&
            errno != ENOENT && errno != EACCES)
            Refuse(("a mount cannot be made read-only: " + m.path).c_str());
    }
    if (mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "size=384m,mode=1777") != 0)
        Refuse("no private /dev/shm");
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) Refuse("no /proc of its own");
    if (mount("devpts", "/dev/pts", "devpts", MS_NOSUID | MS_NOEXEC, "newinstance,ptmxmode=0666,mode=0620") != 0 ||
        mount("/dev/pts/ptmx", "/dev/ptmx", nullptr, MS_BIND, nullptr) != 0)
        Refuse("no pseudo-terminals of its own");
}

// The user maps of the new user namespace, written from outside it: root maps itself and a
// second user without rights; anyone else maps only itself.
void MapUsers(pid_t child, uid_t uid, gid_t gid) {
    char path[64], map[128];
    bool root = uid == 0;
    snprintf(path, sizeof path, "/proc/%d/setgroups", child);
    if (!root && !WriteText(path, "deny")) Refuse("setgroups cannot be denied");
    for (auto [file, id] : {std::pair<const char*, unsigned>{"uid_map", uid}, {"gid_map", gid}}) {
        snprintf(path, sizeof path, "/proc/%d/%s", child, file);
        if (root)
            snprintf(map, sizeof map, "0 0 1\n%u %u 1\n", SandboxUser, SandboxUserOutside);
        else
            snprintf(map, sizeof map, "0 %u 1\n", id);
        if (!WriteText(path, map)) Refuse("no user or group map");
    }
}

// Makes the sandbox and returns in its first process; the processes before it wait for it and
// end as it ends.
void EnterSandbox(int argc, char** argv) {
    std::vector<std::string> writable = FuzzerFolders(argc, argv);
    uid_t uid = geteuid();
    gid_t gid = getegid();
    int ready[2], mapped[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(mapped, O_CLOEXEC) != 0) Refuse("no pipe");
    fflush(nullptr);
    pid_t outer = fork();
    if (outer < 0) Refuse("no fork");
    if (outer > 0) {
        char c;
        if (read(ready[0], &c, 1) != 1) _exit(77);  // the child refused and told why
        MapUsers(outer, uid, gid);
        if (write(mapped[1], "m", 1) != 1) Refuse("no pipe");
        MirrorChild(outer);
    }
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWPID) != 0)
        Refuse("no namespaces (user, mount, network, IPC, pid)");
    char c;
    if (write(ready[1], "r", 1) != 1 || read(mapped[0], &c, 1) != 1) Refuse("no user map");
    close(ready[0]), close(ready[1]), close(mapped[0]), close(mapped[1]);
    if (setresgid(0, 0, 0) != 0 || setresuid(0, 0, 0) != 0) Refuse("not root of the sandbox");
    pid_t first = fork();  // the first process of the new pid namespace
    if (first < 0) Refuse("no fork");
    if (first > 0) MirrorChild(first);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // the sandbox goes with the processes that made it
    MakeMounts(writable);
    InFirstUserNamespace();  // notes TwoUsers
}

int StarterSocket = -1;  // the fuzzing process's end of the starter's socket (below); -1: none

bool Send(int socket, const void* data, size_t bytes) {
    return send(socket, data, bytes, MSG_NOSIGNAL) == static_cast<ssize_t>(bytes);
}

bool Receive(int socket, void* data, size_t bytes) {
    ssize_t n;
    while ((n = recv(socket, data, bytes, 0)) < 0 && errno == EINTR) {
    }
    return n == static_cast<ssize_t>(bytes);
}

// A request to the starter carries this process's standard error as it is now (the fuzzer
// closes it after the set-up, -close_fd_mask), which the child then gets as its own.
// A message of one byte with room for one descriptor beside it.
struct DescriptorMessage {
    char byte = 'i';
    iovec part = {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = {};
    DescriptorMessage() {
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

bool SendRequest(int socket) {
    DescriptorMessage request;
    msghdr& message = request.message;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    int error = 2;
    memcpy(CMSG_DATA(header), &error, sizeof error);
    return sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
}

// In the starter: the request, its standard error made fd 2.
bool ReceiveRequest(int socket) {
    DescriptorMessage request;
    msghdr& message = request.message;
    ssize_t n;
    while ((n = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    if (n != 1) return false;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header != nullptr && header->cmsg_type == SCM_RIGHTS) {
        int error;
        memcpy(&error, CMSG_DATA(header), sizeof error);
        dup2(error, 2);
        close(error);
    }
    return true;
}

// ---- The terminal ------------------------------------------------------------------------------

int Master = -1, Slave = -1;
int ReadyPipe[2] = {-1, -1};  // the child writes a byte here once a key typed cannot end it unhandled
termios InitialMode;
TerminalModel Terminal;

void OpenTerminal() {
    winsize size = {};
    size.ws_col = 80;
    size.ws_row = 25;
    if (openpty(&Master, &Slave, nullptr, nullptr, &size) != 0) Refuse("no pseudo-terminal");
    fcntl(Master, F_SETFD, FD_CLOEXEC);
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    tcgetattr(Slave, &InitialMode);
    if (pipe2(ReadyPipe, O_CLOEXEC | O_NONBLOCK) != 0) Refuse("no pipe");
}

struct Settings {
    bool answers;  // the terminal answers cursor position queries
    unsigned short columns, rows;
};

Settings ReadSettings(int byte) {
    static constexpr unsigned short Sizes[8][2] = {{80, 25}, {40, 10}, {132, 50}, {1, 1},
                                                   {0, 0},   {255, 255}, {2, 100}, {80, 1}};
    const unsigned short* size = Sizes[(byte >> 3) & 7];
    return {(byte & 7) != 7, size[0], size[1]};
}

// The terminal as it was at the start, its queues empty, at the size of the settings.
void PrepareTerminal(const Settings& settings) {
    tcsetattr(Slave, TCSANOW, &InitialMode);
    tcflush(Master, TCIOFLUSH);
    winsize size = {};
    size.ws_col = settings.columns;
    size.ws_row = settings.rows;
    ioctl(Master, TIOCSWINSZ, &size);
    Terminal.Reset(settings.columns > 0 ? settings.columns : 80, settings.rows > 0 ? settings.rows : 25);
}

long long NowMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void Drain(const Settings& settings) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(Master, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            std::string answer = Terminal.Track(static_cast<unsigned char>(buffer[i]));
            if (!answer.empty() && settings.answers && write(Master, answer.data(), answer.size()) < 0) {
            }
        }
    }
}

// Types the keys and plays the terminal until the child ends, killing it when it has not ended
// after KillAfterMs. The child's wait status; *killed tells whether it was killed here.
// Whether the child has ended (its wait status in *status): reaped here, or told by the starter
// (reply).
bool Ended(pid_t child, int reply, bool block, int* status) {
    if (reply < 0) {
        pid_t r;
        while ((r = waitpid(child, status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
        }
        return r == child || r < 0;
    }
    pollfd watch = {reply, POLLIN, 0};
    if (!block && poll(&watch, 1, 0) <= 0) return false;
    int32_t answer[2] = {child, 0};
    if (!Receive(reply, answer, sizeof answer)) StarterSocket = -1;
    *status = answer[1];
    return true;
}

int DriveTerminal(pid_t child, int reply, const Settings& settings, const uint8_t* keys, size_t keyCount, bool* killed) {
    int pidfd = reply >= 0 ? -1 : static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    int ending = reply >= 0 ? reply : pidfd;
    long long deadline = NowMs() + KillAfterMs;
    *killed = false;
    int status = 0;
    bool ready = false;  // keys are typed once the child's signal handlers are in place
    for (;;) {
        char byte;
        if (!ready && read(ReadyPipe[0], &byte, 1) == 1) ready = true;
        if (ready && keyCount > 0) {
            ssize_t n = write(Master, keys, keyCount);
            if (n > 0) keys += n, keyCount -= static_cast<size_t>(n);
        }
        Drain(settings);
        if (Ended(child, reply, false, &status)) break;
        long long left = deadline - NowMs();
        if (left <= 0) {
            kill(child, SIGKILL);
            *killed = true;
            Ended(child, reply, true, &status);
            break;
        }
        pollfd watch[3] = {{Master, static_cast<short>(POLLIN | (ready && keyCount > 0 ? POLLOUT : 0)), 0},
                           {ready ? -1 : ReadyPipe[0], POLLIN, 0}, {ending, POLLIN, 0}};
        long long wait = ending >= 0 || left < 20 ? left : 20;  // without a pidfd, a look now and then
        poll(watch, ending >= 0 ? 3 : 2, static_cast<int>(wait));
    }
    Drain(settings);
    if (pidfd >= 0) close(pidfd);
    return status;
}

// Kills and reaps whatever the child left running: this process is their subreaper, so they are
// its children once their parents have gone.
void KillLeftovers(pid_t group) {
    kill(-group, SIGKILL);
    for (int round = 0;; ++round) {
        int status;
        pid_t r;
        while ((r = waitpid(-1, &status, WNOHANG)) > 0) {
        }
        if (r < 0 && errno == ECHILD) return;
        bool found = false;
        if (DIR* proc = opendir("/proc")) {
            while (dirent* e = readdir(proc)) {
                char* end;
                long pid = strtol(e->d_name, &end, 10);
                if (*end != '\0' || pid <= 1 || pid == getpid()) continue;
                char path[64], text[512];
                snprintf(path, sizeof path, "/proc/%ld/stat", pid);
                int fd = open(path, O_RDONLY | O_CLOEXEC);
                if (fd < 0) continue;
                ssize_t n = read(fd, text, sizeof text - 1);
                close(fd);
                if (n <= 0) continue;
                text[n] = '\0';
                const char* after = strrchr(text, ')');
                int parent = 0;
                if (after != nullptr && sscanf(after + 1, " %*c %d", &parent) == 1 && parent == getpid()) {
                    kill(static_cast<pid_t>(pid), SIGKILL);
                    found = true;
                }
            }
            closedir(proc);
        }
        if (!found && round > 100) {
            waitpid(-1, &status, 0);  // one that is killed already and not yet gone
        } else if (!found) {
            usleep(1000);
        }
    }
}

// ---- The scratch folder -------------------------------------------------------------------------
// The scratch folder and /dev/shm, the only places the child may write, lie in the sandbox's own
// /dev/shm (384 MB). The fixtures are the fuzzing process's own files (the child may read them,
// not change them); what a run leaves there (the registry of the shared services and its objects
// too) goes before the next run, so that each run finds the same.

void PrepareScratch() {
    if (chmod(FuzzScratch(), 01777) != 0 ||
        symlink(TAMRO_FIXTURE_DIR "/libcallfixture.so", "callfixture.so") != 0 ||
        symlink(TAMRO_FIXTURE_DIR "/libfixture16.so", "fixture16.so") != 0)
        Refuse("no scratch folder");
}

bool IsKept(const char* path) {
    static const char* const kept[] = {"lib.qel", "lib.h", "batch.cmd", "callfixture.so", "fixture16.so"};
    const char* name = strrchr(path, '/') + 1;
    if (strncmp(path, FuzzScratch(), strlen(FuzzScratch())) != 0 || path + strlen(FuzzScratch()) + 1 != name)
        return strncmp(name, "libFuzzerTemp.", 14) == 0;  // the fuzzer's own, outside the folder
    for (const char* k : kept)
        if (strcmp(name, k) == 0) return true;
    return false;
}

int RemoveLeft(const char* path, const struct stat*, int, FTW* at) {
    if (at->level > 0 && strcmp(path, FuzzScratch()) != 0 && !IsKept(path)) remove(path);
    return 0;
}

void CleanScratch() { nftw("/dev/shm", RemoveLeft, 16, FTW_DEPTH | FTW_PHYS); }

// ---- The child's report ------------------------------------------------------------------------

enum : uint32_t { Running = 0, Returned = 1, SanitizerReport = 2, KilledFromOutside = 3 };

struct Report {
    uint32_t outcome;
    uint32_t counterBytes;
    uint8_t counters[1];  // counterBytes of them
};
Report* Shared = nullptr;

// The coverage counters of -fsanitize=fuzzer: the section __sancov_cntrs of the program, found
// in its own ELF file (naming the section's bounds in the code would keep the compiler's module
// constructor from handing them to libFuzzer). None in the other builds.
uint8_t* Counters = nullptr;
size_t CounterCount = 0;

void FindCounters() {
    FILE* f = fopen("/proc/self/exe", "rb");
    if (f == nullptr) return;
    Elf32_Ehdr header;
    std::vector<Elf32_Shdr> sections;
    if (fread(&header, sizeof header, 1, f) == 1 && header.e_shentsize == sizeof(Elf32_Shdr) &&
        fseek(f, static_cast<long>(header.e_shoff), SEEK_SET) == 0) {
        sections.resize(header.e_shnum);
        if (fread(sections.data(), sizeof(Elf32_Shdr), sections.size(), f) != sections.size()) sections.clear();
    }
    if (header.e_shstrndx < sections.size()) {
        const Elf32_Shdr& names = sections[header.e_shstrndx];
        std::vector<char> text(names.sh_size + 1, '\0');
        if (fseek(f, static_cast<long>(names.sh_offset), SEEK_SET) == 0 && fread(text.data(), 1, names.sh_size, f) == names.sh_size)
            for (const Elf32_Shdr& section : sections)
                if (section.sh_name < names.sh_size && strcmp(text.data() + section.sh_name, "__sancov_cntrs") == 0) {
                    Counters = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(section.sh_addr));
                    CounterCount = section.sh_size;
                }
    }
    fclose(f);
}

void MakeReport() {
    FindCounters();
    size_t bytes = offsetof(Report, counters) + CounterCount + 1;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) Refuse("no shared memory for the child's report");
    Shared = static_cast<Report*>(p);
    Shared->counterBytes = static_cast<uint32_t>(CounterCount);
}

// In the child: its counters and how it ended.
void ReportOutcome(uint32_t outcome) {
    if (Shared->counterBytes > 0) memcpy(Shared->counters, Counters, Shared->counterBytes);
    Shared->outcome = outcome;
}

void OnSanitizerReport() { ReportOutcome(SanitizerReport); }

// A signal sent by another process (a child of the run's with kill) is that process's doing;
// one the child sent itself (abort) or a fault is a finding: the signal then ends it as it would.
void OnChildSignal(int signal, siginfo_t* info, void*) {
    if (info->si_code <= 0 && info->si_pid != getpid()) {
        ReportOutcome(KilledFromOutside);
        _exit(128 + signal);
    }
    ::signal(signal, SIG_DFL);
    if (info->si_code <= 0) raise(signal);  // a fault instead faults again on return
}

// In the fuzzing process: what the child covered counts as covered here. Not instrumented itself
// (its compares would be traced for every counter), and a word of counters that are all zero,
// as most are, is passed over whole.
NOT_INSTRUMENTED void MergeCounters() {
    uint32_t bytes = Shared->counterBytes;
    uint32_t i = 0;
    for (; i + 4 <= bytes; i += 4) {
        uint32_t word;
        memcpy(&word, Shared->counters + i, 4);
        if (word == 0) continue;
        for (uint32_t j = i; j < i + 4; ++j)
            if (Shared->counters[j] > Counters[j]) Counters[j] = Shared->counters[j];
    }
    for (; i < bytes; ++i)
        if (Shared->counters[i] > Counters[i]) Counters[i] = Shared->counters[i];
}

// ---- The child ---------------------------------------------------------------------------------

void Limit(int resource, rlim_t value) {
    rlimit limit = {value, value};
    setrlimit(resource, &limit);
}

void DropCapabilities() {
    for (int c = 0; c <= CAP_LAST_CAP; ++c) prctl(PR_CAPBSET_DROP, c, 0, 0, 0);
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    syscall(SYS_capset, &header, data);
}

// The child's sandbox within the sandbox, then the run; never returns.
[[noreturn]] void RunInChild(const uint8_t* script, size_t size) {
    if (CounterCount > 0) memset(Counters, 0, CounterCount);  // what the run covers, nothing before
    for (int s : {SIGINT, SIGTERM, SIGXCPU, SIGXFSZ, SIGPIPE, SIGHUP, SIGQUIT})
        signal(s, SIG_DFL);  // the fuzzer's handlers are not the child's
    for (int s : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS, SIGALRM, SIGUSR1, SIGUSR2}) {
        struct sigaction action = {};
        action.sa_sigaction = OnChildSignal;
        action.sa_flags = SA_SIGINFO;
        sigaction(s, &action, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (__sanitizer_set_death_callback != nullptr) __sanitizer_set_death_callback(OnSanitizerReport);
    setenv(InputVariable, "1", 1);
    setenv("PATH", "/usr/bin:/bin", 1);

    if (chdir(FuzzScratch()) != 0) _exit(125);

    setsid();
    if (ioctl(Slave, TIOCSCTTY, 0) != 0 || dup2(Slave, 0) < 0 || dup2(Slave, 1) < 0) _exit(125);
    clearerr(stdin);
    clearerr(stdout);
    Limit(RLIMIT_CORE, 0);
    Limit(RLIMIT_FSIZE, ChildFileSize);
    Limit(RLIMIT_CPU, 10);
    Limit(RLIMIT_NPROC, ChildProcesses);
    FuzzLimitMemory(ChildMemory);
    if (TwoUsers) {
        if (setgroups(0, nullptr) != 0 || setresgid(SandboxUser, SandboxUser, SandboxUser) != 0 ||
            setresuid(SandboxUser, SandboxUser, SandboxUser) != 0)
            _exit(125);
    } else {
        prctl(PR_SET_SECUREBITS, 0x2f);  // no root, locked: exec gives uid 0 no capabilities
        DropCapabilities();
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) _exit(125);
    FuzzWriteFile("input.qel", script, size);  // the run's own file, as a script's is its user's
    // Ctrl-C on the terminal (and SIGTERM, SIGHUP) ends the run as it ends tamro's.
    WatchEndingSignals(&StackLimit, reinterpret_cast<char*>(UINTPTR_MAX - Limits::StackReserve));
    if (write(ReadyPipe[1], "r", 1) != 1) _exit(125);
    close(ReadyPipe[0]), close(ReadyPipe[1]);

    FuzzRun("input.qel", CpuBudgetMs, WallBudgetMs);
    ReportOutcome(Returned);
    fflush(nullptr);
    _exit(0);
}

// ---- The starter ---------------------------------------------------------------------------------
// A fork of the fuzzing process as it grows (its corpus, its tables) costs more than the run of
// most inputs: the children are forked instead by a small process forked once at the set-up,
// before the fuzzer grows, with the same state of the interpreter. It gets each input through
// shared memory, tells the child's process id, reaps the child and kills what it left (it is
// their subreaper), and then tells how the child ended.

constexpr size_t StarterInputBytes = size_t{1} << 20;  // a larger input is forked from here
struct StarterInput {
    uint32_t size;
    uint8_t data[StarterInputBytes];
};
StarterInput* Pending = nullptr;
// The starter: for each request a child, its id at once, its wait status once it has been reaped,
// and the same again once what it left has been killed.
[[noreturn]] void ServeStarts(int socket) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (;;) {
        if (!ReceiveRequest(socket)) _exit(0);
        pid_t child = fork();
        if (child == 0) {
            close(socket);
            RunInChild(Pending->data, Pending->size);
        }
        int32_t reply[2] = {child, 0};
        if (!Send(socket, reply, sizeof reply)) _exit(0);
        if (child < 0) continue;
        while (waitpid(child, &reply[1], 0) < 0 && errno == EINTR) {
        }
        if (!Send(socket, reply, sizeof reply)) _exit(0);
        KillLeftovers(child);
        if (!Send(socket, reply, sizeof reply)) _exit(0);
    }
}

void StartStarter() {
    void* p = mmap(nullptr, sizeof(StarterInput), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    int sockets[2];
    if (p == MAP_FAILED || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) return;
    Pending = static_cast<StarterInput*>(p);
    fflush(nullptr);
    pid_t starter = fork();
    if (starter < 0) return;
    if (starter == 0) {
        close(sockets[0]);
        ServeStarts(sockets[1]);
    }
    close(sockets[1]);
    StarterSocket = sockets[0];
}

// A child for the script: from the starter (*reply is then its socket) or forked here.
pid_t StartChild(const uint8_t* script, size_t size, int* reply) {
    *reply = -1;
    if (StarterSocket >= 0 && size <= StarterInputBytes) {
        Pending->size = static_cast<uint32_t>(size);
        memcpy(Pending->data, script, size);
        int32_t answer[2];
        if (SendRequest(StarterSocket) && Receive(StarterSocket, answer, sizeof answer)) {
            if (answer[0] > 0) *reply = StarterSocket;
            return answer[0];
        }
        StarterSocket = -1;  // gone: forked here from now on
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) RunInChild(script, size);
    return child;
}

// ---- Stand-ins -----------------------------------------------------------------------------------

bool Writable(uint32_t address, ULONG size) {
    return CheckMemoryAccess(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), size, true) == NO_ERROR;
}

void SafePoke() {
    Variable* address = GetParameter(0, Requirement::Numeric);
    int32_t type = ArgumentCount() > 2 ? GetInt(GetParameter(2, Requirement::Numeric)) : BlobType::UWord8;
    if (type >= -9 && type <= -1 && Writable(static_cast<uint32_t>(GetInt(address)), static_cast<ULONG>(BlobTypeSize(type))))
        return;  // memory of the process: nothing is written
    FuzzRealBuiltin("poke")->routine();
}

bool AllowedModule(Variable* name) {
    if (DimensionCount(name) != 1 || TypeOf(name) != TypeCode::Byte || IsNull(name)) return true;  // the real check reports it
    const char* text = StringText(name);
    return FindOwnModule(text) >= 0 || strcmp(text, "./callfixture.so") == 0 || strcmp(text, "./fixture16.so") == 0;
}

// Whether a byte array holds `strings` zero-terminated strings from its element 0 (0: strings up
// to an empty one, as an environment block) inside its own storage: the bytes after it are not
// the script's. A number (an address) is judged as every number of a call is.
bool StringsEndInside(Variable* v, int strings) {
    if (DimensionCount(v) != 1 || TypeOf(v) != TypeCode::Byte || IsNull(v)) return true;
    int32_t low;
    int32_t high = GetSpan(v, &low);
    if (low > 0 || high < 0) return false;  // the call would first add element 0
    const DataBlock* b = v->block;
    const uint8_t* p = static_cast<const uint8_t*>(ElementPointer(v, 0));
    const uint8_t* end = b->data + (b->capacity - b->frontSpare);
    int ended = 0;
    bool empty = true;
    for (; p < end; ++p) {
        if (*p != 0) {
            empty = false;
            continue;
        }
        if (strings > 0 ? ++ended == strings : empty) return true;
        empty = true;
    }
    return false;
}

// DosExecPgm reads its argument text (the program's name and the arguments) and its environment
// up to the zeros that end them.
bool IsExecPgm(Variable* module, Variable* procedure) {
    if (DimensionCount(module) != 1 || TypeOf(module) != TypeCode::Byte || IsNull(module) ||
        FindOwnModule(StringText(module)) != FindOwnModule("DOSCALLS"))
        return false;
    if (IsScalar(procedure) && IsNumericType(TypeOf(procedure))) return GetInt(procedure) == 283;
    return DimensionCount(procedure) == 1 && TypeOf(procedure) == TypeCode::Byte && !IsNull(procedure) &&
           strcasecmp(StringText(procedure), "DosExecPgm") == 0;
}

// Whether a DynamicLink call (or PMDynamicLink, pm) may be made: see the top of the file.
bool CallIsSound(bool pm) {
    int32_t count = ArgumentCount();
    if (count < 3) return true;  // the real routine reports what is missing
    Variable* first = GetParameter(0, Requirement::AnyValue);
    bool gate = IsScalar(first) && IsNumericType(TypeOf(first));
    int32_t start = gate ? 3 : 4;
    if (gate) {
        Variable* bits = GetParameter(1, Requirement::AnyValue);
        uint32_t target = static_cast<uint32_t>(GetInt(first)) << 16;
        if (!pm && IsScalar(bits) && IsNumericType(TypeOf(bits)) && GetInt(bits) == 32 &&
            CheckMemoryAccess(reinterpret_cast<const void*>(static_cast<uintptr_t>(target)), 1, false) == NO_ERROR)
            return false;
    } else if (!AllowedModule(first)) {
        return false;
    } else if (IsExecPgm(first, GetParameter(1, Requirement::AnyValue))) {
        if (count > start + 3 && !StringsEndInside(GetParameter(start + 3, Requirement::AnyValue), 2)) return false;
        if (count > start + 4 && !StringsEndInside(GetParameter(start + 4, Requirement::AnyValue), 0)) return false;
    }
    int32_t largest = 0;
    for (int32_t i = start; i < count; ++i) {
        Variable* v = GetParameter(i, Requirement::AnyValue);
        if (DimensionCount(v) == 1 && TypeOf(v) == TypeCode::Byte && !IsNull(v)) {
            int32_t span = GetSpan(v, nullptr) + 1;
            largest = span > largest ? span : largest;
        }
    }
    for (int32_t i = start; i < count; ++i) {
        Variable* v = GetParameter(i, Requirement::AnyValue);
        if (!IsScalar(v) || !IsNumericType(TypeOf(v)) || !IsDefined(v, false)) continue;
        int32_t n = GetInt(v);
        if (!pm && Writable(static_cast<uint32_t>(n), 1)) return false;
        if (largest > 0 && n > largest) return false;
    }
    return true;
}

void SafeDynamicLink() {
    if (!CallIsSound(false)) return SetIntegerResult(-1);
    FuzzRealBuiltin("DynamicLink")->routine();
}

void SafePmDynamicLink() {
    if (!CallIsSound(true)) return SetIntegerResult(-1);
    FuzzRealBuiltin("PMDynamicLink")->routine();
}

// What stays off: standard input read through the C library's stream, which waits for a line.
constexpr const char* TurnedOff[] = {"getchar", "gets", "scanf", "vscanf"};

bool SetUp = false;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // This program started by an input (perhaps with the environment the fuzzer started with):
    // the input's child and all it starts have no new privileges, which no fuzzer sets itself.
    if (getenv(InputVariable) != nullptr || (prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1 && !InFirstUserNamespace()))
        _exit(0);
    if (!InsideSandbox()) EnterSandbox(*argc, *argv);
    setenv("TAMRO_FUZZ_DIR", "/dev/shm", 1);
    FuzzTurnOff(TurnedOff, std::size(TurnedOff));
    FuzzReplaceBuiltin("poke", SafePoke);
    FuzzReplaceBuiltin("DynamicLink", SafeDynamicLink);
    FuzzReplaceBuiltin("PMDynamicLink", SafePmDynamicLink);
    FuzzSetUp();
    PrepareScratch();
    // After the set-up, which hands the process the environment it started with: what the jobs
    // of fork mode see, and where the fuzzer keeps its temporary files (fork mode, merges).
    setenv(SandboxVariable, "1", 1);
    setenv("TMPDIR", "/dev/shm", 1);
    OpenTerminal();
    MakeReport();
    StartStarter();
    SetUp = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!SetUp) return 0;
    static pid_t reaper = 0;
    if (reaper != getpid()) {  // the leftovers of a run come back here, in each process that runs inputs
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        reaper = getpid();
    }
    const uint8_t* end = data + size;
    const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
    size_t scriptSize = zero != nullptr ? static_cast<size_t>(zero - data) : size;
    const uint8_t* keys = zero != nullptr && zero + 1 < end ? zero + 2 : end;
    Settings settings = ReadSettings(zero != nullptr && zero + 1 < end ? zero[1] : 0);
    PrepareTerminal(settings);
    char stale;
    while (read(ReadyPipe[0], &stale, 1) == 1) {
    }
    Shared->outcome = Running;
    int reply;
    pid_t child = StartChild(data, scriptSize, &reply);
    if (child < 0) return 0;  // no process for it now: the input is not run
    bool killed = false;
    int status = DriveTerminal(child, reply, settings, keys, static_cast<size_t>(end - keys), &killed);
    if (reply < 0) {
        KillLeftovers(child);
    } else {
        int32_t gone[2];
        if (!Receive(reply, gone, sizeof gone)) StarterSocket = -1;  // what the child left is killed
    }
    CleanScratch();
    if (Shared->outcome != Running) MergeCounters();
    // Not the run's own doing: killed here, by the system or by another process, out of processor
    // time or of file size, a write to a pipe nobody reads; nor the ending signals, which a second
    // time end tamro as they end any program (Ctrl-C typed twice, the quit key).
    int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    bool signalled = signal != 0 && !killed && Shared->outcome != KilledFromOutside;
    for (int s : {SIGKILL, SIGXCPU, SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signalled = signalled && signal != s;
    if (Shared->outcome == SanitizerReport || signalled) {
        if (signalled)
            fprintf(stderr, "machine: the input's process ended by signal %d (%s)\n", signal, strsignal(signal));
        else
            fprintf(stderr, "machine: the input's process ended by a sanitizer report\n");
        abort();
    }
    return 0;
}
