// tests/unit/platform_tiled.cpp — the low 512 MB: 16:16 conversions, low memory and its owners,
// DosAllocMem and DosFreeMem, and LDT descriptors read through real selectors.
// Relies on modify_ldt; where the system refuses it, the selector tests are skipped.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "callgate/callgate.h"
#include "platform/limits.h"
#include "platform/memory/memory.h"
#include "platform/memory/signalstack.h"
#include "platform/memory/tiled.h"
#include "tests/unit/callgate_support.h"

namespace {

constexpr ULONG Tile = PlatformLimits::TileSize;

// Reads the 32-bit value at `offset` in the segment `selector` (through ES), as 16-bit code would.
ULONG ReadThroughSelector(USHORT selector, ULONG offset) {
    ULONG value;
    asm volatile("pushl %%es\n\tmovw %w1, %%es\n\tmovl %%es:(%2), %0\n\tpopl %%es"
                 : "=r"(value)
                 : "r"(selector), "r"(offset)
                 : "memory");
    return value;
}

#define SKIP_WITHOUT_LDT()                                                                      \
    if (TiledMemoryStatus() != NO_ERROR) GTEST_SKIP() << "this system refuses modify_ldt: no " \
                                                         "16-bit selectors"

TEST(PlatformTiled, FlatAndTiledAddresses) {
    struct Case {
        ULONG flat;
        ULONG tiled;
    } cases[] = {
        {0x00000000, 0x00000000},  // null stays null
        {0x00000001, 0x00070001},  // tile 0: selector 7
        {0x0000FFFF, 0x0007FFFF},
        {0x00010000, 0x000F0000},  // tile 1: selector 15
        {0x00012345, 0x000F2345},
        {0x08048000, 0x40278000},  // tile 0x804: selector 0x4027
        {0x1FFF0000, 0xFFFF0000},  // the last tile: selector 0xFFFF
        {0x1FFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FlatToTiled(c.flat), c.tiled) << std::hex << c.flat;
        EXPECT_EQ(TiledToFlat(c.tiled), c.flat) << std::hex << c.tiled;
    }
    // Round trips over the whole tiled space; the selector always says LDT, privilege 3.
    for (ULONG flat = 1; flat < PlatformLimits::TiledSpace; flat += 0x00FEDCBA) {
        EXPECT_EQ(TiledToFlat(FlatToTiled(flat)), flat);
        EXPECT_EQ((FlatToTiled(flat) >> 16) & 7, 7u);
    }
    static_assert(FlatToTiled(0x00020004) == 0x00170004, "usable in constant expressions");
}

TEST(PlatformTiled, LowMemoryIsWholeTilesBelow512MB) {
    void* a = AllocateLowMemory(1, LowRead | LowWrite, LowMemoryOwner::Layer);
    void* b = AllocateLowMemory(Tile + 1, LowRead | LowWrite, LowMemoryOwner::Layer);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (void* p : {a, b}) {
        EXPECT_EQ(Flat(p) % Tile, 0u);
        EXPECT_GE(Flat(p), PlatformLimits::LowMemoryStart);
        EXPECT_LT(Flat(p), PlatformLimits::TiledSpace);
    }
    // b has two tiles; neither block overlaps the other; both are zeroed and writable.
    EXPECT_TRUE(Flat(b) + 2 * Tile <= Flat(a) || Flat(a) + Tile <= Flat(b));
    static_cast<char*>(b)[2 * Tile - 1] = 1;
    EXPECT_EQ(static_cast<char*>(a)[Tile - 1], 0);
    // Only the owner frees a block, and only at its beginning.
    EXPECT_EQ(FreeLowMemory(a, LowMemoryOwner::Private), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(FreeLowMemory(static_cast<char*>(b) + Tile, LowMemoryOwner::Layer), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(FreeLowMemory(a, LowMemoryOwner::Layer), NO_ERROR);
    EXPECT_EQ(FreeLowMemory(a, LowMemoryOwner::Layer), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(FreeLowMemory(b, LowMemoryOwner::Layer), NO_ERROR);
    EXPECT_EQ(AllocateLowMemory(0, LowRead, LowMemoryOwner::Layer), nullptr);
    EXPECT_EQ(AllocateLowMemory(PlatformLimits::TiledSpace, LowRead, LowMemoryOwner::Layer), nullptr);
}

TEST(PlatformTiled, DosAllocMemChecksItsFlags) {
    struct Case {
        ULONG size;
        ULONG flags;
        APIRET code;
    } cases[] = {
        {4096, PAG_READ | PAG_WRITE | PAG_COMMIT, NO_ERROR},
        {100000, PAG_READ | PAG_WRITE | PAG_EXECUTE | PAG_COMMIT | OBJ_TILE, NO_ERROR},
        {1, PAG_READ | PAG_WRITE, NO_ERROR},  // reserved, not committed
        {0, PAG_READ | PAG_WRITE | PAG_COMMIT, ERROR_INVALID_PARAMETER},
        {4096, PAG_COMMIT, ERROR_INVALID_PARAMETER},  // no access at all
        {4096, PAG_READ | 0x1000, ERROR_INVALID_PARAMETER},
        {0x7FFFFFFF, PAG_READ | PAG_COMMIT, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const Case& c : cases) {
        void* p = nullptr;
        EXPECT_EQ(DosAllocMem(&p, c.size, c.flags), c.code) << c.size << " " << c.flags;
        if (c.code != NO_ERROR) continue;
        EXPECT_EQ(Flat(p) % Tile, 0u);
        EXPECT_LT(Flat(p), PlatformLimits::TiledSpace);
        EXPECT_EQ(DosFreeMem(p), NO_ERROR);
        EXPECT_EQ(DosFreeMem(p), ERROR_INVALID_ADDRESS);
    }
    EXPECT_EQ(DosAllocMem(nullptr, 4096, PAG_READ | PAG_COMMIT), ERROR_INVALID_PARAMETER);
    // DosFreeMem takes private objects only: not the layer's memory, not the C heap's.
    void* layer = AllocateLowMemory(1, LowRead | LowWrite, LowMemoryOwner::Layer);
    EXPECT_EQ(DosFreeMem(layer), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(FreeLowMemory(layer, LowMemoryOwner::Layer), NO_ERROR);
    int local = 0;
    EXPECT_EQ(DosFreeMem(&local), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DosFreeMem(nullptr), ERROR_INVALID_ADDRESS);
}

TEST(PlatformTiledDeathTest, AccessGoesAsTheFlagsSay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    void* readOnly = nullptr;
    void* reserved = nullptr;
    ASSERT_EQ(DosAllocMem(&readOnly, 4096, PAG_READ | PAG_COMMIT), NO_ERROR);
    ASSERT_EQ(DosAllocMem(&reserved, 4096, PAG_READ | PAG_WRITE), NO_ERROR);
    EXPECT_EQ(*static_cast<volatile char*>(readOnly), 0);
    EXPECT_DEATH(*static_cast<volatile char*>(readOnly) = 1, "");
    EXPECT_DEATH((void)*static_cast<volatile char*>(reserved), "");
    DosFreeMem(readOnly);
    DosFreeMem(reserved);
}

TEST(PlatformTiled, SelectorsReachTheTileTheyName) {
    SKIP_WITHOUT_LDT();
    char* block = static_cast<char*>(AllocateLowMemory(2 * Tile, LowRead | LowWrite, LowMemoryOwner::Layer));
    ASSERT_NE(block, nullptr);
    memcpy(block + 0x1234, "\x78\x56\x34\x12", 4);
    memcpy(block + Tile + 8, "\x04\x03\x02\x01", 4);
    // A buffer across the tile boundary: both tiles get a data selector.
    ULONG tiled = 0;
    ASSERT_EQ(MakeTiledPointer(block + Tile - 4, 16, &tiled), NO_ERROR);
    EXPECT_EQ(tiled, FlatToTiled(Flat(block) + Tile - 4));
    EXPECT_EQ(KindOfTile(Flat(block)), TileKind::Data);
    EXPECT_EQ(KindOfTile(Flat(block) + Tile), TileKind::Data);
    ULONG first = FlatToTiled(Flat(block)) >> 16;
    ULONG second = FlatToTiled(Flat(block) + Tile) >> 16;
    EXPECT_EQ(ReadThroughSelector(static_cast<USHORT>(first), 0x1234), 0x12345678u);
    EXPECT_EQ(ReadThroughSelector(static_cast<USHORT>(second), 8), 0x01020304u);

    // Code wins over data, and stays code when asked for as data: readable either way.
    ASSERT_EQ(DescribeTiles(Flat(block) + Tile, 1, TileKind::Code), NO_ERROR);
    EXPECT_EQ(KindOfTile(Flat(block) + Tile), TileKind::Code);
    ASSERT_EQ(MakeTiledPointer(block + Tile + 8, 4, &tiled), NO_ERROR);
    EXPECT_EQ(KindOfTile(Flat(block) + Tile), TileKind::Code);
    EXPECT_EQ(ReadThroughSelector(static_cast<USHORT>(second), 8), 0x01020304u);

    // Freed tiles lose their descriptors.
    ASSERT_EQ(FreeLowMemory(block, LowMemoryOwner::Layer), NO_ERROR);
    EXPECT_EQ(KindOfTile(Flat(block)), TileKind::None);
    EXPECT_EQ(KindOfTile(Flat(block) + Tile), TileKind::None);

    EXPECT_EQ(MakeTiledPointer(nullptr, 10, &tiled), NO_ERROR);
    EXPECT_EQ(tiled, 0u);
    EXPECT_EQ(DescribeTiles(PlatformLimits::TiledSpace, 1, TileKind::Data), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(DescribeTiles(PlatformLimits::TiledSpace - 4, 8, TileKind::Data), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(KindOfTile(0xF0000000u), TileKind::None);
}

TEST(PlatformTiledDeathTest, AFreedTileSelectorFaults) {
    SKIP_WITHOUT_LDT();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            char* block = static_cast<char*>(AllocateLowMemory(1, LowRead | LowWrite, LowMemoryOwner::Layer));
            ULONG tiled = 0;
            if (block == nullptr || MakeTiledPointer(block, 4, &tiled) != NO_ERROR) exit(0);
            FreeLowMemory(block, LowMemoryOwner::Layer);
            ReadThroughSelector(static_cast<USHORT>(tiled >> 16), 0);  // a cleared entry: #GP
        },
        "");
}

TEST(PlatformTiled, CodeIsLoadedReadOnlyIntoItsOwnTiles) {
    SKIP_WITHOUT_LDT();
    const unsigned char image[] = {0x31, 0xC0, 0xCB};  // xor ax, ax; retf
    ULONG flat = 0;
    ASSERT_EQ(LoadTiledCode(image, sizeof image, &flat), NO_ERROR);
    EXPECT_EQ(flat % Tile, 0u);
    EXPECT_EQ(KindOfTile(flat), TileKind::Code);
    EXPECT_EQ(memcmp(reinterpret_cast<void*>(flat), image, sizeof image), 0);
    EXPECT_EQ(ReadThroughSelector(static_cast<USHORT>(FlatToTiled(flat) >> 16), 0) & 0xFFFFFF, 0xCBC031u);
    EXPECT_EQ(LoadTiledCode(image, 0, &flat), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(flat, 0u);
}

TEST(PlatformSignals, AnAlternateStackOnceAndForAll) {
    ASSERT_TRUE(InstallAlternateSignalStack());
    stack_t first = {};
    ASSERT_EQ(sigaltstack(nullptr, &first), 0);
    EXPECT_FALSE(first.ss_flags & SS_DISABLE);
    EXPECT_GE(first.ss_size, PlatformLimits::AlternateSignalStack);
    ASSERT_TRUE(InstallAlternateSignalStack());
    stack_t second = {};
    ASSERT_EQ(sigaltstack(nullptr, &second), 0);
    EXPECT_EQ(second.ss_sp, first.ss_sp);  // kept, not replaced
}

volatile sig_atomic_t UserSignals = 0;

// The thread's signal mask as the kernel keeps it (bit n - 1 for signal n), the C library's
// own signals included.
uint64_t KernelMask() {
    uint64_t mask = 0;
    syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &mask, sizeof mask);
    return mask;
}

TEST(PlatformSignals, AsynchronousSignalsAreHeldWhileABlockLives) {
    struct sigaction action = {}, previous = {};
    action.sa_handler = [](int) { UserSignals = UserSignals + 1; };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    UserSignals = 0;
    uint64_t before = KernelMask(), during = 0;
    {
        AsynchronousSignalBlock block;
        during = KernelMask();
        raise(SIGUSR1);
        raise(SIGUSR1);
        EXPECT_EQ(UserSignals, 0);  // held back
    }
    EXPECT_EQ(UserSignals, 1);  // delivered when the block ended (two of one kind make one)
    EXPECT_EQ(KernelMask(), before);
    sigaction(SIGUSR1, &previous, nullptr);
    auto bit = [](int signal) { return uint64_t{1} << (signal - 1); };
    for (int signal : {SIGINT, SIGTERM, SIGALRM, SIGCHLD, SIGUSR1, SIGWINCH, 32, 33, 34, 64})
        EXPECT_TRUE(during & bit(signal)) << signal;  // 32 and 33: the C library's, held too
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS})
        EXPECT_FALSE(during & bit(signal)) << signal;
}

// Without LDT access (a kernel without modify_ldt, or a sandbox that refuses it, as some
// container profiles do) nothing 16-bit can run: every step says so, nothing crashes. The
// refusal is made with a seccomp filter, in a process of its own; the exit code counts the
// steps that answered otherwise (3: the filter could not be installed).
int StepsThatMissTheRefusal() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_modify_ldt, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return 3;
    int failures = 0;
    failures += TiledMemoryStatus() != ERROR_NOT_SUPPORTED;
    char* block = static_cast<char*>(AllocateLowMemory(1, LowRead | LowWrite, LowMemoryOwner::Layer));
    ULONG tiled = 0xDEAD;
    failures += block == nullptr;
    failures += MakeTiledPointer(block, 4, &tiled) != ERROR_NOT_SUPPORTED;
    failures += tiled != 0;
    ULONG code = 0;
    const unsigned char image[] = {0xCB};
    failures += LoadTiledCode(image, 1, &code) != ERROR_NOT_SUPPORTED;
    failures += PrepareTiled16Call(0x000F0000, 0) != ERROR_NOT_SUPPORTED;
    USHORT words[2] = {1, 2};
    failures += CallTiled16(0x000F0000, true, false, 2, words) != 0;
    return failures;
}

TEST(PlatformTiledDeathTest, WithoutLdtAccessSixteenBitCallsAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exit(StepsThatMissTheRefusal()), testing::ExitedWithCode(0), "");
}

}  // namespace
