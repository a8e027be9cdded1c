// platform/process/exit.cpp — DosExit over exit(), DosKillProcess over kill(); a process tree is found
// from the parent ids in /proc/<pid>/stat.
#include "platform/process/exit.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <vector>

#include "platform/oserror.h"

namespace {

struct ProcessParent {
    PID pid;
    PID parent;
};

// The parent of every process in /proc; the field after the command name, which itself may
// hold blanks and parentheses, so it is read after the last ')'.
std::vector<ProcessParent> ReadParents() {
    std::vector<ProcessParent> parents;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return parents;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        unsigned long pid = strtoul(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        char path[64];
        snprintf(path, sizeof path, "/proc/%lu/stat", pid);
        FILE* f = fopen(path, "re");
        if (f == nullptr) continue;  // it ended meanwhile
        char text[1024];
        size_t n = fread(text, 1, sizeof text - 1, f);
        fclose(f);
        text[n] = '\0';
        const char* close = strrchr(text, ')');
        unsigned long parent = 0;
        if (close != nullptr && sscanf(close + 1, " %*c %lu", &parent) == 1)
            parents.push_back({static_cast<PID>(pid), static_cast<PID>(parent)});
    }
    closedir(proc);
    return parents;
}

}  // namespace

void DosExit(ULONG action, ULONG result) {
    (void)action;  // one thread: ending it ends the process
    exit(static_cast<int>(result));
}

APIRET DosKillProcess(ULONG action, PID pid) {
    if (action != DKP_PROCESS && action != DKP_PROCESSTREE) return ERROR_INVALID_PARAMETER;
    if (pid == 0 || pid > static_cast<PID>(INT_MAX)) return ERROR_INVALID_PROCID;
    std::vector<PID> targets = {pid};
    if (action == DKP_PROCESSTREE) {
        // Everything is found before anything is signalled: an ended parent's children would
        // be handed to another parent.
        std::vector<ProcessParent> parents = ReadParents();
        for (size_t i = 0; i < targets.size(); ++i)
            for (const ProcessParent& p : parents)
                if (p.parent == targets[i] && p.pid != pid) targets.push_back(p.pid);
    }
    if (kill(static_cast<pid_t>(pid), SIGTERM) != 0) return ReturnCodeOfErrno(errno);
    for (size_t i = 1; i < targets.size(); ++i) kill(static_cast<pid_t>(targets[i]), SIGTERM);
    return NO_ERROR;
}
