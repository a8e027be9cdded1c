// platform/process/control.cpp — DosSetPriority over setpriority(2) and the parent links of /proc;
// DosError, which has nothing to switch on Linux.
#include "platform/process/control.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/process/process.h"

namespace {

constexpr ULONG LevelCount = 32;

// The nice values of each class, from level 0 to level 31.
struct ClassRange {
    ULONG priorityClass;
    int level0;
    int level31;
};
constexpr ClassRange Ranges[] = {
    {PRTYC_IDLETIME, 19, 15},
    {PRTYC_REGULAR, 0, -9},
    {PRTYC_FOREGROUNDSERVER, -10, -14},
    {PRTYC_TIMECRITICAL, -15, -20},
};

const ClassRange* RangeOf(ULONG priorityClass) {
    for (const ClassRange& r : Ranges)
        if (r.priorityClass == priorityClass) return &r;
    return nullptr;
}

int NiceOf(ULONG priorityClass, ULONG level) {
    const ClassRange* r = RangeOf(priorityClass);
    return r->level0 + (r->level31 - r->level0) * static_cast<int>(level) / static_cast<int>(LevelCount - 1);
}

// Class and level of a nice value: the class whose range holds it, at the lowest level that
// gives it; 1 to 14, between the idle and the regular range, are the regular class at level 0.
void ClassOfNice(int nice, ULONG* priorityClass, ULONG* level) {
    *priorityClass = PRTYC_REGULAR;
    *level = 0;
    for (const ClassRange& r : Ranges) {
        for (ULONG l = 0; l < LevelCount; ++l) {
            if (NiceOf(r.priorityClass, l) == nice) {
                *priorityClass = r.priorityClass;
                *level = l;
                return;
            }
        }
    }
}

// The class and level a process has now: this process's own record, another's nice value.
bool CurrentPriority(pid_t pid, ULONG* priorityClass, ULONG* level) {
    if (pid == getpid()) {
        ULONG word = ThreadPriorityWord();
        *priorityClass = word >> 8;
        *level = word & 0xFF;
        return true;
    }
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
    if (nice == -1 && errno != 0) return false;
    ClassOfNice(nice, priorityClass, level);
    return true;
}

APIRET SetOne(pid_t pid, ULONG priorityClass, LONG delta) {
    ULONG currentClass, currentLevel;
    if (!CurrentPriority(pid, &currentClass, &currentLevel)) return ERROR_INVALID_PROCID;
    ULONG newClass = priorityClass == PRTYC_NOCHANGE ? currentClass : priorityClass;
    LONG level = static_cast<LONG>(currentLevel) + delta;
    if (level < 0) level = 0;
    if (level > static_cast<LONG>(LevelCount - 1)) level = LevelCount - 1;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), NiceOf(newClass, static_cast<ULONG>(level))) != 0)
        return errno == ESRCH ? ERROR_INVALID_PROCID : ERROR_ACCESS_DENIED;
    if (pid == getpid()) SetThreadPriorityWord(newClass << 8 | static_cast<ULONG>(level));
    return NO_ERROR;
}

// The parent of a process, from /proc/<pid>/stat; 0 when it cannot be read.
pid_t ParentOf(pid_t pid) {
    char name[32];
    snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
    FILE* f = fopen(name, "re");
    if (f == nullptr) return 0;
    char text[1024];
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    const char* close = nullptr;
    for (const char* p = text; *p != '\0'; ++p)
        if (*p == ')') close = p;
    if (close == nullptr) return 0;
    int parent = 0;
    char state;
    return sscanf(close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

// Every descendant of root, found by walking the parent links of all processes.
std::vector<pid_t> DescendantsOf(pid_t root) {
    std::vector<pid_t> all, parents, found;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return found;
    while (dirent* entry = readdir(proc)) {
        char* end;
        long pid = strtol(entry->d_name, &end, 10);
        if (*end != '\0' || pid <= 0) continue;
        all.push_back(static_cast<pid_t>(pid));
        parents.push_back(ParentOf(static_cast<pid_t>(pid)));
    }
    closedir(proc);
    std::vector<pid_t> frontier = {root};
    while (!frontier.empty()) {
        pid_t p = frontier.back();
        frontier.pop_back();
        for (size_t k = 0; k < all.size(); ++k)
            if (parents[k] == p) {
                found.push_back(all[k]);
                frontier.push_back(all[k]);
            }
    }
    return found;
}

}  // namespace

APIRET DosSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id) {
    if (scope > PRTYS_THREAD) return ERROR_INVALID_SCOPE;
    if (priorityClass > PRTYC_FOREGROUNDSERVER) return ERROR_INVALID_PCLASS;
    if (delta < PRTYD_MINIMUM || delta > PRTYD_MAXIMUM) return ERROR_INVALID_PDELTA;
    if (scope == PRTYS_THREAD) {
        if (id > 1) return ERROR_INVALID_THREADID;  // the one thread is thread 1
        return SetOne(getpid(), priorityClass, delta);
    }
    pid_t pid = id == 0 ? getpid() : static_cast<pid_t>(id);
    if (id > 0x7FFFFFFF) return ERROR_INVALID_PROCID;
    APIRET rc = SetOne(pid, priorityClass, delta);
    if (rc != NO_ERROR || scope == PRTYS_PROCESS) return rc;
    for (pid_t child : DescendantsOf(pid)) {
        APIRET childRc = SetOne(child, priorityClass, delta);
        if (childRc == ERROR_ACCESS_DENIED) rc = childRc;  // one that ended meanwhile does not count
    }
    return rc;
}

APIRET DosError(ULONG flags) {
    return (flags & ~(FERR_ENABLEHARDERR | FERR_DISABLEEXCEPTION)) != 0 ? ERROR_INVALID_PARAMETER : NO_ERROR;
}
