// platform/ipc/registry.cpp — the system-wide registry of the shared services: the user's directory
// in /dev/shm, the registry file and its lock, the process records, the holds and their
// reclaiming. Relies on /proc, mmap, robust mutexes and futexes.
#include "platform/ipc/registry.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/posixhandles.h"
#include "platform/ipc/sharedmem.h"

namespace {

using namespace PlatformLimits;

constexpr char RegistryMagic[8] = {'T', 'A', 'M', 'R', 'O', 'R', 'E', 'G'};
constexpr char RegistryName[] = "registry";
constexpr char ArenaName[] = "arena";

Registry* MappedRegistry = nullptr;
int DirectoryFd = -1;
int ArenaFd = -1;
char DirectoryPath[SharedFileName];
bool PrivateDirectory = false;  // not the well-known name: handed on, removed by its last user
char Assignment[SharedFileName + 32];
char Failure[SharedFileName + 96];

// This process's record; -1 until the first service takes one (and again in a forked child).
int OwnIndex = -1;
uint32_t OwnGeneration = 0;

// The records found lately for a pid: a process gives to the same partner again and again.
struct KnownRecord {
    uint32_t pid;
    uint32_t index;
};
KnownRecord Known[8];
unsigned NextKnown = 0;

uint32_t Load(const uint32_t& word) { return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(); }
void Store(uint32_t& word, uint32_t value) { std::atomic_ref<uint32_t>(word).store(value); }

void NoteFailure(const char* what, int error) {
    snprintf(Failure, sizeof Failure, "%s: %s", what, strerror(error));
}

bool InitRobustMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    bool made = pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

// ---- The directory ---------------------------------------------------------------------------
// The directory at path when it is this user's and no one else may enter it (a mode that lets
// others in is mended: only the user could have set it); -1 otherwise, with errno: ELOOP or
// ENOTDIR for something else there, EPERM for another owner.
int OpenUserDirectory(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)) {
        close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

bool UseDirectory(int fd, const char* path, bool isPrivate) {
    if (fd < 0) return false;
    DirectoryFd = fd;
    snprintf(DirectoryPath, sizeof DirectoryPath, "%s", path);
    PrivateDirectory = isPrivate;
    if (isPrivate) snprintf(Assignment, sizeof Assignment, "%s=%s", SharedDirectoryVariable, path);
    return true;
}

// The directory handed on by the program that started this one, else the well-known one, else
// (when its name is taken by something that is not the user's) one of this process's own.
bool ChooseDirectory() {
    const char* given = getenv(SharedDirectoryVariable);
    if (given != nullptr && given[0] == '/' && strlen(given) < sizeof DirectoryPath &&
        UseDirectory(OpenUserDirectory(given), given, true))
        return true;
    char path[SharedFileName];
    // The layout's size is part of the name: a build that lays the tables out otherwise keeps
    // to a directory of its own instead of refusing this one.
    snprintf(path, sizeof path, "%s/tamro-%u-v%u-%x", SharedDirectory, static_cast<unsigned>(geteuid()), RegistryVersion,
             static_cast<unsigned>(sizeof(Registry)));
    if (mkdir(path, 0700) != 0 && errno != EEXIST) {
        NoteFailure(path, errno);
        return false;
    }
    if (UseDirectory(OpenUserDirectory(path), path, false)) return true;
    int error = errno;
    char own[SharedFileName + 8];
    snprintf(own, sizeof own, "%s-XXXXXX", path);
    if (strlen(own) < sizeof DirectoryPath && mkdtemp(own) != nullptr && UseDirectory(OpenUserDirectory(own), own, true))
        return true;
    NoteFailure(path, error == EPERM ? EACCES : error);
    return false;
}

// Whether this process may make a file `size` bytes long: beyond its file size limit the
// system would end it with SIGXFSZ.
bool FileMayReach(uint64_t size) {
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || size <= limit.rlim_cur) return true;
    errno = EFBIG;
    return false;
}

