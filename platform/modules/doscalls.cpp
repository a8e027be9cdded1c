// platform/modules/doscalls.cpp — the entries of the layer's own modules and their tables.
// Each entry is a thin extern "C" function over the layer's OS/2 call of the same name.
//
// To offer one more call: write its entry below (named Dos32 + the rest of the OS/2 name,
// taking and returning what OS/2's 32-bit call does, forwarding to the layer's function), then
// add one row {ordinal, "DosName", EntryAddress<Dos32Name>} to its module's table, with the
// 32-bit ordinal from doscalls-ordinals.tsv. A 16-bit entry is far code of its own
// (doscalls16.cpp); its row gives the function that loads it, its 16-bit ordinal and 16. The
// check at the end of the tables refuses a second row with the same ordinal or name. An empty
// table (MSG, NLS today) is written {}.
#include "platform/modules/doscalls.h"

#include <array>
#include <cstring>
#include <strings.h>
#include <sys/mman.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000  // older C library headers lack it; the kernel has it
#endif

#include "platform/time/clock.h"
#include "platform/process/environ.h"
#include "platform/ipc/eventsem.h"
#include "platform/process/exec.h"
#include "platform/process/exit.h"
#include "platform/files/filecalls.h"
#include "platform/files/find.h"
#include "platform/limits.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/process/process.h"
#include "platform/process/session.h"
#include "platform/ipc/sharedmem.h"
#include "platform/time/sleep.h"

// The entries. OS/2's 32-bit convention is the i386 C convention, with one difference kept
// here: OS/2 promises a 4-byte aligned stack only, while the functions behind the entries may
// have been compiled for 16 bytes; force_align_arg_pointer realigns on entry.
#define OS2ENTRY [[gnu::force_align_arg_pointer]] APIRET

extern "C" {
OS2ENTRY Dos32Sleep(ULONG milliseconds) { return DosSleep(milliseconds); }
OS2ENTRY Dos32Beep(ULONG frequency, ULONG duration) { return DosBeep(frequency, duration); }
OS2ENTRY Dos32Exit(ULONG action, ULONG result) { DosExit(action, result); }
OS2ENTRY Dos32QuerySysInfo(ULONG first, ULONG last, PVOID buffer, ULONG length) {
    return DosQuerySysInfo(first, last, buffer, length);
}
OS2ENTRY Dos32GetDateTime(DATETIME* dateTime) { return DosGetDateTime(dateTime); }
OS2ENTRY Dos32GetInfoBlocks(TIB** thread, PIB** process) { return DosGetInfoBlocks(thread, process); }
OS2ENTRY Dos32LoadModule(PSZ failName, ULONG failLength, PCSZ name, PHMODULE handle) {
    return DosLoadModule(failName, failLength, name, handle);
}
OS2ENTRY Dos32QueryProcAddr(HMODULE module, ULONG ordinal, PCSZ name, PFN* address) {
    return DosQueryProcAddr(module, ordinal, name, address);
}
OS2ENTRY Dos32FreeModule(HMODULE module) { return DosFreeModule(module); }
OS2ENTRY Dos32QueryModuleName(HMODULE module, ULONG length, PCHAR buffer) {
    return DosQueryModuleName(module, length, buffer);
}
OS2ENTRY Dos32QueryModuleHandle(PCSZ name, PHMODULE handle) { return DosQueryModuleHandle(name, handle); }
OS2ENTRY Dos32AllocMem(PPVOID base, ULONG size, ULONG flags) { return DosAllocMem(base, size, flags); }
OS2ENTRY Dos32FreeMem(PVOID base) { return DosFreeMem(base); }
OS2ENTRY Dos32Copy(PCSZ source, PCSZ target, ULONG options) { return DosCopy(source, target, options); }
OS2ENTRY Dos32Delete(PCSZ name) { return DosDelete(name); }
OS2ENTRY Dos32CreateDir(PCSZ name, PVOID eaBuffer) { return DosCreateDir(name, eaBuffer); }
OS2ENTRY Dos32DeleteDir(PCSZ name) { return DosDeleteDir(name); }
OS2ENTRY Dos32QueryCurrentDir(ULONG disk, PBYTE buffer, PULONG length) {
    return DosQueryCurrentDir(disk, buffer, length);
}
OS2ENTRY Dos32SetCurrentDir(PCSZ name) { return DosSetCurrentDir(name); }
OS2ENTRY Dos32QueryCurrentDisk(PULONG disk, PULONG logical) { return DosQueryCurrentDisk(disk, logical); }
OS2ENTRY Dos32QueryPathInfo(PCSZ path, ULONG level, PVOID buffer, ULONG size) {
    return DosQueryPathInfo(path, level, buffer, size);
}
OS2ENTRY Dos32ScanEnv(PCSZ name, PSZ* value) { return DosScanEnv(name, value); }
OS2ENTRY Dos32KillProcess(ULONG action, PID pid) { return DosKillProcess(action, pid); }
OS2ENTRY Dos32FindFirst(PCSZ pattern, HDIR* handle, ULONG attribute, PVOID buffer, ULONG size, PULONG count,
                        ULONG level) {
    return DosFindFirst(pattern, handle, attribute, buffer, size, count, level);
}
OS2ENTRY Dos32FindNext(HDIR handle, PVOID buffer, ULONG size, PULONG count) {
    return DosFindNext(handle, buffer, size, count);
}
OS2ENTRY Dos32FindClose(HDIR handle) { return DosFindClose(handle); }
OS2ENTRY Dos32ExecPgm(PCHAR failName, LONG failLength, ULONG flags, PCSZ arguments, PCSZ environment,
                      RESULTCODES* result, PCSZ program) {
    return DosExecPgm(failName, failLength, flags, arguments, environment, result, program);
}
OS2ENTRY Dos32AllocSharedMem(PPVOID base, PCSZ name, ULONG size, ULONG flags) {
    return DosAllocSharedMem(base, name, size, flags);
}
OS2ENTRY Dos32GetSharedMem(PVOID base, ULONG flags) { return DosGetSharedMem(base, flags); }
OS2ENTRY Dos32GiveSharedMem(PVOID base, PID pid, ULONG flags) { return DosGiveSharedMem(base, pid, flags); }
OS2ENTRY Dos32CreateEventSem(PCSZ name, PHEV semaphore, ULONG attributes, BOOL posted) {
    return DosCreateEventSem(name, semaphore, attributes, posted);
}
OS2ENTRY Dos32OpenEventSem(PCSZ name, PHEV semaphore) { return DosOpenEventSem(name, semaphore); }
OS2ENTRY Dos32CloseEventSem(HEV semaphore) { return DosCloseEventSem(semaphore); }
OS2ENTRY Dos32ResetEventSem(HEV semaphore, PULONG count) { return DosResetEventSem(semaphore, count); }
OS2ENTRY Dos32PostEventSem(HEV semaphore) { return DosPostEventSem(semaphore); }
OS2ENTRY Dos32WaitEventSem(HEV semaphore, ULONG timeout) { return DosWaitEventSem(semaphore, timeout); }
OS2ENTRY Dos32QueryEventSem(HEV semaphore, PULONG count) { return DosQueryEventSem(semaphore, count); }
OS2ENTRY Dos32StartSession(const STARTDATA* data, PULONG session, PPID pid) {
    return DosStartSession(data, session, pid);
}
}

