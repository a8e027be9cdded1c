// tests/unit/platform_procstatus.cpp — the process status snapshot: this process with its whole
// ids, threads and module; the walk a caller makes; sizes learnt and buffers too small.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/process/procstatus.h"
#include "platform/process/process.h"

namespace {

// A snapshot taken into a buffer the test owns, grown until it fits.
struct Taken {
    std::vector<char> buffer;
    ULONG size = 0;
    const QPSHEADER* Header() const { return reinterpret_cast<const QPSHEADER*>(buffer.data()); }
    bool Inside(const void* p, size_t n) const {
        auto c = static_cast<const char*>(p);
        return c >= buffer.data() && c + n <= buffer.data() + size;
    }
};

Taken TakeSnapshot() {
    Taken taken;
    ULONG needed = 0;
    EXPECT_EQ(QueryProcessStatus(nullptr, 0, &needed), ERROR_BUFFER_OVERFLOW);
    EXPECT_GT(needed, sizeof(QPSHEADER));
    for (int attempt = 0; attempt < 10; ++attempt) {
        taken.buffer.assign(needed + needed / 4, '\xAA');
        APIRET rc = QueryProcessStatus(taken.buffer.data(), static_cast<ULONG>(taken.buffer.size()), &needed);
        if (rc == NO_ERROR) {
            taken.size = needed;
            return taken;
        }
        EXPECT_EQ(rc, ERROR_BUFFER_OVERFLOW);
    }
    ADD_FAILURE() << "the snapshot never fitted";
    return taken;
}

// The process records as a caller walks them: from the header to the end record, each next one
// behind the previous one's threads.
std::vector<const QPSPROCESS*> Processes(const Taken& taken) {
    std::vector<const QPSPROCESS*> list;
    const QPSPROCESS* p = taken.Header()->processes;
    while (taken.Inside(p, sizeof *p) && p->recordType != QPS_END_RECORD) {
        EXPECT_EQ(p->recordType, QPS_PROCESS_RECORD);
        EXPECT_EQ(reinterpret_cast<const char*>(p->threads), reinterpret_cast<const char*>(p) + sizeof *p);
        list.push_back(p);
        p = reinterpret_cast<const QPSPROCESS*>(reinterpret_cast<const char*>(p->threads) +
                                                sizeof(QPSTHREAD) * p->threadCount);
    }
    EXPECT_TRUE(taken.Inside(p, sizeof *p)) << "the list runs out of the buffer";
    return list;
}

const QPSPROCESS* Find(const std::vector<const QPSPROCESS*>& list, uint32_t pid) {
    for (const QPSPROCESS* p : list)
        if (p->wholeProcessId == pid) return p;
    return nullptr;
}

const char* ModuleName(const Taken& taken, USHORT handle) {
    for (const QPSMODULE* m = taken.Header()->modules; m != nullptr; m = m->next) {
        EXPECT_TRUE(taken.Inside(m, sizeof *m));
        if (m->handle == handle) return m->name;
    }
    return nullptr;
}

TEST(PlatformProcStatus, ThisProcessWithItsWholeIdsThreadsAndModule) {
    // A second thread that stays alive while the snapshot is taken.
    std::atomic<long> secondId{0};
    std::atomic<bool> done{false};
    std::thread second([&] {
        secondId = syscall(SYS_gettid);
        while (!done) usleep(1000);
    });
    while (secondId == 0) usleep(1000);
    Taken taken = TakeSnapshot();
    done = true;
    second.join();

    std::vector<const QPSPROCESS*> list = Processes(taken);
    const QPSPROCESS* self = Find(list, static_cast<uint32_t>(getpid()));
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->pid, static_cast<USHORT>(getpid()));
    EXPECT_EQ(self->wholeParentId, static_cast<uint32_t>(getppid()));
    EXPECT_EQ(self->parentPid, static_cast<USHORT>(getppid()));
    EXPECT_EQ(self->sessionId, static_cast<ULONG>(getsid(0)));
    EXPECT_EQ(self->status, 0u);
    ASSERT_GE(self->threadCount, 2);

    // Threads numbered from 1 in id order: the main thread first; the second one is there.
    bool sawSecond = false;
    for (USHORT i = 0; i < self->threadCount; ++i) {
        const QPSTHREAD& t = self->threads[i];
        EXPECT_EQ(t.recordType, QPS_THREAD_RECORD);
        EXPECT_EQ(t.threadId, i + 1);
        EXPECT_EQ(t.slot, static_cast<USHORT>(t.wholeThreadId));
        EXPECT_EQ(t.reserved1, 0);
        if (i == 0) {
            EXPECT_EQ(t.wholeThreadId, static_cast<ULONG>(getpid()));
        }
        if (t.wholeThreadId == static_cast<ULONG>(secondId)) sawSecond = true;
    }
    EXPECT_TRUE(sawSecond);
    EXPECT_EQ(self->threads[0].state, QPS_THREAD_RUNNING);  // it is taking the snapshot
    // A regular thread: class 2 at nice 0 and below, the idle class when niced.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    EXPECT_EQ(self->threads[0].priority, nice > 0 ? 0x0100u + 20 - nice : 0x0200u - nice);

