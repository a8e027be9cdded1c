// tests/unit/platform_sharedmem.cpp — shared memory between real processes: one address in all
// of them, unique addresses, getting, giving, rights, and the checks of every argument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/ipc/eventsem.h"
#include "platform/limits.h"
#include "platform/pm/pm.h"
#include "platform/ipc/registry.h"
#include "platform/ipc/sharedmem.h"
#include "tests/unit/platform_children.h"

namespace {

using PlatformLimits::SharedArenaBase;
using PlatformLimits::SharedArenaSize;
using PlatformLimits::TileSize;

// Rights for pages that can be used at once: without PAG_COMMIT they would only be reserved. The
// tests add OBJ_GETTABLE or OBJ_GIVEABLE to say how other processes may come to the object.
constexpr ULONG ReadWrite = PAG_READ | PAG_WRITE | PAG_COMMIT;

uintptr_t Address(PVOID p) { return reinterpret_cast<uintptr_t>(p); }
// Turns a number back into a pointer, for addresses that the tests calculate and that may belong
// to no object.
PVOID Pointer(unsigned long a) { return reinterpret_cast<PVOID>(static_cast<uintptr_t>(a)); }

TEST(PlatformSharedMem, AllocationChecksItsArguments) {
    struct Case {
        ULONG size;
        ULONG flags;
        const char* name;
        APIRET expected;
    };
    // The last two sizes cannot fit the shared range. 0xFFFFFFFF also guards the rounding to
    // tiles: in 32-bit arithmetic, adding TileSize - 1 would wrap round to a small number and look
    // as if it fitted.
    const Case cases[] = {
        {0, ReadWrite | OBJ_GETTABLE, nullptr, ERROR_INVALID_PARAMETER},          // no size
        {4096, PAG_COMMIT | OBJ_GETTABLE, nullptr, ERROR_INVALID_PARAMETER},      // no access rights
        {4096, ReadWrite | 0x8000, nullptr, ERROR_INVALID_PARAMETER},             // an unknown flag
        {4096, ReadWrite | OBJ_GETTABLE, "\\SEM32\\X", ERROR_INVALID_NAME},     // a name of another kind
        {4096, ReadWrite | OBJ_GETTABLE, "\\SHAREMEM\\", ERROR_INVALID_NAME},    // nothing after the prefix
        {SharedArenaSize + 1, ReadWrite | OBJ_GETTABLE, nullptr, ERROR_NOT_ENOUGH_MEMORY},
        {0xFFFFFFFFu, ReadWrite | OBJ_GETTABLE, nullptr, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        PVOID p = nullptr;
        EXPECT_EQ(DosAllocSharedMem(&p, c.name, c.size, c.flags), c.expected) << "size " << c.size << " flags " << c.flags;
        // A refused allocation must not store an address.
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(DosAllocSharedMem(nullptr, nullptr, 4096, ReadWrite), ERROR_INVALID_PARAMETER);
}

TEST(PlatformSharedMem, ObjectsTakeWholeTilesOfTheSharedRange) {
    // Sizes on both sides of the tile boundary: TileSize fills exactly one tile, while TileSize +
    // 1 needs two.
    const ULONG sizes[] = {1, 4096, TileSize, TileSize + 1, 200000};
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    for (ULONG size : sizes) {
        PVOID p = nullptr;
        ASSERT_EQ(DosAllocSharedMem(&p, nullptr, size, ReadWrite | OBJ_GIVEABLE), NO_ERROR);
        uintptr_t a = Address(p);
        EXPECT_GE(a, SharedArenaBase);
        EXPECT_LE(a + size, SharedArenaBase + SharedArenaSize);
        EXPECT_EQ((a - SharedArenaBase) % TileSize, 0u);
        auto* bytes = static_cast<unsigned char*>(p);
        EXPECT_EQ(bytes[size / 2], 0);  // new pages are zeroed
        bytes[0] = 1;
        bytes[size - 1] = 2;  // the whole size is there
        EXPECT_TRUE(SharedObjectExists(a));
        // The range is recorded with its size rounded up to whole tiles. For TileSize + 1 the sum
        // is 2 * TileSize, so the end lies two tiles after the start.
        ranges.push_back({a, a + (size + TileSize - 1) / TileSize * TileSize});
    }
    // Once sorted by start, only neighbours need comparing. An end equal to the next start is
    // allowed, since ends are exclusive.
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_LE(ranges[i - 1].second, ranges[i].first);
    for (const auto& range : ranges) {
        // Tried while the object is still held, so the refusal is due to the address not being a
        // start. The object must survive it, as the next free succeeds.
        EXPECT_EQ(DosFreeMem(Pointer(range.first + 4096)), ERROR_INVALID_ADDRESS);  // not its start
        EXPECT_EQ(DosFreeMem(Pointer(range.first)), NO_ERROR);
        EXPECT_FALSE(Readable(Pointer(range.first)));  // the reservation is back
        EXPECT_FALSE(SharedObjectExists(range.first));
        EXPECT_EQ(DosFreeMem(Pointer(range.first)), ERROR_INVALID_ADDRESS);
    }
    int local = 0;
    EXPECT_EQ(DosFreeMem(&local), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosFreeMem(nullptr), ERROR_INVALID_ADDRESS);
}

TEST(PlatformSharedMem, EveryObjectStartsZeroedWhereverItLies) {
    // Objects come again where freed ones lay (a freed tile is taken again first): those of one
    // page are cleared by their last holder, larger ones have their pages taken away.
    for (ULONG size : {100u, 3 * 4096u, 3 * TileSize}) {
        std::vector<uintptr_t> places;
        for (int i = 0; i < 16; ++i) {
            PVOID p = nullptr;
            ASSERT_EQ(DosAllocSharedMem(&p, nullptr, size, ReadWrite | OBJ_GIVEABLE), NO_ERROR);
            auto* bytes = static_cast<unsigned char*>(p);
            // Looks at one byte in every 512, which is eight in each page of 4096, so a page that
            // was not cleared is noticed.
            for (ULONG k = 0; k < size; k += 512) ASSERT_EQ(bytes[k], 0) << "size " << size << " at " << std::hex << Address(p);
            // Leaves a pattern behind, so that the next object at this place shows whether it was
            // cleared.
            memset(bytes, 0xA5, size);
            places.push_back(Address(p));
            ASSERT_EQ(DosFreeMem(p), NO_ERROR);
        }
        std::sort(places.begin(), places.end());
        // Fewer than 16 different addresses means that at least one place was used twice. Without
        // that, the zero checks would have said nothing about reused memory.
        EXPECT_LT(std::unique(places.begin(), places.end()) - places.begin(), 16) << "size " << size;
    }
}

TEST(PlatformSharedMem, PagesHaveTheRightsAskedFor) {
    struct Case {
        ULONG flags;
        bool readable;
        bool writable;
    };
    const Case cases[] = {
        {PAG_READ | PAG_COMMIT, true, false},
        {ReadWrite, true, true},
        {PAG_WRITE | PAG_COMMIT, true, true},  // x86 pages cannot be write-only
        {PAG_READ | PAG_WRITE, false, false},  // reserved, not committed
    };
    // The rights are found by probing the pages of the process that allocated them, so they apply
    // to the allocator too and not just to later receivers.
    for (Case c : cases) {
        PVOID p = nullptr;
        ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 8192, c.flags | OBJ_GETTABLE), NO_ERROR);
        EXPECT_EQ(Readable(p), c.readable) << "flags " << c.flags;
        EXPECT_EQ(Writable(p), c.writable) << "flags " << c.flags;
        EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    }
}

TEST(PlatformSharedMem, AGivenObjectServesTheNextMessageAtTheSameAddress) {
    HEV done = 0;
    ASSERT_EQ(DosCreateEventSem(nullptr, &done, DC_SEM_SHARED, 0), NO_ERROR);
    // The semaphore's handle travels to the child as text. It is unnamed but shared, so the number
    // has to mean the same semaphore there.
    ChildProcess child("window", {std::to_string(done)});
    auto ready = child.Expect("ready");
    ASSERT_EQ(ready.size(), 4u);
    HWND frame = static_cast<HWND>(Number(ready[1]));

    // 3 * 4096 / 4 is 3072 words, three whole pages, so the check reaches beyond the first page.
    constexpr ULONG Words = 3 * 4096 / 4;
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, Words * 4, ReadWrite | OBJ_GIVEABLE), NO_ERROR);
    ASSERT_EQ(DosGiveSharedMem(p, static_cast<PID>(child.Pid()), PAG_READ | PAG_WRITE), NO_ERROR);
    ULONG posts = 0;
    // An event stays posted until it is reset. The reset must come before the message is posted:
    // later it could wipe out the child's answer, and without it an old post could end the wait
    // early.
    DosResetEventSem(done, &posts);
    // The message carries the bare address and the word count. That only works because the object
    // lies at the same address in both processes.
    ASSERT_TRUE(WinPostMsg(frame, TestFill, p, reinterpret_cast<MPARAM>(uintptr_t{Words})));
    ASSERT_EQ(DosWaitEventSem(done, 10000), NO_ERROR);
    // The child wrote each word's own address: it saw the object where this process sees it.
    const auto* words = static_cast<const uint32_t*>(p);
    // For example, word 3071 must hold the object's address plus 12284.
    for (ULONG i = 0; i < Words; ++i) ASSERT_EQ(words[i], Address(p) + 4 * i) << "word " << i;

    // The child lets go first, as the helper program does; the object lives on here.
    DosResetEventSem(done, &posts);
    ASSERT_TRUE(WinPostMsg(frame, TestFree, p, nullptr));
    EXPECT_EQ(child.Expect("freed").at(1), "0");
    ASSERT_EQ(DosWaitEventSem(done, 10000), NO_ERROR);
    DosResetEventSem(done, &posts);
    ASSERT_TRUE(WinPostMsg(frame, TestFree, p, nullptr));
    // The child gave up its only hold with the first free, so a second one is refused there. It
    // must not take away this process's hold, which the checks after it confirm.
    EXPECT_EQ(child.Expect("freed").at(1), std::to_string(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(words[0], Address(p));
    EXPECT_TRUE(SharedObjectExists(Address(p)));
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    EXPECT_FALSE(SharedObjectExists(Address(p)));

    // The child leaves its message loop, reports "quit" and exits with 0. The semaphore is closed
    // only after that, when the child can no longer need it.
    ASSERT_TRUE(WinPostMsg(frame, WM_QUIT, nullptr, nullptr));
    EXPECT_EQ(child.Expect("quit").size(), 1u);
    EXPECT_EQ(child.Wait(), 0);
    DosCloseEventSem(done);
}

TEST(PlatformSharedMem, GivingChecksTheObjectAndTheReceiver) {
    PVOID giveable = nullptr;
    PVOID gettable = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&giveable, nullptr, 4096, ReadWrite | OBJ_GIVEABLE), NO_ERROR);
    ASSERT_EQ(DosAllocSharedMem(&gettable, nullptr, 4096, ReadWrite | OBJ_GETTABLE), NO_ERROR);
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    // Reaping the child frees its process id. Without it the child would remain as a zombie whose
    // id still exists.
    waitpid(ended, nullptr, 0);
    struct Case {
        PVOID address;
        PID pid;
        ULONG flags;
        APIRET expected;
    };
    const PID self = static_cast<PID>(getpid());
    // Apart from the ended process and process 0, the cases name this process as receiver, so that
    // a refusal can only come from the object or the flags.
    const Case cases[] = {
        {giveable, self, PAG_READ, NO_ERROR},                        // to itself: nothing changes
        {giveable, static_cast<PID>(ended), PAG_READ, ERROR_INVALID_PROCID},
        {giveable, 0, PAG_READ, ERROR_INVALID_PROCID},
        {giveable, self, 0, ERROR_INVALID_PARAMETER},                // no rights
        {giveable, self, PAG_READ | OBJ_GIVEABLE, ERROR_INVALID_PARAMETER},
        {gettable, self, PAG_READ, ERROR_ACCESS_DENIED},             // not giveable
        {static_cast<char*>(giveable) + 4096, self, PAG_READ, ERROR_INVALID_ADDRESS},
        {Pointer(SharedArenaBase - TileSize), self, PAG_READ, ERROR_INVALID_ADDRESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DosGiveSharedMem(c.address, c.pid, c.flags), c.expected) << "pid " << c.pid << " flags " << c.flags;
    EXPECT_EQ(DosFreeMem(giveable), NO_ERROR);
    // One free was enough although the first case gave the object to this process: giving it to a
    // holder adds no second hold.
    EXPECT_EQ(DosGiveSharedMem(giveable, self, PAG_READ), ERROR_INVALID_ADDRESS);  // no longer held
    EXPECT_EQ(DosFreeMem(gettable), NO_ERROR);
}

