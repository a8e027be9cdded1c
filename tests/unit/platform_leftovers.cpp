// tests/unit/platform_leftovers.cpp — nothing of a process outlives it: objects, semaphores,
// its registry record and its window, whether it exits, aborts or is killed; and the directory of
// the shared services and its files are the user's alone.
#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ipc/eventsem.h"
#include "platform/limits.h"
#include "platform/pm/pm.h"
#include "platform/ipc/registry.h"
#include "platform/ipc/sharedmem.h"
#include "tests/unit/platform_children.h"

namespace {

// The serial of the object that starts at the address now (unique for every allocation), 0
// when none does. Other test programs run meanwhile and take freed tiles again at once, so an
// object is told from its successor at the same address by its serial.
uint32_t ObjectSerial(unsigned long address) {
    Registry* registry = MapRegistry();
    using namespace PlatformLimits;
    if (registry == nullptr || address < SharedArenaBase || address >= SharedArenaBase + SharedArenaSize) return 0;
    auto tile = static_cast<uint32_t>((address - SharedArenaBase) / TileSize);
    RegistryLock lock(registry);
    return lock.Held() && registry->tileHead[tile] == tile + 1 ? registry->objects[tile].serial : 0;
}

bool HasRecord(pid_t pid) {
    Registry* registry = MapRegistry();
    for (const ProcessRecord& process : registry->processes)
        if (process.pid == static_cast<uint32_t>(pid)) return true;
    return false;
}

TEST(PlatformLeftovers, NothingOfAProcessOutlivesIt) {
    struct Case {
        const char* ending;  // what the holder is told, or "kill"
        bool cleansItself;   // a normal exit releases everything at once
    };
    for (Case c : {Case{"exit", true}, Case{"abort", false}, Case{"kill", false}}) {
        SCOPED_TRACE(c.ending);
        ChildProcess holder("holder", {});
        auto held = holder.Expect("holding");
        ASSERT_EQ(held.size(), 5u);
        unsigned long gettable = Number(held[1]);
        unsigned long giveable = Number(held[2]);
        HEV semaphore = static_cast<HEV>(Number(held[3]));
        HWND frame = static_cast<HWND>(Number(held[4]));
        uint32_t gettableSerial = ObjectSerial(gettable);
        uint32_t giveableSerial = ObjectSerial(giveable);
        EXPECT_NE(gettableSerial, 0u);
        EXPECT_NE(giveableSerial, 0u);
        EXPECT_NE(frame, 0u);
        ASSERT_NE(MapRegistry(), nullptr);
        EXPECT_TRUE(HasRecord(holder.Pid()));
        pid_t pid = holder.Pid();

        if (std::string(c.ending) == "kill")
            holder.Kill(SIGKILL);
        else
            holder.Send(c.ending);
        holder.Wait();
        if (!c.cleansItself) {
            // What a dead process left is reclaimed when the next process starts using the
            // layer (any process may have done so meanwhile).
            ChildProcess next("attach", {});
            EXPECT_EQ(next.Expect("attached").size(), 1u);
            EXPECT_EQ(next.Wait(), 0);
        }
        EXPECT_NE(ObjectSerial(gettable), gettableSerial);
        EXPECT_NE(ObjectSerial(giveable), giveableSerial);
        // Gone, unless another program's new object lies there already (then it is not the one).
        PVOID place = reinterpret_cast<PVOID>(static_cast<uintptr_t>(gettable));
        APIRET got = DosGetSharedMem(place, PAG_READ);
        if (got == NO_ERROR) {
            EXPECT_NE(ObjectSerial(gettable), gettableSerial);
            EXPECT_EQ(DosFreeMem(place), NO_ERROR);
        } else {
            EXPECT_EQ(got, ERROR_INVALID_ADDRESS);
        }
        HEV opened = semaphore;
        EXPECT_EQ(DosOpenEventSem(nullptr, &opened), ERROR_INVALID_HANDLE);
        EXPECT_FALSE(WinPostMsg(frame, WM_USER, nullptr, nullptr));
        EXPECT_FALSE(HasRecord(pid));
    }
}

TEST(PlatformLeftovers, TheLockOfAProcessThatDiedHoldingItIsTakenOver) {
    Registry* registry = MapRegistry();
    ASSERT_NE(registry, nullptr);
    fflush(nullptr);
    pid_t holder = fork();
    if (holder == 0) {
        RegistryLock lock(registry);
        _exit(lock.Held() ? 0 : 1);  // dies holding it
    }
    int status = -1;
    waitpid(holder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // In a child with an alarm, so that a lock never given back fails the test, not hangs it.
    pid_t user = fork();
    if (user == 0) {
        alarm(20);
        HEV semaphore = 0;
        bool ok = DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0) == NO_ERROR &&
                  DosCloseEventSem(semaphore) == NO_ERROR;
        _exit(ok ? 0 : 1);
    }
    waitpid(user, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(PlatformLeftovers, TheSharedFilesAreTheUsersAlone) {
    HEV semaphore = 0;
    PVOID p = nullptr;
    ASSERT_EQ(DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0), NO_ERROR);
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 4096, PAG_READ | PAG_WRITE | OBJ_GETTABLE), NO_ERROR);
    ASSERT_NE(SharedServicesDirectory(), nullptr);
    std::string directory = SharedServicesDirectory();
    struct stat info;
    ASSERT_EQ(lstat(directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::vector<std::string> files;
    DIR* dir = opendir(directory.c_str());
    ASSERT_NE(dir, nullptr);
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') files.push_back(directory + "/" + entry->d_name);
    closedir(dir);
    EXPECT_GE(files.size(), 2u);  // the registry and the arena
    for (const std::string& file : files) {
        if (lstat(file.c_str(), &info) != 0) continue;  // a registry being made, gone meanwhile
        EXPECT_TRUE(S_ISREG(info.st_mode)) << file;
        EXPECT_EQ(info.st_uid, geteuid()) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }

    if (geteuid() == 0) {
        // Another user can enter neither the directory nor open its files (the check only root
        // can make here).
        pid_t child = fork();
        if (child == 0) {
            if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(2);
            if (open(directory.c_str(), O_RDONLY | O_DIRECTORY) >= 0) _exit(1);
            for (const std::string& file : files)
                if (open(file.c_str(), O_RDONLY) >= 0) _exit(1);
            _exit(0);
        }
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_EQ(DosCloseEventSem(semaphore), NO_ERROR);
}

}  // namespace
