// platform/ipc/registry.cpp — the system-wide registry of the shared services: the file in /dev/shm,
// its lock, the process records and their reclaiming. Relies on /proc, mmap and futexes.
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
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/posixhandles.h"
#include "platform/ipc/sharedmem.h"

namespace {

using namespace PlatformLimits;

constexpr char RegistryMagic[8] = {'T', 'A', 'M', 'R', 'O', 'R', 'E', 'G'};

Registry* MappedRegistry = nullptr;

// This process's record; -1 until the first service takes one (and again in a forked child).
int OwnIndex = -1;
uint32_t OwnGeneration = 0;

void RegistryFileName(char* name, size_t size) {
    snprintf(name, size, "%s/tamro-%u-v%u-registry", SharedDirectory, static_cast<unsigned>(geteuid()),
             RegistryVersion);
}

// A new registry is built in a file of its own and then linked under the real name, so that
// no process ever maps a half-initialised one; when two processes race, the first link wins
// and the other uses that file.
bool CreateRegistryFile(const char* name) {
    char temporary[SharedFileName + 16];
    snprintf(temporary, sizeof temporary, "%s.%d", name, static_cast<int>(getpid()));
    unlink(temporary);  // left by a process of the same pid that died while creating
    FileDescriptor file(open(temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.IsOpen()) return false;
    bool built = false;
    if (fchmod(file.Get(), 0600) == 0 && ftruncate(file.Get(), sizeof(Registry)) == 0) {
        void* p = mmap(nullptr, sizeof(Registry), PROT_READ | PROT_WRITE, MAP_SHARED, file.Get(), 0);
        if (p != MAP_FAILED) {
            auto* registry = static_cast<Registry*>(p);  // the file is all zeros
            registry->version = RegistryVersion;
            registry->layoutSize = sizeof(Registry);
            registry->arenaBase = static_cast<uint32_t>(SharedArenaBase);
            registry->arenaTiles = SharedArenaTiles;
            for (SemaphoreRecord& s : registry->semaphores) s.generation = 1;
            for (MutexRecord& m : registry->mutexes) m.generation = 1;
            for (QueueRecord& q : registry->queues) q.generation = 1;
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
            built = pthread_mutex_init(&registry->lock, &attributes) == 0;
            pthread_mutexattr_destroy(&attributes);
            memcpy(registry->magic, RegistryMagic, sizeof RegistryMagic);  // last: it is ready
            munmap(p, sizeof(Registry));
        }
    }
    bool linked = built && (link(temporary, name) == 0 || errno == EEXIST);
    unlink(temporary);
    return linked;
}

// Registry files that another user could have planted, or that another build laid out
// differently, are refused rather than trusted.
Registry* MapRegistryFile(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0 || info.st_size != static_cast<off_t>(sizeof(Registry)))
        return nullptr;
    void* p = mmap(nullptr, sizeof(Registry), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    auto* registry = static_cast<Registry*>(p);
    if (memcmp(registry->magic, RegistryMagic, sizeof RegistryMagic) != 0 ||
        registry->version != RegistryVersion || registry->layoutSize != sizeof(Registry) ||
        registry->arenaBase != SharedArenaBase || registry->arenaTiles != SharedArenaTiles) {
        munmap(p, sizeof(Registry));
        return nullptr;
    }
    return registry;
}

uint32_t LoadRelaxed(const uint32_t& word) {
    return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(word)).load(std::memory_order_relaxed);
}
void Store(uint32_t& word, uint32_t value) { std::atomic_ref<uint32_t>(word).store(value); }

// Drops everything the process of record `index` holds, and the record itself.
void ReleaseRecord(Registry* registry, uint32_t index) {
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile) {
        ObjectRecord& object = registry->objects[tile];
        if (object.serial == 0 || object.access[index] == 0) continue;
        object.access[index] = 0;
        if (!AnyShare(object.access)) FreeObjectRecord(registry, tile);
    }
    for (SemaphoreRecord& semaphore : registry->semaphores) {
        if (semaphore.kind == SemaphoreFree || semaphore.openers[index] == 0) continue;
        semaphore.openers[index] = 0;
        if (!AnyShare(semaphore.openers)) FreeSemaphoreRecord(&semaphore);
    }
    ReleaseMutexShares(registry, index);
    ReleaseQueueShares(registry, index);
    ProcessRecord& process = registry->processes[index];
    Store(process.pid, 0);  // first: a reader that sees the pid gone looks no further
    process.startTime = 0;
    Store(process.frameWindow, 0);
    Store(process.pmFlags, 0);
    Store(process.givenCount, 0);
}

// Takes a free record for the process; -1 when none is free.
int TakeFreeRecord(Registry* registry, pid_t pid, uint64_t startTime) {
    for (uint32_t i = 0; i < RegistryProcesses; ++i) {
        ProcessRecord& process = registry->processes[i];
        if (process.pid != 0) continue;
        Store(process.generation, process.generation + 1 == 0 ? 1 : process.generation + 1);
        process.startTime = startTime;
        Store(process.givenCount, 0);
        Store(process.frameWindow, 0);
        Store(process.pmFlags, 0);
        Store(process.pid, static_cast<uint32_t>(pid));
        return static_cast<int>(i);
    }
    return -1;
}

