// platform/process/exec.cpp — spawnvp, system and DosExecPgm: starting, waiting for and reaping children.
// Relies on posix_spawnp, waitpid and access; hands the terminal back first through console.h.
#include "platform/process/exec.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <poll.h>
#include <sys/syscall.h>

#include "platform/console/console.h"
#include "platform/lasting.h"
#include "platform/process/signals.h"

extern char** environ;

namespace {

// Children started without waiting, reaped once they end.
constinit Lasting<std::vector<pid_t>> Unwaited;
std::vector<pid_t>& UnwaitedChildren = Unwaited.value;

// Children whose results DosWaitChild takes (EXEC_ASYNCRESULT), each with a descriptor that
// becomes readable when the child ends (-1 where the kernel gives none).
struct ResultChild {
    pid_t pid;
    int endFd;
};
constinit Lasting<std::vector<ResultChild>> ResultChildrenKept;
std::vector<ResultChild>& ResultChildren = ResultChildrenKept.value;

void ReapEndedChildren() {
    std::erase_if(UnwaitedChildren, [](pid_t pid) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        return r == pid || (r < 0 && errno == ECHILD);
    });
}

class SpawnAttributes {
public:
    SpawnAttributes() {
        posix_spawnattr_init(&attributes_);
        // The child starts with no signal blocked, whatever this thread blocks just now.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// Starts the child; 0 with *pid set, or the error number.
int StartChild(const char* program, char* const arguments[], char* const environment[], pid_t* pid) {
    ReapEndedChildren();
    RestoreConsole();
    fflush(nullptr);
    // With SIGCHLD ignored (inherited so), ended children vanish and could not be waited for.
    struct sigaction child;
    if (sigaction(SIGCHLD, nullptr, &child) == 0 && child.sa_handler == SIG_IGN) signal(SIGCHLD, SIG_DFL);
    SpawnAttributes attributes;
    return posix_spawnp(pid, program, nullptr, attributes.Get(), arguments,
                        environment != nullptr ? environment : environ);
}

// Waits for the child; false with errno set when it cannot be waited for.
bool WaitForChild(pid_t pid, int* status) {
    for (;;) {
        if (waitpid(pid, status, 0) == pid) return true;
        if (errno != EINTR) return false;
    }
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

bool IsExecutableFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) && access(path, X_OK) == 0;
}

// True when name is an executable file, a name without '/' being looked for along PATH as
// posix_spawnp will look for it.
bool ProgramExists(const char* name) {
    if (name[0] == '\0') return false;
    if (strchr(name, '/') != nullptr) return IsExecutableFile(name);
    const char* path = getenv("PATH");
    std::string list = path != nullptr ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        size_t end = list.find(':', start);
        std::string directory = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        if (IsExecutableFile(candidate.c_str())) return true;
        if (end == std::string::npos) return false;
        start = end + 1;
    }
}

const char* FindVariable(char* const environment[], const char* name) {
    size_t length = strlen(name);
    for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry)
        if (strncmp(*entry, name, length) == 0 && (*entry)[length] == '=') return *entry + length + 1;
    return nullptr;
}

// The command processor and the switch that hands it a command. A COMSPEC that names nothing
// runnable (say, a Windows path left in the environment) is passed over for /bin/sh, so that
// system keeps working.
struct CommandProcessor {
    const char* program;
    const char* commandSwitch;
};

CommandProcessor FindCommandProcessor(char* const environment[]) {
    const char* comspec = FindVariable(environment != nullptr ? environment : environ, "COMSPEC");
    if (comspec != nullptr && ProgramExists(comspec)) return {comspec, "/c"};
    return {"/bin/sh", "-c"};
}

// The argument text of an OS/2 argument block split into arguments: blanks and tabs separate,
// double quotes group and are dropped.
std::vector<std::string> SplitArgumentText(const char* text) {
    std::vector<std::string> words;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') return words;
        std::string word;
        bool quoted = false;
        for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"') {
                quoted = !quoted;
            } else {
                word += *p;
            }
        }
        words.push_back(std::move(word));
    }
}

struct ErrorCode {
    int error;
    APIRET code;
};
constexpr ErrorCode ExecErrors[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},      // no such program
    {ENOTDIR, ERROR_PATH_NOT_FOUND},     // a directory on the way is a file
    {EACCES, ERROR_ACCESS_DENIED},       // not executable, or a directory is closed
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOEXEC, ERROR_BAD_FORMAT},         // not a program the system can run
    {ELIBBAD, ERROR_BAD_FORMAT},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},   // no room for the child
    {EAGAIN, ERROR_NOT_ENOUGH_MEMORY},
    {E2BIG, ERROR_NOT_ENOUGH_MEMORY},    // arguments and environment too large
};

// The result record of a child that ended with `status`.
RESULTCODES ResultOf(int status) {
    if (WIFSIGNALED(status)) {
        int signal = WTERMSIG(status);
        bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE;
        return {fault ? TC_TRAP : TC_KILLPROCESS, static_cast<ULONG>(signal)};
    }
    return {TC_EXIT, static_cast<ULONG>(WEXITSTATUS(status))};
}

APIRET ExecErrorOf(int error) {
    for (const ErrorCode& row : ExecErrors)
        if (row.error == error) return row.code;
    return ERROR_FILE_NOT_FOUND;
}

}  // namespace