TEST(PlatformSharedMem, AProcessCanBeGivenMemoryBeforeItUsesTheLayer) {
    ChildProcess child("accept", {});
    // The child has started but waits for a line of input, so the object is given while it is
    // still idle.
    ASSERT_EQ(child.Expect("idle").size(), 1u);
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 4096, ReadWrite | OBJ_GIVEABLE), NO_ERROR);
    *static_cast<uint32_t*>(p) = 0xF00D;
    ASSERT_EQ(DosGiveSharedMem(p, static_cast<PID>(child.Pid()), PAG_READ | PAG_WRITE), NO_ERROR);
    child.Send("read " + std::to_string(Address(p)));
    EXPECT_EQ(child.Expect("word").at(1), std::to_string(0xF00D));
    EXPECT_EQ(child.Expect("freed").at(1), "0");
    // The child stores this value before it frees the object. Having read its "freed" line, this
    // process can rely on the write having happened.
    EXPECT_EQ(*static_cast<uint32_t*>(p), 0xACCEu);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
}

TEST(PlatformSharedMem, AGettableObjectLivesUntilItsLastHolderLetsGo) {
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 100, ReadWrite | OBJ_GETTABLE), NO_ERROR);
    // Volatile, because another process changes the word and the compiler must read it afresh each
    // time.
    auto* word = static_cast<volatile uint32_t*>(p);
    *word = 0x1234;
    ChildProcess child("get", {std::to_string(Address(p)), std::to_string(PAG_READ | PAG_WRITE)});
    ASSERT_EQ(child.Expect("got").at(1), "0");
    EXPECT_EQ(child.Expect("word").at(1), std::to_string(0x1234));
    child.Send("write 0x5678");
    // The child's answer orders the two processes: the word is read here only after it was written
    // there.
    ASSERT_EQ(child.Expect("written").size(), 1u);
    EXPECT_EQ(*word, 0x5678u);

    // The allocating process lets go first; the other holder keeps the object alive.
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
    // The address is closed to this process while the object still exists, so the two checks
    // answer differently.
    EXPECT_FALSE(Readable(p));
    EXPECT_TRUE(SharedObjectExists(Address(p)));
    child.Send("read");
    EXPECT_EQ(child.Expect("word").at(1), std::to_string(0x5678));
    child.Send("free");
    EXPECT_EQ(child.Expect("freed").at(1), "0");
    EXPECT_FALSE(SharedObjectExists(Address(p)));
    // With the last hold gone the object is gone too, and getting it cannot bring it back.
    EXPECT_EQ(DosGetSharedMem(p, PAG_READ), ERROR_INVALID_ADDRESS);
    child.Send("end");
    EXPECT_EQ(child.Wait(), 0);
}