// At exit the process lets go of what it holds, so that nothing of it outlives it.
void ReleaseAtExit() {
    if (OwnIndex < 0 || MappedRegistry == nullptr) return;
    RegistryLock lock(MappedRegistry);
    if (lock.Held()) ReleaseRecord(MappedRegistry, static_cast<uint32_t>(OwnIndex));
    OwnIndex = -1;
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

}  // namespace

bool InitializeSharedServices() {
    static int state = 0;  // 0 not yet, 1 ready, 2 the range is taken
    if (state == 0) {
        // Registered first thing, so the release runs after every exit handler that the
        // program registers later and that may still use the services.
        atexit(ReleaseAtExit);
        pthread_atfork(nullptr, nullptr, ForgetParentInChild);
        state = ReserveSharedArena() ? 1 : 2;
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
    char name[SharedFileName];
    RegistryFileName(name, sizeof name);
    for (int attempt = 0; attempt < 3 && MappedRegistry == nullptr; ++attempt) {
        FileDescriptor file(open(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC));
        if (!file.IsOpen()) {
            if (errno != ENOENT || !CreateRegistryFile(name)) return nullptr;
            continue;
        }
        MappedRegistry = MapRegistryFile(file.Get());
        if (MappedRegistry == nullptr) return nullptr;
    }
    return MappedRegistry;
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

void ReleaseDeadProcesses(Registry* registry) {
    for (uint32_t i = 0; i < RegistryProcesses; ++i) {
        const ProcessRecord& process = registry->processes[i];
        if (process.pid != 0 && !ProcessIsAlive(static_cast<pid_t>(process.pid), process.startTime))
            ReleaseRecord(registry, i);
    }
}

void RepairRegistry(Registry* registry) {
    ReleaseDeadProcesses(registry);
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile) {
        uint32_t head = registry->tileHead[tile];
        if (head != 0 && (head > SharedArenaTiles || registry->objects[head - 1].serial == 0))
            registry->tileHead[tile] = 0;
    }
    for (uint32_t tile = 0; tile < SharedArenaTiles; ++tile) {
        ObjectRecord& object = registry->objects[tile];
        if (object.serial == 0) continue;
        if (registry->tileHead[tile] != tile + 1 || !AnyShare(object.access))
            FreeObjectRecord(registry, tile);
    }
    for (SemaphoreRecord& semaphore : registry->semaphores)
        if (semaphore.kind != SemaphoreFree && !AnyShare(semaphore.openers))
            FreeSemaphoreRecord(&semaphore);
    RepairMutexes(registry);
    RepairQueues(registry);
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
            const ProcessRecord& process = registry->processes[i];
            if (process.pid == static_cast<uint32_t>(pid) && process.startTime == self.startTime)
                index = static_cast<int>(i);  // taken on its behalf by a process that gave it memory
        }
        if (index < 0) index = TakeFreeRecord(registry, pid, self.startTime);
        if (index < 0) return -1;
        OwnIndex = index;
        OwnGeneration = registry->processes[index].generation;
    }
    if (generation != nullptr) *generation = OwnGeneration;
    return OwnIndex;
}

int AttachedRecord() { return OwnIndex; }

int FindProcessRecord(Registry* registry, pid_t pid) {
    if (pid <= 0) return -1;
    for (uint32_t i = 0; i < RegistryProcesses; ++i) {
        const ProcessRecord& process = registry->processes[i];
        if (LoadRelaxed(process.pid) == static_cast<uint32_t>(pid) && ProcessIsAlive(pid, process.startTime))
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
    index = TakeFreeRecord(registry, pid, stat.startTime);
    if (index < 0) {
        ReleaseDeadProcesses(registry);
        index = TakeFreeRecord(registry, pid, stat.startTime);
    }
    if (index < 0) *failure = ERROR_NOT_ENOUGH_MEMORY;
    return index;
}

void ObjectFileName(uintptr_t address, char* name, size_t size) {
    snprintf(name, size, "%s/tamro-%u-v%u-mem-%08x", SharedDirectory, static_cast<unsigned>(geteuid()),
             RegistryVersion, static_cast<unsigned>(address));
}

void FreeObjectRecord(Registry* registry, uint32_t head) {
    ObjectRecord& object = registry->objects[head];
    char name[SharedFileName];
    ObjectFileName(SharedArenaBase + static_cast<uintptr_t>(head) * TileSize, name, sizeof name);
    unlink(name);  // the pages go with the last mapping
    for (uint32_t k = 0; k < object.tiles && head + k < SharedArenaTiles; ++k)
        if (registry->tileHead[head + k] == head + 1) registry->tileHead[head + k] = 0;
    memset(object.access, 0, sizeof object.access);
    object.tiles = 0;
    object.size = 0;
    object.flags = 0;
    object.serial = 0;
}

void FreeSemaphoreRecord(SemaphoreRecord* semaphore) {
    semaphore->kind = SemaphoreFree;
    Store(semaphore->word, 0);
    Store(semaphore->waiters, 0);
    memset(semaphore->openers, 0, sizeof semaphore->openers);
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