int SpawnProgram(int mode, const char* program, char* const arguments[], char* const environment[]) {
    if (program == nullptr || (mode != P_WAIT && mode != P_NOWAIT && mode != P_OVERLAY)) {
        errno = EINVAL;
        return -1;
    }
    char* const justProgram[] = {const_cast<char*>(program), nullptr};
    pid_t pid;
    int error = StartChild(program, arguments != nullptr ? arguments : justProgram, environment, &pid);
    if (error != 0) {
        errno = error;
        return -1;
    }
    if (mode == P_NOWAIT) {
        UnwaitedChildren.push_back(pid);
        return static_cast<int>(pid);
    }
    int status;
    if (!WaitForChild(pid, &status)) return -1;
    if (mode == P_OVERLAY) _exit(0);  // the child took this program's place: nothing more runs here
    return ExitCodeOf(status);
}

int RunCommand(const char* command, char* const environment[]) {
    CommandProcessor processor = FindCommandProcessor(environment);
    if (command == nullptr) return ProgramExists(processor.program) ? 1 : 0;
    char* const arguments[] = {const_cast<char*>(processor.program), const_cast<char*>(processor.commandSwitch),
                               const_cast<char*>(command), nullptr};
    pid_t pid;
    int error = StartChild(processor.program, arguments, environment, &pid);
    if (error != 0) {
        errno = error;
        return -1;
    }
    int status;
    if (!WaitForChild(pid, &status)) return -1;
    return ExitCodeOf(status);
}

APIRET DosExecPgm(PCHAR failedName, LONG failedNameSize, ULONG execFlags, PCSZ arguments, PCSZ environment,
                  RESULTCODES* result, PCSZ program) {
    if (program == nullptr || result == nullptr) return ERROR_INVALID_PARAMETER;
    bool wait = execFlags == EXEC_SYNC;
    if (!wait && execFlags != EXEC_ASYNC && execFlags != EXEC_ASYNCRESULT && execFlags != EXEC_BACKGROUND)
        return ERROR_INVALID_FUNCTION;

    // argv: the block's program name (else the program), then the words of its argument text.
    std::vector<std::string> words;
    words.emplace_back(arguments != nullptr && arguments[0] != '\0' ? arguments : program);
    if (arguments != nullptr) {
        std::vector<std::string> rest = SplitArgumentText(arguments + strlen(arguments) + 1);
        words.insert(words.end(), rest.begin(), rest.end());
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    std::vector<char*> envp;
    if (environment != nullptr) {
        for (const char* entry = environment; *entry != '\0'; entry += strlen(entry) + 1)
            envp.push_back(const_cast<char*>(entry));  // posix_spawnp only reads them
        envp.push_back(nullptr);
    }

    pid_t pid;
    int error = StartChild(program, argv.data(), environment != nullptr ? envp.data() : nullptr, &pid);
    int status = 0;
    if (error == 0 && wait && !WaitForChild(pid, &status)) error = errno;
    if (error != 0) {
        if (failedName != nullptr && failedNameSize > 0) {
            size_t n = std::min(strlen(program), static_cast<size_t>(failedNameSize) - 1);
            memcpy(failedName, program, n);
            failedName[n] = '\0';
        }
        return ExecErrorOf(error);
    }
    if (!wait) {
        if (execFlags == EXEC_ASYNCRESULT) {
            int endFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
            ResultChildren.push_back({pid, endFd});
        } else {
            UnwaitedChildren.push_back(pid);
        }
        *result = {static_cast<ULONG>(pid), 0};
    } else {
        *result = ResultOf(status);
    }
    return NO_ERROR;
}

namespace {

// Takes the result of ResultChildren[k] if it has ended; true then.
bool TakeIfEnded(size_t k, RESULTCODES* result, PID* ended) {
    int status;
    pid_t r = waitpid(ResultChildren[k].pid, &status, WNOHANG);
    if (r == 0) return false;
    *result = r == ResultChildren[k].pid ? ResultOf(status) : RESULTCODES{TC_EXIT, 0};  // gone by other hands
    *ended = static_cast<PID>(ResultChildren[k].pid);
    if (ResultChildren[k].endFd >= 0) close(ResultChildren[k].endFd);
    ResultChildren.erase(ResultChildren.begin() + static_cast<std::ptrdiff_t>(k));
    return true;
}

}  // namespace

APIRET DosWaitChild(ULONG action, ULONG wait, RESULTCODES* result, PID* ended, PID pid) {
    if (action > DCWA_PROCESSTREE || wait > DCWW_NOWAIT || result == nullptr || ended == nullptr)
        return ERROR_INVALID_PARAMETER;
    size_t only = ResultChildren.size();
    if (pid != 0) {
        for (size_t k = 0; k < ResultChildren.size(); ++k)
            if (ResultChildren[k].pid == static_cast<pid_t>(pid)) only = k;
        if (only == ResultChildren.size()) return ERROR_INVALID_PROCID;
    } else if (ResultChildren.empty()) {
        return ERROR_WAIT_NO_CHILDREN;
    }
    for (;;) {
        if (pid != 0) {
            if (TakeIfEnded(only, result, ended)) return NO_ERROR;
        } else {
            for (size_t k = 0; k < ResultChildren.size(); ++k)
                if (TakeIfEnded(k, result, ended)) return NO_ERROR;
        }
        if (wait == DCWW_NOWAIT) return ERROR_CHILD_NOT_COMPLETE;
        // Sleep until one of the children asked for ends; without end descriptors, look again
        // a little later.
        std::vector<pollfd> watched;
        bool everyOneWatched = true;
        for (size_t k = 0; k < ResultChildren.size(); ++k) {
            if (pid != 0 && k != only) continue;
            if (ResultChildren[k].endFd < 0) everyOneWatched = false;
            else watched.push_back({ResultChildren[k].endFd, POLLIN, 0});
        }
        // An ending signal that came after the caller's last look ends the wait too.
        int rc = PollUnlessEnding(watched.data(), watched.size(), everyOneWatched ? -1 : 10);
        if (rc < 0 && errno == EINTR && PendingSignal != 0) return ERROR_INTERRUPT;
    }
}