TEST(PlatformSharedMem, GettingChecksTheObjectAndGivesTheRightsAskedFor) {
    PVOID gettable = nullptr;
    PVOID giveable = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&gettable, nullptr, 4096, ReadWrite | OBJ_GETTABLE), NO_ERROR);
    ASSERT_EQ(DosAllocSharedMem(&giveable, nullptr, 4096, ReadWrite | OBJ_GIVEABLE), NO_ERROR);
    struct Case {
        PVOID address;
        ULONG flags;
        APIRET expected;
        const char* access;  // what the child may do afterwards: "read write"
    };
    // Both the flags and the address are checked: OBJ_GETTABLE is no access right, and an address
    // 16 bytes into the object is not its start.
    const Case cases[] = {
        {gettable, PAG_READ, NO_ERROR, "1 0"},
        {gettable, PAG_READ | PAG_WRITE, NO_ERROR, "1 1"},
        {gettable, 0, ERROR_INVALID_PARAMETER, nullptr},
        {gettable, PAG_READ | OBJ_GETTABLE, ERROR_INVALID_PARAMETER, nullptr},
        {giveable, PAG_READ, ERROR_ACCESS_DENIED, nullptr},
        {static_cast<char*>(gettable) + 16, PAG_READ, ERROR_INVALID_ADDRESS, nullptr},
        {Pointer(0x1000), PAG_READ, ERROR_INVALID_ADDRESS, nullptr},
    };
    for (const Case& c : cases) {
        // Each case has a new child, so rights obtained in one case cannot help the next.
        ChildProcess child("get", {std::to_string(Address(c.address)), std::to_string(c.flags)});
        EXPECT_EQ(child.Expect("got").at(1), std::to_string(c.expected)) << "flags " << c.flags;
        // Only a child that got the object waits for further commands. After a refusal it exits by
        // itself, and that too must be with 0.
        if (c.access != nullptr) {
            child.Expect("word");
            child.Send("probe");
            auto access = child.Expect("access");
            ASSERT_EQ(access.size(), 3u);
            EXPECT_EQ(access[1] + " " + access[2], c.access) << "flags " << c.flags;
            child.Send("end");
        }
        EXPECT_EQ(child.Wait(), 0);
    }
    // Getting what the process holds already keeps it as it is.
    EXPECT_EQ(DosGetSharedMem(gettable, PAG_READ), NO_ERROR);
    // Asking for read access alone must not take the write access away that the allocation gave.
    EXPECT_TRUE(Writable(gettable));
    EXPECT_EQ(DosFreeMem(gettable), NO_ERROR);
    EXPECT_EQ(DosFreeMem(giveable), NO_ERROR);
}

