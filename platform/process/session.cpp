// platform/process/session.cpp — DosStartSession over fork and execve, with the death signal that ties a
// related session to its parent. Relies on prctl(2) and the start-up environment (process.h).
#include "platform/process/session.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/ipc/registry.h"
#include "platform/posixhandles.h"
#include "platform/files/files.h"
#include "platform/limits.h"
#include "platform/process/process.h"

extern char** environ;

namespace {

using namespace PlatformLimits;

// Sessions started and not yet known to have ended: reaped when they have, so that they do not
// stay behind as zombies for the rest of the run.
pid_t StartedSessions[SessionChildren];

// How the last few of them ended, for the callers that tell why a session went away.
struct EndedSession {
    pid_t pid;
    int status;  // as waitpid gives it
};
EndedSession EndedSessions[8];
unsigned NextEnded = 0;

void ReapEndedSessions() {
    for (pid_t& pid : StartedSessions) {
        if (pid == 0) continue;
        int status = 0;
        pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid) EndedSessions[NextEnded++ % std::size(EndedSessions)] = {pid, status};
        if (result == pid || (result < 0 && errno == ECHILD)) pid = 0;
    }
}

void RememberSession(pid_t child) {
    for (pid_t& pid : StartedSessions) {
        if (pid == 0) {
            pid = child;
            return;
        }
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsProgram(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program to run. A name with a directory part is taken as written ('\' counting as '/'),
// or the name that differs from it only in case; a bare name is searched along PATH only (never
// in the current directory, which on Linux is no place to pick up programs from).
bool FindProgram(const char* name, std::string* path) {
    std::string wanted(name);
    bool hasDirectory = false;
    for (char& c : wanted) {
        if (c == '\\') c = '/';
        hasDirectory = hasDirectory || c == '/';
    }
    if (hasDirectory) {
        char resolved[4096];
        if (!IsProgram(wanted) && ResolvePathIgnoringCase(wanted.c_str(), resolved, sizeof resolved))
            wanted = resolved;
        *path = wanted;
        return true;  // execve tells what is wrong with it
    }
    const char* list = getenv("PATH");
    if (list == nullptr) list = "/usr/local/bin:/usr/bin:/bin";
    while (*list != '\0') {
        const char* end = list;
        while (*end != '\0' && *end != ':' && *end != ';') ++end;
        std::string candidate(list, static_cast<size_t>(end - list));
        if (!candidate.empty()) {
            candidate += '/';
            candidate += wanted;
            if (IsProgram(candidate)) {
                *path = candidate;
                return true;
            }
        }
        list = *end != '\0' ? end + 1 : end;
    }
    return false;
}

APIRET ErrorOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ETXTBSY: return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD: return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// Pointers to the strings of an environment block (each ended by a zero, then one more zero).
void SplitEnvironmentBlock(const char* block, std::vector<char*>* out) {
    while (block != nullptr && *block != '\0') {
        out->push_back(const_cast<char*>(block));
        block += strlen(block) + 1;
    }
}

}  // namespace

APIRET DosStartSession(const STARTDATA* data, PULONG session, PPID pid) {
    USHORT told = 0;  // the caller's record may lie at any address: read as bytes
    if (data != nullptr) memcpy(&told, data, sizeof told);
    if (data == nullptr || told < 24) return ERROR_INVALID_PARAMETER;
    STARTDATA given = {};
    memcpy(&given, data, told < sizeof given ? told : sizeof given);
    if (given.Related > SSF_RELATED_CHILD || given.FgBg > SSF_FGBG_BACK || given.InheritOpt > SSF_INHERTOPT_PARENT ||
        given.SessionType > SSF_TYPE_PM)
        return ERROR_INVALID_PARAMETER;
    if (given.TraceOpt != SSF_TRACEOPT_NONE || given.TermQ != nullptr) return ERROR_NOT_SUPPORTED;
    if (given.PgmName == nullptr || given.PgmName[0] == '\0') return ERROR_INVALID_PARAMETER;

    std::string program;
    if (!FindProgram(given.PgmName, &program)) return ERROR_FILE_NOT_FOUND;

    // Everything the child needs is made before the fork: after it, only system calls.
    std::vector<std::string> words;
    for (const char* p = reinterpret_cast<const char*>(given.PgmInputs); p != nullptr && *p != '\0';) {
        while (IsBlank(*p)) ++p;
        const char* start = p;
        while (*p != '\0' && !IsBlank(*p)) ++p;
        if (p != start) words.emplace_back(start, static_cast<size_t>(p - start));
        if (words.size() > SessionArguments) return ERROR_INVALID_PARAMETER;
    }
    std::vector<char*> arguments;
    arguments.push_back(given.PgmName);
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    std::vector<char*> environment;
    if (given.Environment != nullptr) {
        SplitEnvironmentBlock(reinterpret_cast<const char*>(given.Environment), &environment);
    } else if (given.InheritOpt == SSF_INHERTOPT_SHELL) {
        PIB* process = nullptr;
        if (DosGetInfoBlocks(nullptr, &process) == NO_ERROR) SplitEnvironmentBlock(process->pib_pchenv, &environment);
    } else {
        for (char** e = environ; e != nullptr && *e != nullptr; ++e) environment.push_back(*e);
    }
    // A process that keeps its shared services in a directory of its own hands it on, so that
    // the session shares them.
    if (const char* assignment = SharedDirectoryAssignment()) {
        size_t name = strchr(assignment, '=') - assignment + 1;
        std::erase_if(environment, [&](const char* e) { return strncmp(e, assignment, name) == 0; });
        environment.push_back(const_cast<char*>(assignment));
    }
    environment.push_back(nullptr);

    // The child reports a failed execve through a pipe that a successful one closes.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return ERROR_NOT_ENOUGH_MEMORY;
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    bool related = given.Related == SSF_RELATED_CHILD;
    pid_t parent = getpid();
    pid_t child = fork();
    if (child < 0) return ERROR_NOT_ENOUGH_MEMORY;
    if (child == 0) {
        // The death signal comes when the thread that forked ends; a parent that ended before
        // it was set up is seen in getppid, and the child goes at once.
        if (related && (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)) _exit(127);
        setsid();  // a session of its own: its id is the child's pid
        execve(program.c_str(), arguments.data(), environment.data());
        int error = errno;
        ssize_t ignored = write(writeEnd.Get(), &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    writeEnd.Reset();
    int error = 0;
    ssize_t n;
    do {
        n = read(readEnd.Get(), &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(sizeof error)) {
        waitpid(child, nullptr, 0);
        return ErrorOf(error);
    }
    ReapEndedSessions();
    RememberSession(child);
    if (session != nullptr) *session = static_cast<ULONG>(child);
    if (pid != nullptr) *pid = static_cast<PID>(child);
    return NO_ERROR;
}

bool DescribeSessionEnd(PID pid, char* text, size_t size) {
    ReapEndedSessions();
    for (const EndedSession& ended : EndedSessions) {
        if (ended.pid == 0 || ended.pid != static_cast<pid_t>(pid)) continue;
        if (WIFSIGNALED(ended.status))
            snprintf(text, size, "by signal %d (%s)", WTERMSIG(ended.status), strsignal(WTERMSIG(ended.status)));
        else
            snprintf(text, size, "with exit code %d", WEXITSTATUS(ended.status));
        return true;
    }
    return false;
}

bool SessionHasEnded(PID pid) {
    ReapEndedSessions();
    for (pid_t started : StartedSessions)
        if (started == static_cast<pid_t>(pid)) return false;  // started here and not reaped: still running
    // Not one of this process's sessions (or reaped just now): alive while the system knows it.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