// ---- The registry file -----------------------------------------------------------------------
// A new registry is built in a file of its own and then linked under the real name, so that
// no process ever maps a half-initialised one; when two processes race, the first link wins
// and the other uses that file. The arena is made ready by the first process that maps the
// registry (under its lock), so that no loser of the race empties an arena in use.
bool CreateRegistryFile() {
    char temporary[32];
    snprintf(temporary, sizeof temporary, "%s.%d", RegistryName, static_cast<int>(getpid()));
    unlinkat(DirectoryFd, temporary, 0);  // left by a process of the same pid that died while creating
    FileDescriptor file(openat(DirectoryFd, temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.IsOpen()) return false;
    bool built = false;
    if (FileMayReach(sizeof(Registry)) && fchmod(file.Get(), 0600) == 0 && ftruncate(file.Get(), sizeof(Registry)) == 0) {
        void* p = mmap(nullptr, sizeof(Registry), PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
        if (p != MAP_FAILED) {
            auto* registry = static_cast<Registry*>(p);  // the file is all zeros
            registry->version = RegistryVersion;
            registry->layoutSize = sizeof(Registry);
            registry->arenaBase = static_cast<uint32_t>(SharedArenaBase);
            registry->arenaTiles = SharedArenaTiles;
            registry->user = static_cast<uint32_t>(geteuid());
            for (SemaphoreRecord& s : registry->semaphores) s.generation = 1;
            for (MutexRecord& m : registry->mutexes) m.generation = 1;
            for (QueueRecord& q : registry->queues) q.generation = 1;
            for (uint32_t h = 0; h < RegistryHolds; ++h) registry->holds[h].next = h + 1 < RegistryHolds ? h + 2 : 0;
            registry->freeHold = 1;
            built = InitRobustMutex(&registry->lock);
            for (ProcessRecord& process : registry->processes) built = built && InitRobustMutex(&process.alive);
            memcpy(registry->magic, RegistryMagic, sizeof RegistryMagic);  // last: it is ready
            munmap(p, sizeof(Registry));
        }
    }
    bool linked = built && (linkat(DirectoryFd, temporary, DirectoryFd, RegistryName, 0) == 0 || errno == EEXIST);
    unlinkat(DirectoryFd, temporary, 0);
    return linked;
}

// Registry files that another build laid out differently are refused rather than trusted (as
// are files that are not the user's, which no one else could have put there).
Registry* MapRegistryFile(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(sizeof(Registry))) {
        errno = EINVAL;
        return nullptr;
    }
    void* p = mmap(nullptr, sizeof(Registry), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* registry = static_cast<Registry*>(p);
    if (memcmp(registry->magic, RegistryMagic, sizeof RegistryMagic) != 0 ||
        registry->version != RegistryVersion || registry->layoutSize != sizeof(Registry) ||
        registry->arenaBase != SharedArenaBase || registry->arenaTiles != SharedArenaTiles ||
        registry->user != geteuid()) {
        munmap(p, sizeof(Registry));
        errno = EINVAL;
        return nullptr;
    }
    return registry;
}

// The arena: made empty and as large as the shared range by the first process that maps a new
// registry (a file left by an earlier registry holds nothing of this one), then opened.
bool OpenArena(Registry* registry) {
    {
        RegistryLock lock(registry);
        if (!lock.Held()) return false;
        if (registry->arenaReady == 0) {
            FileDescriptor file(openat(DirectoryFd, ArenaName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!file.IsOpen() || fchmod(file.Get(), 0600) != 0 || ftruncate(file.Get(), 0) != 0) return false;
            registry->arenaBytes = 0;
            registry->arenaReady = 1;
        }
    }
    int fd = openat(DirectoryFd, ArenaName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size > static_cast<off_t>(SharedArenaSize)) {
        if (fd >= 0) close(fd);
        errno = EINVAL;
        return false;
    }
    ArenaFd = fd;
    return true;
}

// ---- Process records -------------------------------------------------------------------------
bool Unheld(int result, pthread_mutex_t* mutex) {
    if (result == EOWNERDEAD) pthread_mutex_consistent(mutex);
    return result == 0 || result == EOWNERDEAD;
}

uint32_t* HolderCount(Registry* registry, uint8_t kind, uint32_t target) {
    switch (kind) {
    case HoldObject: return &registry->objects[target].holders;
    case HoldSemaphore: return &registry->semaphores[target].openers;
    case HoldMutex: return &registry->mutexes[target].openers;
    default: return &registry->queues[target].openers;
    }
}

void FreeHoldRow(Registry* registry, uint32_t h) {
    registry->holds[h - 1] = {registry->freeHold, 0, 0, 0, 0};
    registry->freeHold = h;
}

// Frees what a hold was on when its last holder lets go.
void FreeTarget(Registry* registry, uint8_t kind, uint32_t target) {
    switch (kind) {
    case HoldObject:
        if (registry->objects[target].serial != 0) FreeObjectRecord(registry, target);
        break;
    case HoldSemaphore:
        if (registry->semaphores[target].kind != SemaphoreFree) FreeSemaphoreRecord(&registry->semaphores[target]);
        break;
    case HoldMutex:
        if (registry->mutexes[target].kind != SemaphoreFree) FreeMutexRecord(&registry->mutexes[target]);
        break;
    case HoldQueue:
        if (registry->queues[target].kind != QueueFree) EndQueue(registry, target);
        break;
    default: break;
    }
}

// Drops everything the process of record `index` holds, and the record itself.
void ReleaseRecord(Registry* registry, uint32_t index) {
    ProcessRecord& process = registry->processes[index];
    // A queue ends with its owner, whoever else has it open (its holds go with it).
    for (uint32_t slot = 0; slot < RegistryQueues; ++slot)
        if (registry->queues[slot].kind != QueueFree && registry->queues[slot].ownerRecord == index) EndQueue(registry, slot);
    for (uint32_t h = process.firstHold; h != 0;) {
        HoldRecord& hold = registry->holds[h - 1];
        uint32_t next = hold.next;
        uint32_t* count = HolderCount(registry, hold.kind, hold.target);
        if (*count > 0) --*count;
        if (*count == 0) FreeTarget(registry, hold.kind, hold.target);
        FreeHoldRow(registry, h);
        h = next;
    }
    process.firstHold = 0;
    Store(registry->messageQueues[index].owner, 0);
    Store(process.pid, 0);  // first: a reader that sees the pid gone looks no further
    process.startTime = 0;
    Store(process.frameWindow, 0);
    Store(process.pmFlags, 0);
    Store(process.givenCount, 0);
}

// Takes a free record for the process (for this process itself, its mutex stays locked); -1
// when none is free.
int TakeFreeRecord(Registry* registry, pid_t pid, uint64_t startTime, bool self) {
    for (uint32_t n = 0; n < RegistryProcesses; ++n) {
        uint32_t i = (registry->nextRecord + n) % RegistryProcesses;
        ProcessRecord& process = registry->processes[i];
        if (process.pid != 0) continue;
        // A record whose mutex is still held belongs to a process that let go and has not
        // ended yet: passed over.
        if (!Unheld(pthread_mutex_trylock(&process.alive), &process.alive)) continue;
        if (!self) pthread_mutex_unlock(&process.alive);
        Store(process.generation, process.generation + 1 == 0 ? 1 : process.generation + 1);
        process.startTime = startTime;
        process.firstHold = 0;
        Store(process.givenCount, 0);
        Store(process.frameWindow, 0);
        Store(process.pmFlags, 0);
        Store(process.pid, static_cast<uint32_t>(pid));
        registry->nextRecord = (i + 1) % RegistryProcesses;
        return static_cast<int>(i);
    }
    return -1;
}

// The last process to leave a directory of its own removes it. The records of processes that
// ended without letting go (killed) do not keep it: what they held is released first.
void RemovePrivateDirectory(Registry* registry) {
    ReleaseDeadProcesses(registry);
    for (const ProcessRecord& process : registry->processes)
        if (process.pid != 0) return;
    unlinkat(DirectoryFd, RegistryName, 0);
    unlinkat(DirectoryFd, ArenaName, 0);
    rmdir(DirectoryPath);  // fails when another process has made files there meanwhile
}

// At exit the process lets go of what it holds, so that nothing of it outlives it.
void ReleaseAtExit() {
    if (MappedRegistry == nullptr) return;
    RegistryLock lock(MappedRegistry);
    if (!lock.Held()) return;
    if (OwnIndex >= 0) {
        ReleaseRecord(MappedRegistry, static_cast<uint32_t>(OwnIndex));
        pthread_mutex_unlock(&MappedRegistry->processes[OwnIndex].alive);
        OwnIndex = -1;
    }
    if (PrivateDirectory) RemovePrivateDirectory(MappedRegistry);
}

// A forked child is a new process: it has none of the parent's rights, only copies of its
// mappings and descriptors, which the modules drop.
void ForgetParentInChild() {
    OwnIndex = -1;
    OwnGeneration = 0;
    ForgetInheritedSharedMem();
    ForgetInheritedSemaphores();
    ForgetInheritedMessageQueue();
    ForgetInheritedMutexes();
    ForgetInheritedQueues();
}

// Reserving before main keeps the range free of anything the program maps later (the
// interpreter stack is placed below it).
void PrepareAtStart(int, char**, char**) { InitializeSharedServices(); }
[[gnu::section(".init_array"), gnu::used]] void (*const PrepareAtStartEntry)(int, char**, char**) =
    PrepareAtStart;

bool ValidHold(const Registry* registry, const HoldRecord& hold) {
    if (hold.process == 0 || hold.process > RegistryProcesses || registry->processes[hold.process - 1].pid == 0)
        return false;
    if (hold.kind == HoldObject)
        return hold.target < SharedArenaTiles && registry->objects[hold.target].serial != 0 &&
               registry->tileHead[hold.target] == hold.target + 1;
    switch (hold.kind) {
    case HoldSemaphore: return hold.target < RegistryEventSems && registry->semaphores[hold.target].kind != SemaphoreFree;
    case HoldMutex: return hold.target < RegistryMutexSems && registry->mutexes[hold.target].kind != SemaphoreFree;
    case HoldQueue: return hold.target < RegistryQueues && registry->queues[hold.target].kind != QueueFree;
    default: return false;
    }
}

}  // namespace

bool InitializeSharedServices() {
    static int state = 0;  // 0 not yet, 1 ready, 2 the range is taken
    if (state == 0) {
        // Registered first thing, so the release runs after every exit handler that the
        // program registers later and that may still use the services.
        atexit(ReleaseAtExit);
        pthread_atfork(nullptr, nullptr, ForgetParentInChild);
        state = ReserveSharedArena() ? 1 : 2;
        if (state == 2)
            snprintf(Failure, sizeof Failure, "the shared range at 0x%08X is taken by something else",
                     static_cast<unsigned>(SharedArenaBase));
    }
    return state == 1;
}

bool ReadProcessStat(pid_t pid, ProcessStat* stat) {
    char name[32];
    snprintf(name, sizeof name, "/proc/%d/stat", static_cast<int>(pid));
    FileDescriptor file(open(name, O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return false;
    char text[2048];
    ssize_t n = read(file.Get(), text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = '\0';
    // "pid (name) state ppid pgrp session ... starttime(22) ...": the name may hold blanks
    // and parentheses, so the fields are counted from the last ')'.
    char* open = strchr(text, '(');
    char* close = strrchr(text, ')');
    if (open == nullptr || close == nullptr || close < open || close[1] != ' ') return false;
    size_t length = static_cast<size_t>(close - open - 1);
    if (length >= sizeof stat->name) length = sizeof stat->name - 1;
    memcpy(stat->name, open + 1, length);
    stat->name[length] = '\0';
    char* p = close + 2;
    stat->state = *p++;
    uint64_t field[23] = {};
    for (int i = 4; i <= 22; ++i) {
        char* end = nullptr;
        field[i] = strtoull(p, &end, 10);
        if (end == p) return false;
        p = end;
    }
    stat->session = static_cast<uint32_t>(field[6]);
    stat->startTime = field[22];
    return true;
}

bool ProcessIsAlive(pid_t pid, uint64_t startTime) {
    ProcessStat stat;
    if (pid <= 0 || !ReadProcessStat(pid, &stat)) return false;
    return stat.state != 'Z' && stat.state != 'X' && stat.startTime == startTime;
}

Registry* MapRegistry() {
    if (MappedRegistry != nullptr) return MappedRegistry;
    static bool failed = false;
    if (failed) return nullptr;
    if (DirectoryFd < 0 && !ChooseDirectory()) {
        failed = true;
        return nullptr;
    }
    char path[SharedFileName + 16];
    snprintf(path, sizeof path, "%s/%s", DirectoryPath, RegistryName);
    Registry* registry = nullptr;
    for (int attempt = 0; attempt < 3 && registry == nullptr; ++attempt) {
        FileDescriptor file(openat(DirectoryFd, RegistryName, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!file.IsOpen()) {
            if (errno != ENOENT || !CreateRegistryFile()) {
                NoteFailure(path, errno);
                return nullptr;
            }
            continue;
        }
        registry = MapRegistryFile(file.Get());
        if (registry == nullptr) {
            NoteFailure(path, errno);
            return nullptr;
        }
    }
    if (registry == nullptr) return nullptr;
    if (!OpenArena(registry)) {
        snprintf(path, sizeof path, "%s/%s", DirectoryPath, ArenaName);
        NoteFailure(path, errno);
        munmap(registry, sizeof(Registry));
        return nullptr;
    }
    MappedRegistry = registry;
    return MappedRegistry;
}

const char* SharedServicesFailure() { return Failure[0] != '\0' ? Failure : nullptr; }

const char* SharedServicesDirectory() { return DirectoryFd >= 0 ? DirectoryPath : nullptr; }

const char* SharedDirectoryAssignment() { return PrivateDirectory ? Assignment : nullptr; }

int ArenaDescriptor() { return ArenaFd; }

bool GrowArena(Registry* registry, uint32_t end) {
    if (end <= registry->arenaBytes) return true;
    uint32_t size = (end + ArenaGrowth - 1) / ArenaGrowth * ArenaGrowth;
    if (size > SharedArenaSize) size = SharedArenaSize;
    rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
        size = limit.rlim_cur < end ? end : static_cast<uint32_t>(limit.rlim_cur);
    if (!FileMayReach(size) || ftruncate(ArenaFd, size) != 0) {
        char what[SharedFileName + 48];
        snprintf(what, sizeof what, "%s/%s cannot grow to %u bytes", DirectoryPath, ArenaName, static_cast<unsigned>(end));
        NoteFailure(what, errno);
        return false;
    }
    registry->arenaBytes = size;
    return true;
}

RegistryLock::RegistryLock(Registry* registry) : registry(registry), held(false) {
    int result = pthread_mutex_lock(&registry->lock);
    if (result == EOWNERDEAD) {
        // The holder died inside a change; the change is finished by releasing whatever the
        // dead hold, which every table allows at any point.
        pthread_mutex_consistent(&registry->lock);
        held = true;
        RepairRegistry(registry);
    } else {
        held = result == 0;
    }
}

RegistryLock::~RegistryLock() {
    if (held) pthread_mutex_unlock(&registry->lock);
}

bool LockRobust(pthread_mutex_t* mutex) { return Unheld(pthread_mutex_lock(mutex), mutex); }

bool RecordIsLive(Registry* registry, uint32_t index) {
    ProcessRecord& process = registry->processes[index];
    uint32_t pid = Load(process.pid);
    if (pid == 0) return false;
    if (static_cast<int>(index) == OwnIndex) return true;
    int result = pthread_mutex_trylock(&process.alive);
    if (result == EBUSY) return true;  // held: its process runs
    // Not held: a record taken on a process's behalf, one whose process died (the system gave
    // its mutex up), or one whose taking thread ended; the system tells which.
    if (Unheld(result, &process.alive)) pthread_mutex_unlock(&process.alive);
    return ProcessIsAlive(static_cast<pid_t>(pid), process.startTime);
}

void ReleaseDeadProcesses(Registry* registry) {
    for (uint32_t i = 0; i < RegistryProcesses; ++i)
        if (registry->processes[i].pid != 0 && !RecordIsLive(registry, i)) ReleaseRecord(registry, i);
}

void RepairRegistry(Registry* registry) {
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile) {
        uint32_t head = registry->tileHead[tile];
        if (head != 0 && (head > SharedArenaTiles || registry->objects[head - 1].serial == 0))
            registry->tileHead[tile] = 0;
    }
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile) {
        ObjectRecord& object = registry->objects[tile];
        if (object.serial != 0 && registry->tileHead[tile] != tile + 1) FreeObjectRecord(registry, tile);
    }
    // The holds' lists and counts, built again from the holds themselves.
    for (ProcessRecord& process : registry->processes) process.firstHold = 0;
    for (ObjectRecord& object : registry->objects) object.holders = 0;
    for (SemaphoreRecord& semaphore : registry->semaphores) semaphore.openers = 0;
    for (MutexRecord& mutex : registry->mutexes) mutex.openers = 0;
    for (QueueRecord& queue : registry->queues) queue.openers = 0;
    registry->freeHold = 0;
    for (uint32_t h = RegistryHolds; h > 0; --h) {
        HoldRecord& hold = registry->holds[h - 1];
        if (!ValidHold(registry, hold)) {
            FreeHoldRow(registry, h);
            continue;
        }
        ProcessRecord& process = registry->processes[hold.process - 1];
        hold.next = process.firstHold;
        process.firstHold = h;
        ++*HolderCount(registry, hold.kind, hold.target);
    }
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile)
        if (registry->objects[tile].serial != 0 && registry->objects[tile].holders == 0) FreeObjectRecord(registry, tile);
    for (SemaphoreRecord& semaphore : registry->semaphores)
        if (semaphore.kind != SemaphoreFree && semaphore.openers == 0) FreeSemaphoreRecord(&semaphore);
    for (MutexRecord& mutex : registry->mutexes)
        if (mutex.kind != SemaphoreFree && mutex.openers == 0) FreeMutexRecord(&mutex);
    for (uint32_t slot = 0; slot < RegistryQueues; ++slot)
        if (registry->queues[slot].kind != QueueFree && registry->queues[slot].openers == 0) EndQueue(registry, slot);
    ReleaseDeadProcesses(registry);
}

int OwnRecord(uint32_t* generation) {
    if (OwnIndex < 0) {
        InitializeSharedServices();
        Registry* registry = MapRegistry();
        ProcessStat self;
        pid_t pid = getpid();
        if (registry == nullptr || !ReadProcessStat(pid, &self)) return -1;
        RegistryLock lock(registry);
        if (!lock.Held()) return -1;
        ReleaseDeadProcesses(registry);  // what dead processes left is reclaimed at each start
        int index = -1;
        for (uint32_t i = 0; i < RegistryProcesses && index < 0; ++i) {
            ProcessRecord& process = registry->processes[i];
            if (process.pid == static_cast<uint32_t>(pid) && process.startTime == self.startTime &&
                LockRobust(&process.alive))
                index = static_cast<int>(i);  // taken on its behalf by a process that gave it memory
        }
        if (index < 0) index = TakeFreeRecord(registry, pid, self.startTime, true);
        if (index < 0) {
            snprintf(Failure, sizeof Failure, "%u processes of the user use the shared services already",
                     static_cast<unsigned>(RegistryProcesses));
            return -1;
        }
        OwnIndex = index;
        OwnGeneration = registry->processes[index].generation;
    }
    if (generation != nullptr) *generation = OwnGeneration;
    return OwnIndex;
}

int AttachedRecord() { return OwnIndex; }

int FindProcessRecord(Registry* registry, pid_t pid) {
    if (pid <= 0) return -1;
    auto wanted = static_cast<uint32_t>(pid);
    for (const KnownRecord& known : Known)
        if (known.pid == wanted && Load(registry->processes[known.index].pid) == wanted &&
            RecordIsLive(registry, known.index))
            return static_cast<int>(known.index);
    for (uint32_t i = 0; i < RegistryProcesses; ++i) {
        if (Load(registry->processes[i].pid) != wanted || !RecordIsLive(registry, i)) continue;
        Known[NextKnown++ % (sizeof Known / sizeof Known[0])] = {wanted, i};
        return static_cast<int>(i);
    }
    return -1;
}

int ProcessRecordFor(Registry* registry, pid_t pid, APIRET* failure) {
    int index = FindProcessRecord(registry, pid);
    if (index >= 0) return index;
    ProcessStat stat;
    char directory[32];
    snprintf(directory, sizeof directory, "/proc/%d", static_cast<int>(pid));
    struct stat info;
    if (pid <= 0 || !ReadProcessStat(pid, &stat) || stat.state == 'Z' || stat.state == 'X' ||
        ::stat(directory, &info) != 0) {
        *failure = ERROR_INVALID_PROCID;
        return -1;
    }
    if (info.st_uid != geteuid()) {  // its files could not be opened by it anyway
        *failure = ERROR_ACCESS_DENIED;
        return -1;
    }
    index = TakeFreeRecord(registry, pid, stat.startTime, false);
    if (index < 0) {
        ReleaseDeadProcesses(registry);
        index = TakeFreeRecord(registry, pid, stat.startTime, false);
    }
    if (index < 0) *failure = ERROR_NOT_ENOUGH_MEMORY;
    return index;
}

HoldRecord* FindHold(Registry* registry, uint32_t process, uint8_t kind, uint32_t target) {
    for (uint32_t h = registry->processes[process].firstHold; h != 0; h = registry->holds[h - 1].next) {
        HoldRecord& hold = registry->holds[h - 1];
        if (hold.kind == kind && hold.target == target) return &hold;
    }
    return nullptr;
}

HoldRecord* AddHold(Registry* registry, uint32_t process, uint8_t kind, uint32_t target, uint8_t rights) {
    uint32_t h = registry->freeHold;
    if (h == 0 || h > RegistryHolds) return nullptr;
    HoldRecord& hold = registry->holds[h - 1];
    registry->freeHold = hold.next;
    // Each step leaves the tables as the repair can finish them: the hold first, then the list.
    hold = {registry->processes[process].firstHold, static_cast<uint16_t>(process + 1), kind, rights, target};
    registry->processes[process].firstHold = h;
    ++*HolderCount(registry, kind, target);
    return &hold;
}

uint32_t DropHold(Registry* registry, uint32_t process, uint8_t kind, uint32_t target) {
    uint32_t* count = HolderCount(registry, kind, target);
    for (uint32_t* link = &registry->processes[process].firstHold; *link != 0; link = &registry->holds[*link - 1].next) {
        HoldRecord& hold = registry->holds[*link - 1];
        if (hold.kind != kind || hold.target != target) continue;
        uint32_t h = *link;
        *link = hold.next;
        FreeHoldRow(registry, h);
        if (*count > 0) --*count;
        break;
    }
    return *count;
}

void DropAllHolds(Registry* registry, uint8_t kind, uint32_t target) {
    for (uint32_t h = 0; h < RegistryHolds; ++h) {
        const HoldRecord& hold = registry->holds[h];
        if (hold.process != 0 && hold.kind == kind && hold.target == target)
            DropHold(registry, hold.process - 1u, kind, target);
    }
}

bool SharedObjectExists(uintptr_t address) {
    Registry* registry = MapRegistry();
    if (registry == nullptr || address < SharedArenaBase || address >= SharedArenaBase + SharedArenaSize) return false;
    auto tile = static_cast<uint32_t>((address - SharedArenaBase) / TileSize);
    RegistryLock lock(registry);
    return lock.Held() && registry->objects[tile].serial != 0 && registry->tileHead[tile] == tile + 1;
}

void FreeObjectRecord(Registry* registry, uint32_t head, bool cleared) {
    ObjectRecord& object = registry->objects[head];
    // The pages go: the next object here starts zeroed. Where the file system cannot punch a
    // hole, zeros are written.
    off_t offset = static_cast<off_t>(head) * TileSize;
    if (!cleared && ArenaFd >= 0 && object.size != 0 &&
        fallocate(ArenaFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, object.size) != 0) {
        static const char zeros[4096] = {};
        for (uint32_t done = 0; done < object.size; done += sizeof zeros)
            if (pwrite(ArenaFd, zeros, sizeof zeros, offset + done) < 0) break;
    }
    for (uint32_t k = 0; k < object.tiles && head + k < SharedArenaTiles; ++k)
        if (registry->tileHead[head + k] == head + 1) registry->tileHead[head + k] = 0;
    object.tiles = 0;
    object.size = 0;
    object.flags = 0;
    object.holders = 0;
    object.serial = 0;
}

void FreeSemaphoreRecord(SemaphoreRecord* semaphore) {
    semaphore->kind = SemaphoreFree;
    Store(semaphore->word, 0);
    Store(semaphore->waiters, 0);
    semaphore->openers = 0;
    // A new generation makes every handle of the old semaphore invalid.
    semaphore->generation = semaphore->generation % 0xFFFFu + 1;
}

long FutexWait(uint32_t* word, uint32_t expected, const struct timespec* absoluteMonotonic) {
    // FUTEX_WAIT_BITSET takes an absolute time on CLOCK_MONOTONIC, so a wait restarted after a
    // signal keeps its deadline. No FUTEX_PRIVATE_FLAG: the word lies in a shared file mapping.
    long call = SYS_futex;
#ifdef SYS_futex_time64
    if constexpr (sizeof(time_t) == 8 && sizeof(long) == 4) call = SYS_futex_time64;
#endif
    return syscall(call, word, FUTEX_WAIT_BITSET, expected, absoluteMonotonic, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWakeAll(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

void FutexWakeOne(uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, 1, nullptr, nullptr, 0); }

bool SpinWhileUnchanged(const uint32_t* word, uint32_t seen) {
    std::atomic_ref<uint32_t> watched(const_cast<uint32_t&>(*word));
    // Where the process may run on another processor than the partner, the word is watched
    // with pauses first: a partner there answers in about a microsecond. After that, and at
    // once where there is one processor only, each look gives the processor up first: a
    // partner that is ready to run on this one (or any other work there) runs meanwhile.
    static int processors = 0;
    if (processors == 0) {
        cpu_set_t set;
        processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    }
    // The time spent watching adapts, as the partner answers: it doubles (up to the most)
    // after a wait the watching ended, and halves after one that had to sleep all the same,
    // down to none, when only every 16th wait watches (the most) to see whether that changed.
    constexpr long Most = static_cast<long>(SpinWaitMicroseconds) * 1000;
    constexpr long Least = static_cast<long>(SpinPauseMicroseconds) * 1000;
    static long budget = Most;
    static unsigned skipped = 0;
    long allowed = budget;
    if (allowed == 0) {
        if (++skipped % 16 != 0) return false;
        allowed = Most;
    }
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    auto elapsed = [&start] {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return (now.tv_sec - start.tv_sec) * 1000000000L + (now.tv_nsec - start.tv_nsec);
    };
    bool changed = false;
    if (processors > 1) {
        long pausing = allowed < Least ? allowed : Least;
        for (uint32_t i = 1; !changed; ++i) {
            changed = watched.load(std::memory_order_acquire) != seen;
            if (changed) break;
            __builtin_ia32_pause();
            if ((i & 63) == 0 && elapsed() >= pausing) break;
        }
    }
    while (!changed && elapsed() < allowed) {
        sched_yield();
        changed = watched.load(std::memory_order_acquire) != seen;
    }
    if (changed)
        budget = budget == 0 ? Most : (budget * 2 < Most ? budget * 2 : Most);
    else
        budget = budget / 2 < Least ? 0 : budget / 2;
    return changed;
}
