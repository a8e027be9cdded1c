// tests/unit/callgate_calls.cpp — CallFlat32 and CallTiled16 at the machine level: conventions and
// word orders, the stack and registers afterwards, the 16-bit stack, signals held back, and the
// layer's own DOSCALLS entries called as a script would. Relies on the fixtures beside the tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

#include "callgate/callgate.h"
#include "platform/modules/ownmodules.h"
#include "platform/ipc/eventsem.h"
#include "platform/process/exec.h"
#include "platform/process/exit.h"
#include "platform/files/find.h"
#include "platform/process/procstatus.h"
#include "platform/limits.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/process/process.h"
#include "platform/ipc/sharedmem.h"
#include "platform/memory/stack.h"
#include "platform/memory/tiled.h"
#include "tests/fixtures/fixture16.h"
#include "tests/unit/callgate_support.h"

namespace {

// What ProbeCall saw of a call: how far ESP moved, what changed that must not, the result.
struct CallProbe {
    int32_t espShift;  // 0 when the stack pointer came back where it was
    uint32_t changed;  // ProbeChanged bits
    uint32_t result;
};
enum ProbeChanged : uint32_t { Ebx = 1, Esi = 2, Edi = 4, Ds = 8, Es = 16, Fs = 32, Gs = 64, DirectionSet = 128 };

}  // namespace

// ProbeCall(routine, count, arguments, probe): calls the C function `routine` with `count`
// 32-bit arguments (the i386 C convention, stack 16-byte aligned at the call), with known
// values in EBX, ESI, EDI, and records in *probe what changed across it.
extern "C" void ProbeCall(const void* routine, ULONG count, const ULONG* arguments, CallProbe* probe);
asm(R"(
    .text
    .p2align 4
    .type ProbeCall, @function
ProbeCall:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx                  # -4
    pushl %esi                  # -8
    pushl %edi                  # -12
    pushl %ds                   # -16
    pushl %es                   # -20
    pushl %fs                   # -24
    pushl %gs                   # -28
    subl $4, %esp               # -32: ESP expected after the call
    movl 12(%ebp), %ecx
    movl 16(%ebp), %edx
    leal 0(,%ecx,4), %eax
    movl %esp, %esi
    subl %eax, %esi
    andl $-16, %esi
    movl %esi, -32(%ebp)
    addl %eax, %esi
    movl %esi, %esp
    testl %ecx, %ecx
    jz 2f
1:  pushl -4(%edx,%ecx,4)
    decl %ecx
    jnz 1b
2:  movl $0x0B0B0B0B, %ebx
    movl $0x05050505, %esi
    movl $0x0D0D0D0D, %edi
    call *8(%ebp)
    movl %eax, %ecx             # the result, for now
    xorl %eax, %eax
    # Segment registers first, put back before memory is written through DS.
    movw %ds, %dx
    cmpw -16(%ebp), %dx
    je 3f
    orl $8, %eax
3:  movw %es, %dx
    cmpw -20(%ebp), %dx
    je 4f
    orl $16, %eax
4:  movw %fs, %dx
    cmpw -24(%ebp), %dx
    je 5f
    orl $32, %eax
5:  movw %gs, %dx
    cmpw -28(%ebp), %dx
    je 6f
    orl $64, %eax
6:  movw -16(%ebp), %dx
    movw %dx, %ds
    movw -20(%ebp), %dx
    movw %dx, %es
    cmpl $0x0B0B0B0B, %ebx
    je 7f
    orl $1, %eax
7:  cmpl $0x05050505, %esi
    je 8f
    orl $2, %eax
8:  cmpl $0x0D0D0D0D, %edi
    je 9f
    orl $4, %eax
9:  pushfl
    popl %edx
    testl $0x400, %edx
    jz 10f
    orl $128, %eax
    cld
10: movl 20(%ebp), %edx         # probe
    movl %ecx, 8(%edx)
    movl %eax, 4(%edx)
    movl %esp, %eax
    subl -32(%ebp), %eax
    movl %eax, (%edx)
    leal -28(%ebp), %esp
    popl %gs
    popl %fs
    popl %es
    popl %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size ProbeCall, .-ProbeCall
)");

namespace {

ULONG DoscallsEntry(ULONG ordinal) {
    HMODULE doscalls = 0;
    EXPECT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    PFN entry = nullptr;
    EXPECT_EQ(DosQueryProcAddr(doscalls, ordinal, nullptr, &entry), NO_ERROR) << ordinal;
    return static_cast<ULONG>(reinterpret_cast<uintptr_t>(entry));
}

CallProbe ProbeFlat32(ULONG address, bool firstToLast, bool callerPops, std::vector<ULONG> slots) {
    ULONG arguments[5] = {address, firstToLast, callerPops, static_cast<ULONG>(slots.size()), Flat(slots.data())};
    CallProbe probe = {};
    ProbeCall(reinterpret_cast<const void*>(&CallFlat32), 5, arguments, &probe);
    return probe;
}

ULONG Flat32(ULONG address, bool firstToLast, bool callerPops, std::vector<ULONG> slots) {
    return CallFlat32(address, firstToLast, callerPops, static_cast<ULONG>(slots.size()), slots.data());
}

ULONG FloatBits(float f) {
    ULONG bits;
    memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The three conventions as DynamicLink passes them: CDECL, STDCALL, PASCAL.
struct Convention {
    const char* name;
    bool firstToLast;
    bool callerPops;
};
constexpr Convention Cdecl = {"CDECL", false, true};
constexpr Convention Stdcall = {"STDCALL", false, false};
constexpr Convention Pascal = {"PASCAL", true, false};

// Calls into libcallfixture.so, loaded for the suite and freed after it (the module tests
// count its uses).
class CallFlat32Test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(DosLoadModule(nullptr, 0, FixturePath("libcallfixture.so").c_str(), &module_), NO_ERROR);
    }
    static void TearDownTestSuite() { DosFreeModule(module_); }
    // The fixture's entry `name` as a flat address; the test fails when it is missing.
    static ULONG FixtureEntry(const char* name) {
        PFN entry = nullptr;
        EXPECT_EQ(DosQueryProcAddr(module_, 0, name, &entry), NO_ERROR) << name;
        return static_cast<ULONG>(reinterpret_cast<uintptr_t>(entry));
    }
    static HMODULE module_;
};
HMODULE CallFlat32Test::module_ = 0;

