// tests/unit/platform_entries.cpp — what the control program's newer entries promise between
// processes and where scripts cannot look: sharing modes across processes, a mutex owned by
// another process (time-outs, the hand-over), a queue read while another process writes it and
// ended by its owner's end, message files with 16-bit offsets, program types of a library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/filehandles.h"
#include "platform/ipc/mutexsem.h"
#include "platform/ipc/queues.h"
#include "platform/nls/messages.h"
#include "platform/process/apptype.h"
#include "tests/unit/callgate_support.h"

namespace {

// A forked child that runs `body` and ends with its result as exit code; a pipe each way.
class Forked {
public:
    template <typename Body>
    explicit Forked(Body body) {
        int down[2], up[2];
        EXPECT_EQ(pipe(down), 0);
        EXPECT_EQ(pipe(up), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);
            close(up[0]);
            toParent_ = up[1];
            fromParent_ = down[0];
            _exit(body(*this));
        }
        close(down[0]);
        close(up[1]);
        toChild_ = down[1];
        fromChild_ = up[0];
    }
    ~Forked() {
        if (pid_ > 0 && !waited_) Wait();
        close(toChild_);
        close(fromChild_);
    }
    // The child's side: tell the parent one byte, wait for one.
    void Tell(char c) { EXPECT_EQ(write(toParent_, &c, 1), 1); }
    char Hear() {
        char c = 0;
        return read(fromParent_, &c, 1) == 1 ? c : 0;
    }
    // The parent's side.
    void Send(char c) { EXPECT_EQ(write(toChild_, &c, 1), 1); }
    char Receive() {
        char c = 0;
        return read(fromChild_, &c, 1) == 1 ? c : 0;
    }
    int Wait() {
        int status = -1;
        waitpid(pid_, &status, 0);
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int toChild_ = -1, fromChild_ = -1, toParent_ = -1, fromParent_ = -1;
    bool waited_ = false;
};

// A name of this process's own, so that test runs side by side never meet.
std::string Named(const char* prefix, const char* what) {
    return std::string(prefix) + what + std::to_string(getpid());
}

TEST(PlatformEntries, SharingModesHoldBetweenProcesses) {
    char path[] = "/tmp/tamro-share-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    HFILE reader;
    ULONG action;
    ASSERT_EQ(DosOpen(path, &reader, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READONLY | OPEN_SHARE_DENYWRITE, nullptr),
              NO_ERROR);
    Forked child([&](Forked&) {
        HFILE h;
        ULONG a;
        // The parent reads and denies writing: an open that writes, or one that denies reading,
        // is refused; one that only reads and denies nothing is not.
        if (DosOpen(path, &h, &a, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYNONE, nullptr) !=
            ERROR_SHARING_VIOLATION)
            return 1;
        if (DosOpen(path, &h, &a, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYREAD, nullptr) !=
            ERROR_SHARING_VIOLATION)
            return 2;
        if (DosOpen(path, &h, &a, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS, OPEN_ACCESS_READONLY | OPEN_SHARE_DENYNONE, nullptr) !=
            NO_ERROR)
            return 3;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(DosClose(reader), NO_ERROR);
    // With the parent's open gone, the child's refused open is allowed.
    HFILE writer;
    EXPECT_EQ(DosOpen(path, &writer, &action, 0, 0, OPEN_ACTION_OPEN_IF_EXISTS,
                      OPEN_ACCESS_READWRITE | OPEN_SHARE_DENYREADWRITE, nullptr),
              NO_ERROR);
    EXPECT_EQ(DosClose(writer), NO_ERROR);
    unlink(path);
}

TEST(PlatformEntries, AMutexOwnedByAnotherProcessTimesOutAndIsHandedOn) {
    std::string name = Named("\\SEM32\\", "UNIT_MUTEX");
    HMTX mutex;
    ASSERT_EQ(DosCreateMutexSem(name.c_str(), &mutex, 0, 0), NO_ERROR);
    Forked child([&](Forked& self) {
        HMTX m = 0;
        if (DosOpenMutexSem(name.c_str(), &m) != NO_ERROR || DosRequestMutexSem(m, SEM_INDEFINITE_WAIT) != NO_ERROR)
            return 1;
        self.Tell('o');
        self.Hear();
        return DosReleaseMutexSem(m) == NO_ERROR && DosCloseMutexSem(m) == NO_ERROR ? 0 : 2;
    });
    ASSERT_EQ(child.Receive(), 'o');
    PID owner;
    TID thread;
    ULONG requests;
    EXPECT_EQ(DosQueryMutexSem(mutex, &owner, &thread, &requests), NO_ERROR);
    EXPECT_EQ(owner, static_cast<PID>(child.Pid()));
    EXPECT_EQ(DosRequestMutexSem(mutex, SEM_IMMEDIATE_RETURN), ERROR_TIMEOUT);
    EXPECT_EQ(DosRequestMutexSem(mutex, 30), ERROR_TIMEOUT);
    EXPECT_EQ(DosReleaseMutexSem(mutex), ERROR_NOT_OWNER);
    child.Send('r');
    EXPECT_EQ(DosRequestMutexSem(mutex, SEM_INDEFINITE_WAIT), NO_ERROR);  // released, then ours
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(DosQueryMutexSem(mutex, &owner, &thread, &requests), NO_ERROR);
    EXPECT_EQ(owner, static_cast<PID>(getpid()));
    EXPECT_EQ(requests, 1u);
    EXPECT_EQ(DosReleaseMutexSem(mutex), NO_ERROR);
    EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
    HMTX again;
    EXPECT_EQ(DosOpenMutexSem(name.c_str(), &again), ERROR_SEM_NOT_FOUND);  // the name went with it
}

TEST(PlatformEntries, AQueueIsReadWhileAnotherProcessWritesAndEndsWithItsOwner) {
    std::string name = Named("\\QUEUES\\", "UNIT_READ");
    HQUEUE queue;
    ASSERT_EQ(DosCreateQueue(&queue, QUE_FIFO, name.c_str()), NO_ERROR);
    Forked writer([&](Forked& self) {
        PID owner;
        HQUEUE q;
        if (DosOpenQueue(&owner, &q, name.c_str()) != NO_ERROR || owner != static_cast<PID>(getppid())) return 1;
        self.Hear();  // the reader is about to wait
        return DosWriteQueue(q, 77, 5, reinterpret_cast<PVOID>(0x1234), 0) == NO_ERROR ? 0 : 2;
    });
    writer.Send('w');
    REQUESTDATA request;
    ULONG length;
    PVOID data;
    BYTE priority;
    EXPECT_EQ(DosReadQueue(queue, &request, &length, &data, 0, 0, &priority, 0), NO_ERROR);  // waits
    EXPECT_EQ(request.pid, static_cast<PID>(writer.Pid()));
    EXPECT_EQ(request.ulData, 77u);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(data, reinterpret_cast<PVOID>(0x1234));
    EXPECT_EQ(writer.Wait(), 0);
    EXPECT_EQ(DosCloseQueue(queue), NO_ERROR);

    // A queue whose owner ends, however, ends for its writers.
    std::string other = Named("\\QUEUES\\", "UNIT_OWNER");
    Forked owner([&](Forked& self) {
        HQUEUE q;
        if (DosCreateQueue(&q, QUE_LIFO, other.c_str()) != NO_ERROR) return 1;
        self.Tell('c');
        self.Hear();
        _exit(0);  // without closing it
    });
    ASSERT_EQ(owner.Receive(), 'c');
    PID ownerPid;
    HQUEUE opened;
    ASSERT_EQ(DosOpenQueue(&ownerPid, &opened, other.c_str()), NO_ERROR);
    EXPECT_EQ(DosWriteQueue(opened, 1, 0, nullptr, 0), NO_ERROR);
    owner.Send('x');
    EXPECT_EQ(owner.Wait(), 0);
    EXPECT_EQ(DosWriteQueue(opened, 2, 0, nullptr, 0), ERROR_QUE_INVALID_HANDLE);
    EXPECT_EQ(DosOpenQueue(&ownerPid, &opened, other.c_str()), ERROR_QUE_NAME_NOT_EXIST);
}

TEST(PlatformEntries, MessageFilesWithSixteenBitOffsets) {
    // Header, two 16-bit offsets, two messages, a country block after them.
    const char one[] = "WDisk %1 is full.\r\n";
    const char two[] = "PContinue (Y/N)?%0";
    std::string file(31, '\0');
    const unsigned char magic[8] = {0xFF, 'M', 'K', 'M', 'S', 'G', 'F', 0};
    memcpy(&file[0], magic, 8);
    memcpy(&file[8], "UNT", 3);
    USHORT count = 2, first = 100, index = 31, country = static_cast<USHORT>(35 + strlen(one) + strlen(two));
    memcpy(&file[11], &count, 2);
    memcpy(&file[13], &first, 2);
    file[15] = 1;  // 16-bit offsets
    memcpy(&file[18], &index, 2);
    memcpy(&file[20], &country, 2);
    USHORT at1 = 35, at2 = static_cast<USHORT>(35 + strlen(one));
    file.append(reinterpret_cast<const char*>(&at1), 2);
    file.append(reinterpret_cast<const char*>(&at2), 2);
    file += one;
    file += two;
    file.append(6, '\0');
    char path[] = "/tmp/tamro-msg-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    close(fd);

    char disk[] = "C:";
    PCHAR inserts[] = {disk};
    char buffer[100];
    ULONG length = 0;
    EXPECT_EQ(DosTrueGetMessage(nullptr, inserts, 1, buffer, sizeof buffer, 100, path, &length), NO_ERROR);
    EXPECT_EQ(std::string(buffer, length), "UNT0100: Disk C: is full.\r\n");
    EXPECT_EQ(DosTrueGetMessage(nullptr, nullptr, 0, buffer, sizeof buffer, 101, path, &length), NO_ERROR);
    EXPECT_EQ(std::string(buffer, length), "Continue (Y/N)?");  // a prompt: no prefix, no line end
    EXPECT_EQ(DosTrueGetMessage(nullptr, nullptr, 0, buffer, sizeof buffer, 99, path, &length), ERROR_MR_MID_NOT_FOUND);
    // The system's file is built in under any directory and case.
    EXPECT_EQ(DosTrueGetMessage(nullptr, nullptr, 0, buffer, sizeof buffer, 5, "C:\\OS2\\SYSTEM\\oso001.msg", &length),
              NO_ERROR);
    EXPECT_EQ(std::string(buffer, length), "SYS0005: Access is denied.\r\n");
    unlink(path);
}

TEST(PlatformEntries, ASharedLibraryIsADynamicLinkLibrary) {
    ULONG flags = 0;
    EXPECT_EQ(DosQueryAppType(FixturePath("libcallfixture.so").c_str(), &flags), NO_ERROR);
    EXPECT_EQ(flags, FAPPTYP_DLL | FAPPTYP_32BIT);
    EXPECT_EQ(DosQueryAppType(FixturePath("fixture16.bin").c_str(), &flags), ERROR_INVALID_EXE_SIGNATURE);
}

}  // namespace