#undef OS2ENTRY

namespace {

// The address of an entry as a PFN; through void (*)(), the type that stands for any function.
template <auto Entry>
PFN EntryAddress() {
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(Entry));
}

constexpr OwnEntry DoscallsEntries[] = {
    {223, "DosQueryPathInfo", EntryAddress<Dos32QueryPathInfo>},  // levels 1 (standard) and 5 (full name)
    {226, "DosDeleteDir", EntryAddress<Dos32DeleteDir>},
    {227, "DosScanEnv", EntryAddress<Dos32ScanEnv>},  // the start-up environment
    {229, "DosSleep", EntryAddress<Dos32Sleep>},
    {230, "DosGetDateTime", EntryAddress<Dos32GetDateTime>},
    {234, "DosExit", EntryAddress<Dos32Exit>},  // ends the process whatever the action
    {235, "DosKillProcess", EntryAddress<Dos32KillProcess>},  // SIGTERM
    {255, "DosSetCurrentDir", EntryAddress<Dos32SetCurrentDir>},
    {154, "DosQProcStatus", Dos16QProcStatusEntry, 16},  // 16-bit: PASCAL (buffer far, size), in AX
    {258, "DosCopy", EntryAddress<Dos32Copy>},  // files, not directory trees
    {259, "DosDelete", EntryAddress<Dos32Delete>},
    {263, "DosFindClose", EntryAddress<Dos32FindClose>},
    {264, "DosFindFirst", EntryAddress<Dos32FindFirst>},  // FIL_STANDARD
    {265, "DosFindNext", EntryAddress<Dos32FindNext>},
    {270, "DosCreateDir", EntryAddress<Dos32CreateDir>},
    {274, "DosQueryCurrentDir", EntryAddress<Dos32QueryCurrentDir>},
    {275, "DosQueryCurrentDisk", EntryAddress<Dos32QueryCurrentDisk>},  // C:, always
    {283, "DosExecPgm", EntryAddress<Dos32ExecPgm>},  // EXEC_SYNC, EXEC_ASYNC(RESULT), EXEC_BACKGROUND
    {286, "DosBeep", EntryAddress<Dos32Beep>},  // silent, but takes its time
    {299, "DosAllocMem", EntryAddress<Dos32AllocMem>},  // in the low 512 MB
    {300, "DosAllocSharedMem", EntryAddress<Dos32AllocSharedMem>},  // unnamed only
    {302, "DosGetSharedMem", EntryAddress<Dos32GetSharedMem>},
    {303, "DosGiveSharedMem", EntryAddress<Dos32GiveSharedMem>},
    {304, "DosFreeMem", EntryAddress<Dos32FreeMem>},  // private and shared objects
    {312, "DosGetInfoBlocks", EntryAddress<Dos32GetInfoBlocks>},
    {318, "DosLoadModule", EntryAddress<Dos32LoadModule>},
    {319, "DosQueryModuleHandle", EntryAddress<Dos32QueryModuleHandle>},
    {320, "DosQueryModuleName", EntryAddress<Dos32QueryModuleName>},
    {321, "DosQueryProcAddr", EntryAddress<Dos32QueryProcAddr>},
    {322, "DosFreeModule", EntryAddress<Dos32FreeModule>},
    {324, "DosCreateEventSem", EntryAddress<Dos32CreateEventSem>},  // unnamed only
    {325, "DosOpenEventSem", EntryAddress<Dos32OpenEventSem>},
    {326, "DosCloseEventSem", EntryAddress<Dos32CloseEventSem>},
    {327, "DosResetEventSem", EntryAddress<Dos32ResetEventSem>},
    {328, "DosPostEventSem", EntryAddress<Dos32PostEventSem>},
    {329, "DosWaitEventSem", EntryAddress<Dos32WaitEventSem>},
    {330, "DosQueryEventSem", EntryAddress<Dos32QueryEventSem>},
    {348, "DosQuerySysInfo", EntryAddress<Dos32QuerySysInfo>},  // QSV_MS_COUNT only
};