TEST_F(CallFlat32Test, EachConventionWithTheStackAndRegistersKept) {
    struct Case {
        const char* entry;
        Convention convention;
        ULONG expected;  // 30201: the arguments arrived in the reverse order
    } cases[] = {
        {"Weigh3", Cdecl, 10203},
        {"Weigh3Std", Stdcall, 10203},
        {"Weigh3Pascal", Pascal, 10203},
        // Wrong conventions: the callee pops what the caller also pops, or nobody pops.
        {"Weigh3", Stdcall, 10203},
        {"Weigh3", Pascal, 30201},
        {"Weigh3Std", Cdecl, 10203},
        {"Weigh3Pascal", Cdecl, 30201},
        {"Weigh3Std", Pascal, 30201},
    };
    for (const Case& c : cases) {
        CallProbe probe = ProbeFlat32(FixtureEntry(c.entry), c.convention.firstToLast, c.convention.callerPops, {1, 2, 3});
        EXPECT_EQ(probe.result, c.expected) << c.entry << " as " << c.convention.name;
        EXPECT_EQ(probe.espShift, 0) << c.entry << " as " << c.convention.name;
        EXPECT_EQ(probe.changed, 0u) << c.entry << " as " << c.convention.name;
    }
}

TEST_F(CallFlat32Test, ManySlotsNoneAndAlignment) {
    std::vector<ULONG> twelve;
    uint32_t h = 0;
    for (ULONG i = 0; i < 12; ++i) {
        twelve.push_back(i * 1000 + 7);
        h = h * 31u + (i * 1000 + 7);
    }
    EXPECT_EQ(Flat32(FixtureEntry("Fold12"), false, true, twelve), h);
    // The stack is 16-byte aligned at the call whatever the number of slots.
    for (size_t n = 0; n < 9; ++n) {
        std::vector<ULONG> slots(n, 0xABCD);
        EXPECT_EQ(Flat32(FixtureEntry("StackAlignment"), false, true, slots), 0u) << n;
        EXPECT_EQ(Flat32(FixtureEntry("StackAlignment"), true, false, slots), 0u) << n;
    }
    EXPECT_EQ(CallFlat32(FixtureEntry("StackAlignment"), false, true, 0, nullptr), 0u);
    // A bool passed as a slot of a C caller: only its low byte counts.
    ULONG arguments[5] = {FixtureEntry("Weigh3"), 0xFFFFFF00u, 0x00000101u, 3, 0};
    ULONG slots[3] = {4, 5, 6};
    arguments[4] = Flat(slots);
    CallProbe probe = {};
    ProbeCall(reinterpret_cast<const void*>(&CallFlat32), 5, arguments, &probe);
    EXPECT_EQ(probe.result, 40506u);  // not first-to-last
    EXPECT_EQ(probe.espShift, 0);
}

TEST_F(CallFlat32Test, NumbersFloatsPointersAndStrings) {
    EXPECT_EQ(Flat32(FixtureEntry("DoubleFloatBits"), false, true, {FloatBits(1.5f)}), FloatBits(3.0f));
    EXPECT_EQ(FloatBits(1.5f), 0x3FC00000u);
    int cell = 0;
    Flat32(FixtureEntry("StoreSeven"), false, true, {Flat(&cell)});
    EXPECT_EQ(cell, 7);
    char text[] = "a banana";
    EXPECT_EQ(Flat32(FixtureEntry("CountChar"), false, true, {Flat(text), 'a'}), 4u);
    EXPECT_EQ(Flat32(FixtureEntry("ReverseText"), false, true, {Flat(text)}), 8u);
    EXPECT_STREQ(text, "ananab a");
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(Flat32(FixtureEntry("FillBytes"), false, true, {Flat(buffer), 3, '-'}), 3u);
    EXPECT_STREQ(buffer, "---xxxx");
    PIB* process = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &process), NO_ERROR);
    EXPECT_EQ(Flat32(FixtureEntry("CurrentPid"), false, true, {}), process->pib_ulpid);
}

TEST_F(CallFlat32Test, CalleesThatBreakTheConventionDoNotHarmTheCaller) {
    CallProbe probe = ProbeFlat32(FixtureEntry("LeaveDirectionSet"), false, true, {});
    EXPECT_EQ(probe.result, 5u);
    EXPECT_EQ(probe.changed, 0u);  // EFLAGS restored: the direction flag is clear again
    probe = ProbeFlat32(FixtureEntry("SmashScratch"), false, true, {});
    EXPECT_EQ(probe.result, 9u);
    EXPECT_EQ(probe.changed, 0u);
    // A float result stays on the x87 stack: dropped, or eight such calls would fill it.
    for (int i = 0; i < 20; ++i) Flat32(FixtureEntry("HalfOf"), false, true, {FloatBits(8.0f)});
    USHORT status = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    EXPECT_EQ((status >> 11) & 7, 0) << "x87 stack top";
    volatile long double x = 2.5L;
    volatile long double y = x * x;
    EXPECT_EQ(y, 6.25L);
}

TEST_F(CallFlat32Test, IntoTheCLibrary) {
    HMODULE libc = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "libc.so.6", &libc), NO_ERROR);
    PFN absEntry = nullptr, getpidEntry = nullptr;
    ASSERT_EQ(DosQueryProcAddr(libc, 0, "abs", &absEntry), NO_ERROR);
    ASSERT_EQ(DosQueryProcAddr(libc, 0, "getpid", &getpidEntry), NO_ERROR);
    ULONG absAddress = Flat(reinterpret_cast<void*>(absEntry));
    EXPECT_EQ(Flat32(absAddress, false, true, {static_cast<ULONG>(-42)}), 42u);
    EXPECT_EQ(Flat32(absAddress, false, true, {0x80000001u}), 0x7FFFFFFFu);
    PIB* process = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &process), NO_ERROR);
    EXPECT_EQ(Flat32(Flat(reinterpret_cast<void*>(getpidEntry)), false, true, {}), process->pib_ulpid);
    EXPECT_EQ(DosFreeModule(libc), NO_ERROR);
}