TEST(PlatformSharedMem, AddressesAreUniqueAcrossProcesses) {
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    std::vector<PVOID> own;
    for (int i = 0; i < 8; ++i) {
        PVOID p = nullptr;
        ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 100000, ReadWrite | OBJ_GETTABLE), NO_ERROR);
        own.push_back(p);
        // Each object is counted as two tiles, here for 100000 bytes and below for the second
        // child's 70000.
        ranges.push_back({Address(p), Address(p) + 2 * TileSize});
    }
    // Both children are started before either is asked for its answer, so their allocations can
    // run at the same time and compete for tiles.
    ChildProcess first("alloc", {"8", "100000"});
    ChildProcess second("alloc", {"8", "70000"});
    for (ChildProcess* child : {&first, &second}) {
        auto objects = child->Expect("objects");
        // The word "objects" and eight addresses.
        ASSERT_EQ(objects.size(), 9u);
        for (size_t i = 1; i < objects.size(); ++i)
            ranges.push_back({Number(objects[i]), Number(objects[i]) + 2 * TileSize});
    }
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].second, ranges[i].first) << std::hex << ranges[i].first;
    // The children hold their objects until told to end. All 24 ranges, eight from each process,
    // were therefore in use together when they were compared.
    first.Send("end");
    second.Send("end");
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);
    for (PVOID p : own) EXPECT_EQ(DosFreeMem(p), NO_ERROR);
}

TEST(PlatformSharedMem, AForkedChildHasNoneOfItsParentsObjects) {
    PVOID p = nullptr;
    ASSERT_EQ(DosAllocSharedMem(&p, nullptr, 4096, ReadWrite | OBJ_GETTABLE), NO_ERROR);
    *static_cast<uint32_t*>(p) = 7;
    pid_t child = fork();
    if (child == 0) {
        // Without rights: neither the pages nor the registry's access are inherited.
        bool clean = !Readable(p) && DosFreeMem(p) == ERROR_INVALID_ADDRESS;
        // It may get them as any other process may.
        clean = clean && DosGetSharedMem(p, PAG_READ) == NO_ERROR && *static_cast<uint32_t*>(p) == 7;
        clean = clean && DosFreeMem(p) == NO_ERROR;
        // Results of test macros in the child would not reach the parent, so the child reports
        // through its exit code. _exit also keeps it from running the rest of the test program.
        _exit(clean ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    // A child killed by a signal, as by touching a page without rights, also counts as a failure.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The child's free ended only its own hold; the parent's object and its content remain.
    EXPECT_EQ(*static_cast<uint32_t*>(p), 7u);
    EXPECT_EQ(DosFreeMem(p), NO_ERROR);
}

}  // namespace