constexpr OwnEntry SesmgrEntries[] = {
    {37, "DosStartSession", EntryAddress<Dos32StartSession>},  // no termination queues
};

constexpr OwnModule Modules[] = {
    {"DOSCALLS", DoscallsEntries},
    {"SESMGR", SesmgrEntries},
    {"MSG", {}},
    {"NLS", {}},
};

constexpr bool SameName(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// No two rows of a module share an ordinal or a name, and no ordinal is 0 (which asks for a
// lookup by name).
consteval bool RowsAreDistinct() {
    for (const OwnModule& module : Modules) {
        for (size_t i = 0; i < module.entries.size(); ++i) {
            if (module.entries[i].ordinal == 0) return false;
            for (size_t j = i + 1; j < module.entries.size(); ++j)
                if (module.entries[i].ordinal == module.entries[j].ordinal ||
                    SameName(module.entries[i].name, module.entries[j].name))
                    return false;
        }
    }
    return true;
}
static_assert(RowsAreDistinct(), "two rows of an own module share an ordinal or a name");

// `name` without a "Dos32" prefix written as "Dos", in `out`; false when it has none.
bool WithoutDos32(const char* name, char* out, size_t size) {
    if (strncasecmp(name, "Dos32", 5) != 0 || strlen(name) + 1 > size) return false;
    strcpy(out, "Dos");
    strcat(out, name + 5);
    return true;
}

}  // namespace

std::span<const OwnModule> OwnModules() { return Modules; }

int FindOwnModule(const char* name) {
    if (strpbrk(name, "/\\:") != nullptr) return -1;
    size_t n = strlen(name);
    if (n > 4 && strcasecmp(name + n - 4, ".DLL") == 0) n -= 4;
    for (size_t i = 0; i < std::size(Modules); ++i)
        if (strlen(Modules[i].name) == n && strncasecmp(Modules[i].name, name, n) == 0) return static_cast<int>(i);
    return -1;
}