// The layer's own entries, called through the gate as a script calls them.
class DoscallsThroughTheGate : public testing::Test {
protected:
    void SetUp() override {
        scratch_ = std::filesystem::temp_directory_path() / ("tamro_doscalls_" + std::to_string(::getpid()));
        std::filesystem::remove_all(scratch_);
        std::filesystem::create_directories(scratch_);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(scratch_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(scratch_);
    }
    // CallFlat32 into the DOSCALLS entry of `ordinal` (OS/2's convention: CDECL).
    static ULONG Call(ULONG ordinal, std::vector<ULONG> slots) { return Flat32(DoscallsEntry(ordinal), false, true, slots); }

    std::filesystem::path scratch_, previous_;
};

TEST_F(DoscallsThroughTheGate, SleepAndTimeAndInformation) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(229, {30}), NO_ERROR);  // DosSleep
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    EXPECT_EQ(Call(286, {440, 1}), NO_ERROR);  // DosBeep
    EXPECT_EQ(Call(286, {10, 1}), ERROR_INVALID_FREQUENCY);
    ULONG ms = 0;
    EXPECT_EQ(Call(348, {14, 14, Flat(&ms), sizeof ms}), NO_ERROR);  // DosQuerySysInfo(QSV_MS_COUNT)
    EXPECT_NE(ms, 0u);
    unsigned char dateTime[11] = {};
    EXPECT_EQ(Call(230, {Flat(dateTime)}), NO_ERROR);  // DosGetDateTime
    EXPECT_GE(dateTime[6] | dateTime[7] << 8, 2024);
    PIB* process = nullptr;
    EXPECT_EQ(Call(312, {0, Flat(&process)}), NO_ERROR);  // DosGetInfoBlocks
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->pib_ulpid, static_cast<ULONG>(::getpid()));
    char* value = nullptr;
    char name[] = "PATH";
    EXPECT_EQ(Call(227, {Flat(name), Flat(&value)}), NO_ERROR);  // DosScanEnv
    ASSERT_NE(value, nullptr);
    if (const char* path = std::getenv("PATH")) {
        EXPECT_STREQ(value, path);
    }
    char missing[] = "TAMRO_NO_SUCH_VARIABLE";
    EXPECT_EQ(Call(227, {Flat(missing), Flat(&value)}), ERROR_ENVVAR_NOT_FOUND);
    ULONG disk = 0, map = 0;
    EXPECT_EQ(Call(275, {Flat(&disk), Flat(&map)}), NO_ERROR);  // DosQueryCurrentDisk
    EXPECT_EQ(disk, 3u);
    EXPECT_EQ(map, 4u);
}