    // The program module: handle 1, the executable's path.
    EXPECT_EQ(self->moduleHandle, 1);
    const char* name = ModuleName(taken, 1);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, ExecutablePath());
}

TEST(PlatformProcStatus, EveryRecordIsConsistent) {
    Taken taken = TakeSnapshot();
    const QPSTOTALS* totals = taken.Header()->totals;
    ASSERT_TRUE(taken.Inside(totals, sizeof *totals));
    std::vector<const QPSPROCESS*> list = Processes(taken);
    EXPECT_EQ(totals->processCount, list.size());
    ULONG threads = 0;
    uint32_t previous = 0;
    for (const QPSPROCESS* p : list) {
        // No id is cut short: the short fields are the low halves of the whole ones.
        EXPECT_EQ(p->pid, static_cast<USHORT>(p->wholeProcessId));
        EXPECT_EQ(p->parentPid, static_cast<USHORT>(p->wholeParentId));
        EXPECT_GT(p->wholeProcessId, previous) << "ascending ids";
        previous = p->wholeProcessId;
        for (USHORT i = 0; i < p->threadCount; ++i)
            EXPECT_EQ(p->threads[i].slot, static_cast<USHORT>(p->threads[i].wholeThreadId));
        threads += p->threadCount;
        if (p->moduleHandle != 0) {
            EXPECT_NE(ModuleName(taken, p->moduleHandle), nullptr);
        }
    }
    EXPECT_EQ(totals->threadCount, threads);
    ULONG modules = 0;
    for (const QPSMODULE* m = taken.Header()->modules; m != nullptr; m = m->next) {
        ++modules;
        EXPECT_EQ(m->handle, modules);
        EXPECT_TRUE(taken.Inside(m->name, strlen(m->name) + 1));
    }
    EXPECT_EQ(totals->moduleCount, modules);
}

TEST(PlatformProcStatus, AnEndedChildHasNoModule) {
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    // Wait until it is a zombie, without reaping it.
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    Taken taken = TakeSnapshot();
    const QPSPROCESS* zombie = Find(Processes(taken), static_cast<uint32_t>(child));
    ASSERT_NE(zombie, nullptr);
    EXPECT_EQ(zombie->status, QPS_STATUS_DYING);
    EXPECT_EQ(zombie->moduleHandle, 0);
    EXPECT_EQ(zombie->wholeParentId, static_cast<uint32_t>(getpid()));
    for (USHORT i = 0; i < zombie->threadCount; ++i) EXPECT_EQ(zombie->threads[i].state, QPS_THREAD_ENDED);
    int status;
    ASSERT_EQ(waitpid(child, &status, 0), child);
}

TEST(PlatformProcStatus, BuffersTooSmallTellTheSizeNeeded) {
    // The 16-bit entry: too small, and the bytes needed are stored at the start.
    char small[16] = {};
    EXPECT_EQ(DosQProcStatus(small, sizeof small), ERROR_BUFFER_OVERFLOW);
    ULONG needed;
    memcpy(&needed, small, sizeof needed);
    EXPECT_GT(needed, sizeof small);
    EXPECT_EQ(DosQProcStatus(small, 2), ERROR_BUFFER_OVERFLOW);  // no room to say how much

    // The size the entry asks for (plus room for processes that start meanwhile) is enough, where
    // the 16-bit size can say it. On a busy machine processes come and go between two calls, so
    // the size is asked again for each try; only a buffer that stays too small fails.
    std::vector<char> buffer(60000);
    USHORT result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 20 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        DosQProcStatus(small, sizeof small);
        memcpy(&needed, small, sizeof needed);
        if (needed >= buffer.size() / 2) break;  // the system has too many processes to tell
        result = DosQProcStatus(buffer.data(), static_cast<USHORT>(buffer.size()));
    }
    if (needed < buffer.size() / 2) {
        EXPECT_EQ(result, NO_ERROR);
        EXPECT_NE(reinterpret_cast<QPSHEADER*>(buffer.data())->processes, nullptr);
    }
    EXPECT_EQ(QueryProcessStatus(nullptr, 100, nullptr), ERROR_INVALID_PARAMETER);
    ULONG size = 0;
    std::vector<char> tooSmall(64);
    EXPECT_EQ(QueryProcessStatus(tooSmall.data(), static_cast<ULONG>(tooSmall.size()), &size), ERROR_BUFFER_OVERFLOW);
    EXPECT_GT(size, 64u);
}

}  // namespace