namespace {

// ---- One address in every process ---------------------------------------------------------------
// OS/2 gives DLL code one address in every process. The layer's own entries live in each
// program's own image, at different addresses in tamro and in Tamro2PM; so DosQueryProcAddr
// hands out the address of a stub in a page mapped at the same fixed address in every process
// that uses the layer, stub k jumping to entry k of the tables (the same tables in every
// program). An address from one process then calls the same entry in another. Without the
// page (the address taken by something else) the entries' own addresses are given out.
constexpr size_t EntryCount() {
    size_t n = 0;
    for (const OwnModule& m : Modules) n += m.entries.size();
    return n;
}
static_assert(EntryCount() * PlatformLimits::OwnEntryStubSize <= 4096, "the stubs fit in one page");

// The index of entry `entry` of module `module` among all stubs.
size_t StubIndex(int module, size_t entry) {
    size_t n = 0;
    for (int i = 0; i < module; ++i) n += Modules[i].entries.size();
    return n + entry;
}

// A private, writable page at exactly `address` (not over anything mapped there), or null.
void* MapFixedPage(uintptr_t address) {
    void* p = mmap(reinterpret_cast<void*>(address), 4096, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    if (reinterpret_cast<uintptr_t>(p) != address) {  // a kernel that took the address as a hint
        munmap(p, 4096);
        return nullptr;
    }
    return p;
}

// The page made executable and no longer writable.
bool SealFixedPage(void* page) { return mprotect(page, 4096, PROT_READ | PROT_EXEC) == 0; }

enum class StubState : uint8_t { Unknown, Ready, Unavailable };
StubState Stubs = StubState::Unknown;

}  // namespace

bool EnsureOwnEntryStubs() {
    if (Stubs != StubState::Unknown) return Stubs == StubState::Ready;
    Stubs = StubState::Unavailable;
    auto* page = static_cast<uint8_t*>(MapFixedPage(PlatformLimits::OwnEntryStubs));
    if (page == nullptr) return false;
    size_t k = 0;
    for (const OwnModule& m : Modules) {
        for (const OwnEntry& entry : m.entries) {
            uint8_t* stub = page + k++ * PlatformLimits::OwnEntryStubSize;
            if (entry.bits == 16) {  // far code of its own, never called through a stub
                memset(stub, 0xCC, PlatformLimits::OwnEntryStubSize);
                continue;
            }
            ULONG target = reinterpret_cast<ULONG>(entry.address());
            stub[0] = 0xB8;  // mov eax, target
            memcpy(stub + 1, &target, 4);
            stub[5] = 0xFF;  // jmp eax: the arguments and the return address stay as the caller left them
            stub[6] = 0xE0;
            stub[7] = 0xCC;
        }
    }
    if (!SealFixedPage(page)) return false;
    Stubs = StubState::Ready;
    return true;
}

bool IsOwnEntryStub(const void* address) {
    auto a = reinterpret_cast<uintptr_t>(address);
    return Stubs == StubState::Ready && a >= PlatformLimits::OwnEntryStubs &&
           a < PlatformLimits::OwnEntryStubs + EntryCount() * PlatformLimits::OwnEntryStubSize &&
           (a - PlatformLimits::OwnEntryStubs) % PlatformLimits::OwnEntryStubSize == 0;
}

namespace {

// What DosQueryProcAddr gives for entry `entry` of module `module`: its stub, or its own address
// (always for a 16-bit entry, which is far code in a tile of its own: null when it has none).
PFN EntryForCallers(int module, size_t entry) {
    if (Modules[module].entries[entry].bits == 16) return Modules[module].entries[entry].address();
    if (EnsureOwnEntryStubs())
        return reinterpret_cast<PFN>(PlatformLimits::OwnEntryStubs + StubIndex(module, entry) * PlatformLimits::OwnEntryStubSize);
    return Modules[module].entries[entry].address();
}

}  // namespace

APIRET FindOwnEntry(int module, ULONG ordinal, const char* name, PFN* address) {
    std::span<const OwnEntry> entries = Modules[module].entries;
    if (ordinal != 0) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].ordinal == ordinal) {
                PFN found = EntryForCallers(module, i);
                if (found == nullptr) return ERROR_INVALID_ORDINAL;
                *address = found;
                return NO_ERROR;
            }
        }
        return ERROR_INVALID_ORDINAL;
    }
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    char shorter[64];
    bool hasShorter = WithoutDos32(name, shorter, sizeof shorter);
    for (size_t i = 0; i < entries.size(); ++i) {
        const OwnEntry& entry = entries[i];
        if (strcasecmp(entry.name, name) == 0 || (hasShorter && entry.bits == 32 && strcasecmp(entry.name, shorter) == 0)) {
            PFN found = EntryForCallers(module, i);
            if (found == nullptr) return ERROR_PROC_NOT_FOUND;
            *address = found;
            return NO_ERROR;
        }
    }
    return ERROR_PROC_NOT_FOUND;
}

bool OwnEntryOfAddress(const void* address, int* module, ULONG* ordinal) {
    for (size_t i = 0; i < std::size(Modules); ++i) {
        for (size_t k = 0; k < Modules[i].entries.size(); ++k) {
            const OwnEntry& entry = Modules[i].entries[k];
            PFN known = entry.address();
            if ((known != nullptr && reinterpret_cast<const void*>(known) == address) ||
                (IsOwnEntryStub(address) && reinterpret_cast<const void*>(EntryForCallers(static_cast<int>(i), k)) == address)) {
                *module = static_cast<int>(i);
                *ordinal = entry.ordinal;
                return true;
            }
        }
    }
    return false;
}