TEST_F(DoscallsThroughTheGate, FilesAndDirectories) {
    char dir[] = "Made";
    char nested[] = "made\\inner";  // found ignoring case, '\' as the separator
    EXPECT_EQ(Call(270, {Flat(dir), 0}), NO_ERROR);  // DosCreateDir
    EXPECT_EQ(Call(270, {Flat(dir), 0}), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(std::filesystem::is_directory(scratch_ / "Made"));
    char inner[] = "Made/inner";
    EXPECT_EQ(Call(270, {Flat(inner), 0}), NO_ERROR);
    char noParent[] = "none/inner";
    EXPECT_EQ(Call(270, {Flat(noParent), 0}), ERROR_PATH_NOT_FOUND);

    { FILE* f = fopen("source.txt", "w"); fputs("first\n", f); fclose(f); }
    char source[] = "SOURCE.TXT", target[] = "Made\\copy.txt";
    EXPECT_EQ(Call(258, {Flat(source), Flat(target), 0}), NO_ERROR);  // DosCopy
    EXPECT_EQ(Call(258, {Flat(source), Flat(target), 0}), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Call(258, {Flat(source), Flat(target), 2}), NO_ERROR);  // DCPY_APPEND
    EXPECT_EQ(std::filesystem::file_size(scratch_ / "Made" / "copy.txt"), 12u);
    EXPECT_EQ(Call(258, {Flat(source), Flat(target), 1}), NO_ERROR);  // DCPY_EXISTING
    EXPECT_EQ(std::filesystem::file_size(scratch_ / "Made" / "copy.txt"), 6u);
    EXPECT_EQ(Call(258, {Flat(source), Flat(source), 1}), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(std::filesystem::file_size(scratch_ / "source.txt"), 6u);
    char nothing[] = "nothing.txt", lost[] = "nodir/nothing.txt";
    EXPECT_EQ(Call(258, {Flat(nothing), Flat(target), 1}), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Call(258, {Flat(lost), Flat(target), 1}), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Call(258, {Flat(dir), Flat(target), 1}), ERROR_ACCESS_DENIED);

    ULONG length = 0;
    EXPECT_EQ(Call(274, {0, 0, Flat(&length)}), ERROR_BUFFER_OVERFLOW);  // DosQueryCurrentDir
    std::string expected = std::filesystem::current_path().string().substr(1);
    EXPECT_EQ(length, expected.size() + 1);
    std::vector<char> current(length);
    EXPECT_EQ(Call(274, {3, Flat(current.data()), Flat(&length)}), NO_ERROR);
    EXPECT_EQ(std::string(current.data()), expected);
    EXPECT_EQ(Call(274, {4, Flat(current.data()), Flat(&length)}), ERROR_INVALID_DRIVE);

    EXPECT_EQ(Call(255, {Flat(nested)}), NO_ERROR);  // DosSetCurrentDir
    EXPECT_EQ(std::filesystem::current_path(), scratch_ / "Made" / "inner");
    char up[] = "..\\..";
    EXPECT_EQ(Call(255, {Flat(up)}), NO_ERROR);
    char fullName[512];
    char relative[] = "Made/./x/../copy.txt";
    EXPECT_EQ(Call(223, {Flat(relative), 5, Flat(fullName), sizeof fullName}), NO_ERROR);  // DosQueryPathInfo
    EXPECT_EQ(std::string(fullName), (scratch_ / "Made" / "copy.txt").string());
    EXPECT_EQ(Call(223, {Flat(relative), 5, Flat(fullName), 4}), ERROR_BUFFER_OVERFLOW);
    // Level 1 looks at the file itself: "x" does not exist on the way. Level 4 is no level.
    EXPECT_EQ(Call(223, {Flat(relative), 1, Flat(fullName), sizeof fullName}), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(Call(223, {Flat(relative), 4, Flat(fullName), sizeof fullName}), ERROR_INVALID_LEVEL);

    EXPECT_EQ(Call(226, {Flat(dir)}), ERROR_ACCESS_DENIED);  // DosDeleteDir: not empty
    EXPECT_EQ(Call(259, {Flat(target)}), NO_ERROR);  // DosDelete
    EXPECT_EQ(Call(259, {Flat(target)}), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Call(259, {Flat(dir)}), ERROR_ACCESS_DENIED);  // a directory
    EXPECT_EQ(Call(226, {Flat(nested)}), NO_ERROR);
    EXPECT_EQ(Call(255, {Flat(dir)}), NO_ERROR);
    char here[] = ".";
    EXPECT_EQ(Call(226, {Flat(here)}), ERROR_CURRENT_DIRECTORY);
    char parent[] = "..";
    EXPECT_EQ(Call(255, {Flat(parent)}), NO_ERROR);
    EXPECT_EQ(Call(226, {Flat(dir)}), NO_ERROR);
    EXPECT_FALSE(std::filesystem::exists(scratch_ / "Made"));
    EXPECT_EQ(Call(226, {Flat(dir)}), ERROR_PATH_NOT_FOUND);
}

TEST_F(DoscallsThroughTheGate, DirectorySearches) {
    std::filesystem::create_directory(scratch_ / "Sub");
    for (const char* name : {"one.txt", "TWO.TXT", "three.dat", ".hidden.txt"}) {
        FILE* f = fopen(name, "w");
        fputs("abc", f);
        fclose(f);
    }
    // One record per call, as Directory asks: every match comes once, then ERROR_NO_MORE_FILES.
    auto names = [](ULONG attribute, const char* pattern, ULONG* firstCode) {
        std::vector<std::string> found;
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF3 entry;
        ULONG count = 1;
        *firstCode = Call(264, {Flat(pattern), Flat(&handle), attribute, Flat(&entry), sizeof entry, Flat(&count), FIL_STANDARD});
        if (*firstCode != NO_ERROR) return found;
        while (count == 1) {
            found.push_back(entry.achName);
            if (std::string(entry.achName) == "one.txt") {
                EXPECT_EQ(entry.cbFile, 3u);
                EXPECT_EQ(entry.attrFile, FILE_ARCHIVED);
            }
            count = 1;
            if (Call(265, {handle, Flat(&entry), sizeof entry, Flat(&count)}) != NO_ERROR) break;  // DosFindNext
        }
        count = 1;
        EXPECT_EQ(Call(265, {handle, Flat(&entry), sizeof entry, Flat(&count)}), ERROR_NO_MORE_FILES);
        EXPECT_EQ(Call(263, {handle}), NO_ERROR);  // DosFindClose
        EXPECT_EQ(Call(263, {handle}), ERROR_INVALID_HANDLE);
        std::sort(found.begin(), found.end());
        return found;
    };
    ULONG rc = 0;
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(FILE_NORMAL, "*.txt", &rc), (Names{"TWO.TXT", "one.txt"}));  // the pattern ignores case
    EXPECT_EQ(names(FILE_HIDDEN, "*.txt", &rc), (Names{".hidden.txt", "TWO.TXT", "one.txt"}));
    EXPECT_EQ(names(MUST_HAVE_DIRECTORY | FILE_DIRECTORY, "*", &rc), (Names{".", "..", "Sub"}));
    EXPECT_EQ(names(FILE_NORMAL, "*.none", &rc), Names{});
    EXPECT_EQ(rc, ERROR_NO_MORE_FILES);
    EXPECT_EQ(names(FILE_NORMAL, "missing/*", &rc), Names{});
    EXPECT_EQ(rc, ERROR_PATH_NOT_FOUND);
}

TEST_F(DoscallsThroughTheGate, ProgramsRunByDosExecPgm) {
    // The argument block: the program's name, a zero, the argument text, a zero.
    static const char arguments[] = "sh\0-c \"exit 7\"\0";
    static const char program[] = "/bin/sh";
    RESULTCODES result = {99, 99};
    char failed[64] = "";
    EXPECT_EQ(Call(283, {Flat(failed), sizeof failed, EXEC_SYNC, Flat(arguments), 0, Flat(&result), Flat(program)}), NO_ERROR);
    EXPECT_EQ(result.codeTerminate, TC_EXIT);
    EXPECT_EQ(result.codeResult, 7u);
    static const char missing[] = "/nonexistent/program";
    EXPECT_EQ(Call(283, {Flat(failed), sizeof failed, EXEC_SYNC, 0, 0, Flat(&result), Flat(missing)}), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(failed, missing);
}

TEST_F(DoscallsThroughTheGate, MemoryAndModules) {
    void* object = nullptr;
    EXPECT_EQ(Call(299, {Flat(&object), 70000, PAG_READ | PAG_WRITE | PAG_COMMIT}), NO_ERROR);  // DosAllocMem
    ASSERT_NE(object, nullptr);
    static_cast<char*>(object)[69999] = 1;
    EXPECT_EQ(Call(304, {Flat(object)}), NO_ERROR);  // DosFreeMem
    EXPECT_EQ(Call(304, {Flat(object)}), ERROR_INVALID_ADDRESS);

    // What a script does: load a module, find an entry, call it, free the module; all through the gate.
    std::string path = FixturePath("callfixture");
    char failName[100] = "";
    HMODULE module = 0;
    EXPECT_EQ(Call(318, {Flat(failName), sizeof failName, Flat(path.c_str()), Flat(&module)}), NO_ERROR);
    PFN entry = nullptr;
    char name[] = "Weigh3Pascal";
    EXPECT_EQ(Call(321, {module, 0, Flat(name), Flat(&entry)}), NO_ERROR);  // DosQueryProcAddr
    EXPECT_EQ(Flat32(Flat(reinterpret_cast<void*>(entry)), Pascal.firstToLast, Pascal.callerPops, {4, 5, 6}), 40506u);
    EXPECT_EQ(Call(321, {module, 7, 0, Flat(&entry)}), ERROR_INVALID_ORDINAL);
    char buffer[PATH_MAX];
    EXPECT_EQ(Call(320, {module, sizeof buffer, Flat(buffer)}), NO_ERROR);  // DosQueryModuleName
    HMODULE found = 0;
    char shortName[] = "callfixture";
    EXPECT_EQ(Call(319, {Flat(shortName), Flat(&found)}), NO_ERROR);  // DosQueryModuleHandle
    EXPECT_EQ(found, module);
    EXPECT_EQ(Call(322, {module}), NO_ERROR);  // DosFreeModule
    char missing[] = "nosuchmodule";
    EXPECT_EQ(Call(318, {Flat(failName), sizeof failName, Flat(missing), Flat(&module)}), ERROR_FILE_NOT_FOUND);
    EXPECT_STREQ(failName, "nosuchmodule");
}

TEST_F(DoscallsThroughTheGate, SharedMemoryAndEventSemaphores) {
    void* object = nullptr;
    ULONG flags = PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GETTABLE;
    EXPECT_EQ(Call(300, {Flat(&object), 0, 824, flags}), NO_ERROR);  // DosAllocSharedMem
    ASSERT_TRUE(IsSharedAddress(object));
    static_cast<char*>(object)[823] = 1;
    EXPECT_EQ(Call(302, {Flat(object), PAG_READ}), NO_ERROR);  // DosGetSharedMem: held already
    EXPECT_EQ(Call(303, {Flat(object), static_cast<ULONG>(::getpid()), PAG_READ}), ERROR_ACCESS_DENIED);  // not giveable

    HEV semaphore = 0;
    EXPECT_EQ(Call(324, {0, Flat(&semaphore), DC_SEM_SHARED, 0}), NO_ERROR);  // DosCreateEventSem
    ASSERT_NE(semaphore, 0u);
    HEV opened = semaphore;
    EXPECT_EQ(Call(325, {0, Flat(&opened)}), NO_ERROR);  // DosOpenEventSem
    EXPECT_EQ(Call(329, {semaphore, 0}), ERROR_TIMEOUT);  // DosWaitEventSem
    EXPECT_EQ(Call(328, {semaphore}), NO_ERROR);  // DosPostEventSem
    EXPECT_EQ(Call(328, {semaphore}), ERROR_ALREADY_POSTED);
    ULONG count = 0;
    EXPECT_EQ(Call(330, {semaphore, Flat(&count)}), NO_ERROR);  // DosQueryEventSem
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Call(329, {semaphore, SEM_INDEFINITE_WAIT}), NO_ERROR);
    EXPECT_EQ(Call(327, {semaphore, Flat(&count)}), NO_ERROR);  // DosResetEventSem
    EXPECT_EQ(Call(326, {semaphore}), NO_ERROR);  // DosCloseEventSem, twice: it was opened twice
    EXPECT_EQ(Call(326, {semaphore}), NO_ERROR);
    EXPECT_EQ(Call(326, {semaphore}), ERROR_INVALID_HANDLE);

    EXPECT_EQ(Call(304, {Flat(object)}), NO_ERROR);  // DosFreeMem takes shared objects too
    EXPECT_EQ(Call(304, {Flat(object)}), ERROR_INVALID_ADDRESS);
}

TEST(DoscallsThroughTheGateDeathTest, ExitAndKillEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(Flat32(DoscallsEntry(234), false, true, {1, 42}), testing::ExitedWithCode(42), "");  // DosExit
    PIB* process = nullptr;
    ASSERT_EQ(DosGetInfoBlocks(nullptr, &process), NO_ERROR);
    EXPECT_EXIT(Flat32(DoscallsEntry(235), false, true, {1, static_cast<ULONG>(::getpid())}),
                testing::KilledBySignal(SIGTERM), "");  // DosKillProcess of itself
    // Ids that kill() would take for process groups, or all processes, are refused.
    for (ULONG pid : {0u, 0xFFFFFFFFu, 0x80000000u})
        EXPECT_EQ(Flat32(DoscallsEntry(235), false, true, {1, pid}), ERROR_INVALID_PROCID) << pid;
    EXPECT_EQ(Flat32(DoscallsEntry(235), false, true, {7, 1}), ERROR_INVALID_PARAMETER);
}

// DKP_PROCESSTREE ends the process and what descends from it; the test adopts the orphans
// (a subreaper) so that it can wait for every one of them.
TEST(DoscallsThroughTheGateProcesses, KillProcessTreeEndsTheDescendantsToo) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pid_t grandchild = fork();
        if (grandchild == 0) {
            for (;;) pause();
        }
        if (write(pipeFds[1], &grandchild, sizeof grandchild) != sizeof grandchild) _exit(2);
        for (;;) pause();
    }
    pid_t grandchild = 0;
    ASSERT_EQ(read(pipeFds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
    close(pipeFds[0]);
    close(pipeFds[1]);
    EXPECT_EQ(Flat32(DoscallsEntry(235), false, true, {DKP_PROCESSTREE, static_cast<ULONG>(child)}), NO_ERROR);
    for (pid_t pid : {child, grandchild}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << pid;
    }
    EXPECT_EQ(Flat32(DoscallsEntry(235), false, true, {DKP_PROCESS, static_cast<ULONG>(child)}), ERROR_INVALID_PROCID);
}

// 16-bit calls into fixture16.bin, loaded into a code tile of its own.
class CallTiled16Test : public testing::Test {
protected:
    void SetUp() override {
        if (TiledMemoryStatus() != NO_ERROR) GTEST_SKIP() << "this system refuses modify_ldt: no 16-bit code can run";
        base_ = Fixture16Base();
        ASSERT_NE(base_, 0u) << "fixture16.bin could not be loaded";
    }
    ULONG Entry(ULONG offset) const { return FlatToTiled(base_ + offset); }
    ULONG Call(ULONG offset, Convention convention, std::vector<USHORT> words) const {
        return CallTiled16(Entry(offset), convention.firstToLast, convention.callerPops,
                           static_cast<ULONG>(words.size()), words.data());
    }
    ULONG base_ = 0;
};

TEST_F(CallTiled16Test, BothWordOrdersAndTheResultInDxAx) {
    struct Case {
        ULONG entry;
        Convention convention;
        std::vector<USHORT> words;
        ULONG expected;
    } cases[] = {
        {FIX16_SUB_PASCAL, Pascal, {10, 3}, 7},
        {FIX16_SUB_C, Cdecl, {10, 3}, 7},
        {FIX16_SUB_C, Stdcall, {10, 3}, 7},          // the callee leaves the words: no harm
        {FIX16_SUB_PASCAL, Cdecl, {10, 3}, 0xFFF9},  // wrong order: 3 - 10; the callee pops anyway
        {FIX16_SUB_C, Pascal, {10, 3}, 0xFFF9},
        {FIX16_MUL_LONG, Pascal, {300, 500}, 150000},  // DX:AX = 0x0002:0x49F0
        {FIX16_MUL_LONG, Pascal, {0xFFFF, 0xFFFF}, 0xFFFE0001},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Call(c.entry, c.convention, c.words), c.expected) << std::hex << c.entry << " as " << c.convention.name;
}

TEST_F(CallTiled16Test, FarPointersInEitherWordOrder) {
    void* object = nullptr;
    ASSERT_EQ(DosAllocMem(&object, 4096, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_TILE), NO_ERROR);
    auto* cells = static_cast<USHORT*>(object);
    ULONG tiled = 0;
    ASSERT_EQ(MakeTiledPointer(cells + 8, 2, &tiled), NO_ERROR);
    USHORT selector = static_cast<USHORT>(tiled >> 16), offset = static_cast<USHORT>(tiled);
    // PASCAL: selector word first; CDECL: offset word first. The callee sees offset below selector.
    EXPECT_EQ(Call(FIX16_STORE_FAR_PASCAL, Pascal, {selector, offset, 0xBEEF}), tiled);
    EXPECT_EQ(cells[8], 0xBEEF);
    ASSERT_EQ(MakeTiledPointer(cells + 9, 2, &tiled), NO_ERROR);
    EXPECT_EQ(Call(FIX16_STORE_FAR_C, Cdecl, {static_cast<USHORT>(tiled), static_cast<USHORT>(tiled >> 16), 0xCAFE}), tiled);
    EXPECT_EQ(cells[9], 0xCAFE);
    EXPECT_EQ(TiledToFlat(tiled), Flat(cells + 9));
    EXPECT_EQ(DosFreeMem(object), NO_ERROR);
}

TEST_F(CallTiled16Test, ManyWordsUpToTheLimit) {
    for (ULONG n : {0u, 1u, 300u, PlatformLimits::Tiled16MaxWords - 1}) {
        std::vector<USHORT> words = {static_cast<USHORT>(n)};
        USHORT h = 0;
        for (ULONG i = 0; i < n; ++i) {
            words.push_back(static_cast<USHORT>(i * 7 + 1));
            h = static_cast<USHORT>(h * 3 + i * 7 + 1);
        }
        EXPECT_EQ(Call(FIX16_FOLD_WORDS, Cdecl, words), (n << 16) | h) << n;
    }
    std::vector<USHORT> tooMany(PlatformLimits::Tiled16MaxWords + 1, 0);
    EXPECT_EQ(PrepareTiled16Call(Entry(FIX16_FOLD_WORDS), static_cast<ULONG>(tooMany.size())), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Call(FIX16_FOLD_WORDS, Cdecl, tooMany), 0u);  // nothing called
}

TEST_F(CallTiled16Test, TargetsThatAreNoTilesAreRefused) {
    USHORT words[1] = {0};
    for (ULONG target : {0x00000000u, 0x00230000u /* the flat code selector of the GDT */,
                         0x000C0000u /* LDT, privilege 0 */, 0x00070010u /* tile 0 */}) {
        EXPECT_EQ(PrepareTiled16Call(target, 0), ERROR_INVALID_ADDRESS) << std::hex << target;
        EXPECT_EQ(CallTiled16(target, false, true, 1, words), 0u) << std::hex << target;
    }
    EXPECT_EQ(PrepareTiled16Call(Entry(FIX16_SUB_C), 2), NO_ERROR);
}

// The layer's own 16-bit entry, DOSCALLS ordinal 154, called as processlist and a BIT16
// DynamicLink call it: PASCAL words selector, offset, size; the return code in AX, DX 0.
TEST_F(CallTiled16Test, TheLayersSixteenBitDosQProcStatus) {
    ULONG entry = DoscallsEntry(154);
    ASSERT_NE(entry, 0u);
    EXPECT_EQ(KindOfTile(entry), TileKind::Code);
    HMODULE doscalls = 0;
    ASSERT_EQ(DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls), NO_ERROR);
    PFN byName = nullptr;
    EXPECT_EQ(DosQueryProcAddr(doscalls, 0, "DOSQPROCSTATUS", &byName), NO_ERROR);
    EXPECT_EQ(Flat(reinterpret_cast<void*>(byName)), entry);

    // Two tiles, of which only the first is described for now.
    auto* buffer = static_cast<unsigned char*>(AllocateLowMemory(0x20000, LowRead | LowWrite, LowMemoryOwner::Private));
    ASSERT_NE(buffer, nullptr);
    ULONG tiled = 0;
    ASSERT_EQ(MakeTiledPointer(buffer, 0x10000, &tiled), NO_ERROR);
    auto call = [&](ULONG far, USHORT size) {
        USHORT words[3] = {static_cast<USHORT>(far >> 16), static_cast<USHORT>(far), size};
        return CallTiled16(FlatToTiled(entry), true, false, 3, words);
    };
    // Too small: the size needed stands at the start of the buffer.
    EXPECT_EQ(call(tiled, 16), ERROR_BUFFER_OVERFLOW);
    ULONG needed = 0;
    memcpy(&needed, buffer, sizeof needed);
    EXPECT_GT(needed, 16u);
    // The most a 16-bit size can give: the snapshot fits, or (processes come and go between two
    // calls, and a busy machine may have more than 64 KB of them) the call says what it needed.
    auto fitsInLargest = [&](ULONG far, unsigned char* start) {
        USHORT rc = call(far, 0xFFFF);
        if (rc != ERROR_BUFFER_OVERFLOW) {
            EXPECT_EQ(rc, NO_ERROR);
            return rc == NO_ERROR;
        }
        ULONG now = 0;
        memcpy(&now, start, sizeof now);
        EXPECT_GT(now, 0xFFFFu);
        return false;
    };
    if (fitsInLargest(tiled, buffer)) {
        // This process is among the records, with its whole id.
        const auto* header = reinterpret_cast<const QPSHEADER*>(buffer);
        bool found = false;
        for (const QPSPROCESS* p = header->processes; p->recordType != QPS_END_RECORD;
             p = reinterpret_cast<const QPSPROCESS*>(reinterpret_cast<const char*>(p->threads) + sizeof(QPSTHREAD) * p->threadCount))
            found = found || p->wholeProcessId == static_cast<ULONG>(::getpid());
        EXPECT_TRUE(found);
    }
    // A far address that names no data tile of the layer (the entry's own code tile), and a
    // buffer that runs on into a tile nothing described: refused, nothing written.
    buffer[0] = 0xA5;
    buffer[0xFF00] = 0xA5;
    EXPECT_EQ(call(FlatToTiled(entry), 100), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(call(tiled + 0xFF00, 0x200), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(buffer[0xFF00], 0xA5);
    // Once the next tile is described too, the buffer may run on into it, as on OS/2.
    ASSERT_EQ(MakeTiledPointer(buffer, 0x20000, &tiled), NO_ERROR);
    fitsInLargest(tiled + 0xFF00, buffer + 0xFF00);
    // A size that runs on into memory the process may not write: refused, nothing written.
    ASSERT_EQ(mprotect(buffer + 0x10000, 0x10000, PROT_READ), 0);
    buffer[0xFF00] = 0xA5;
    EXPECT_EQ(call(tiled + 0xFF00, 0x200), ERROR_INVALID_ADDRESS);
    EXPECT_EQ(buffer[0xFF00], 0xA5);
    ASSERT_EQ(mprotect(buffer + 0x10000, 0x10000, PROT_READ | PROT_WRITE), 0);
    // The caller's stack and registers come back as they were.
    USHORT words[3] = {static_cast<USHORT>(tiled >> 16), static_cast<USHORT>(tiled), 16};
    ULONG arguments[5] = {FlatToTiled(entry), 1, 0, 3, Flat(words)};
    CallProbe probe = {};
    ProbeCall(reinterpret_cast<const void*>(&CallTiled16), 5, arguments, &probe);
    EXPECT_EQ(probe.espShift, 0);
    EXPECT_EQ(probe.changed, 0u);
    EXPECT_EQ(probe.result, ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(FreeLowMemory(buffer, LowMemoryOwner::Private), NO_ERROR);
}

TEST_F(CallTiled16Test, ACalleeThatBreaksEveryRuleDoesNotHarmTheCaller) {
    USHORT words[2] = {1, 2};
    ULONG arguments[5] = {Entry(FIX16_RUDE), 0, 1, 2, Flat(words)};
    CallProbe probe = {};
    ProbeCall(reinterpret_cast<const void*>(&CallTiled16), 5, arguments, &probe);
    EXPECT_EQ(probe.result, 0x56781234u);
    EXPECT_EQ(probe.espShift, 0);
    EXPECT_EQ(probe.changed, 0u);  // DS ES FS GS BX SI DI and the direction flag restored
    // And an ordinary call after it.
    EXPECT_EQ(Call(FIX16_SUB_C, Cdecl, {9, 4}), 5u);
}

// The 16-bit stack: SS a data selector of a low tile, SP never 0 at the start, room below it.
struct StackSeen {
    USHORT ss;
    USHORT sp;
};

StackSeen ProbeStack(ULONG entry, ULONG wordCount) {
    std::vector<USHORT> words(wordCount, 0);
    ULONG seen = CallTiled16(entry, false, true, wordCount, words.data());
    return {static_cast<USHORT>(seen >> 16), static_cast<USHORT>(seen)};
}

TEST_F(CallTiled16Test, FromAHighStackTheCallRunsOnTheLayersLowStack) {
    int local = 0;
    if (Flat(&local) < PlatformLimits::TiledSpace) GTEST_SKIP() << "the test thread's stack is low already";
    StackSeen seen = ProbeStack(Entry(FIX16_STACK_PROBE), 0);
    ULONG tile = TiledToFlat(static_cast<ULONG>(seen.ss) << 16);
    EXPECT_EQ(seen.ss & 7, 7);
    EXPECT_LT(tile, PlatformLimits::TiledSpace);
    EXPECT_EQ(KindOfTile(tile), TileKind::Data);
    EXPECT_EQ(seen.sp, 0x10000 - 16 - 4);  // 16 bytes below the tile's end, less the far return address
    EXPECT_EQ(ProbeStack(Entry(FIX16_STACK_PROBE), 100).sp, 0x10000 - 16 - 200 - 4);
}

// On a low stack of its own (as the interpreter's is), the call stays on it; the tile-boundary
// rule moves the words to the top of the next lower tile when the current tile has too little
// room left.
struct LowStackCase {
    ULONG topInTile;  // where the stack begins, in its tile
    ULONG words;
    bool movesDown;
};

struct LowStackRun {
    ULONG entry;
    LowStackCase c;
    StackSeen seen;
};

TEST_F(CallTiled16Test, OnALowStackTheTileBoundaryRuleHolds) {
    StackRegion region;
    ASSERT_TRUE(CreateStack(&region, 4 * PlatformLimits::TileSize));
    if (Flat(region.high) > PlatformLimits::TiledSpace) GTEST_SKIP() << "no room for a stack in the low 512 MB";
    // A tile boundary with a whole tile of the region below it.
    ULONG boundary = (Flat(region.low) + 2 * PlatformLimits::TileSize) & ~(PlatformLimits::TileSize - 1);
    LowStackCase cases[] = {
        {0x0800, 0, true},      // less than 4 KB left: to the top of the lower tile
        {0x8000, 0, false},     // plenty: stays
        {0x1800, 0x800, true},  // 6 KB left, but 4 KB of them would be words
        {0x3800, 0x800, false},
    };
    for (const LowStackCase& c : cases) {
        StackRegion part = {region.low, reinterpret_cast<char*>(static_cast<uintptr_t>(boundary + c.topInTile))};
        LowStackRun run = {Entry(FIX16_STACK_PROBE), c, {}};
        RunOnStack(
            &part,
            [](void* argument) {
                auto* r = static_cast<LowStackRun*>(argument);
                r->seen = ProbeStack(r->entry, r->c.words);
            },
            &run);
        ULONG tile = TiledToFlat(static_cast<ULONG>(run.seen.ss) << 16);
        if (c.movesDown) {
            EXPECT_EQ(tile, boundary - PlatformLimits::TileSize) << std::hex << c.topInTile;
            EXPECT_EQ(run.seen.sp, 0x10000 - 16 - 2 * c.words - 4) << std::hex << c.topInTile;
        } else {
            EXPECT_EQ(tile, boundary) << std::hex << c.topInTile;
            EXPECT_LT(run.seen.sp, c.topInTile - 2 * c.words) << std::hex << c.topInTile;
            EXPECT_GT(run.seen.sp, c.topInTile - 2 * c.words - 0x800) << std::hex << c.topInTile;
        }
    }
    // A real call there too.
    StackRegion part = {region.low, reinterpret_cast<char*>(static_cast<uintptr_t>(boundary + 0x0800))};
    struct Sub {
        ULONG entry;
        ULONG result;
    } sub = {Entry(FIX16_SUB_PASCAL), 0};
    RunOnStack(
        &part,
        [](void* argument) {
            auto* s = static_cast<Sub*>(argument);
            USHORT words[2] = {100, 1};
            s->result = CallTiled16(s->entry, true, false, 2, words);
        },
        &sub);
    EXPECT_EQ(sub.result, 99u);
}

// While 16-bit code runs, asynchronous signals wait: a handler never interrupts it (its
// interrupted context never shows the fixture's code selector), and they arrive afterwards.
volatile sig_atomic_t SignalsSeen = 0;
volatile sig_atomic_t SignalsIn16BitCode = 0;
volatile USHORT FlatCodeSelector = 0;

void CountAlarm(int, siginfo_t*, void* context) {
    SignalsSeen = SignalsSeen + 1;
    auto* uc = static_cast<ucontext_t*>(context);
    if ((uc->uc_mcontext.gregs[REG_CS] & 0xFFFF) != FlatCodeSelector) SignalsIn16BitCode = SignalsIn16BitCode + 1;
}

TEST_F(CallTiled16Test, AsynchronousSignalsWaitUntilTheCallEnds) {
    USHORT cs;
    asm("movw %%cs, %0" : "=r"(cs));
    FlatCodeSelector = cs;
    struct sigaction action = {}, previous = {};
    action.sa_sigaction = CountAlarm;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    sigset_t before, after;
    sigemptyset(&before);
    sigemptyset(&after);
    sigprocmask(SIG_BLOCK, nullptr, &before);
    itimerval every = {{0, 500}, {0, 500}};
    setitimer(ITIMER_REAL, &every, nullptr);
    SignalsSeen = 0;
    SignalsIn16BitCode = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Call(FIX16_SPIN, Cdecl, {60}), 60u);
    auto spent = std::chrono::steady_clock::now() - start;
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    sigprocmask(SIG_BLOCK, nullptr, &after);
    EXPECT_EQ(SignalsIn16BitCode, 0);
    EXPECT_GT(SignalsSeen, 0) << "the timer ran for " << std::chrono::duration<double, std::milli>(spent).count() << " ms";
    for (int signal = 1; signal < 65; ++signal)
        EXPECT_EQ(sigismember(&before, signal), sigismember(&after, signal)) << "signal " << signal << " blocked before, not after, or so";
}

// A fault in 16-bit code reaches a handler installed with SA_ONSTACK: it runs on the alternate
// signal stack, seeing the 16-bit CS and SS it interrupted (the terminal-restore handler of
// the console needs no more). The handler ends the process with a code that says so.
void ExitOnFault(int, siginfo_t*, void* context) {
    auto* uc = static_cast<ucontext_t*>(context);
    bool sixteenBit = (uc->uc_mcontext.gregs[REG_CS] & 0xFFFF) != FlatCodeSelector &&
                      (uc->uc_mcontext.gregs[REG_SS] & 7) == 7;
    _exit(sixteenBit ? 42 : 43);
}

TEST_F(CallTiled16Test, FaultHandlersRunOnTheAlternateStack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            USHORT cs;
            asm("movw %%cs, %0" : "=r"(cs));
            FlatCodeSelector = cs;
            struct sigaction action = {};
            action.sa_sigaction = ExitOnFault;
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
            sigemptyset(&action.sa_mask);
            sigaction(SIGSEGV, &action, nullptr);
            Call(FIX16_FAULT, Cdecl, {});
        },
        testing::ExitedWithCode(42), "");
}

}  // namespace
