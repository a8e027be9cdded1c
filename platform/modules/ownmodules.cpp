// platform/modules/ownmodules.cpp — the layer's own modules as DosLoadModule and DosQueryProcAddr see
// them: the list of modules, the lookup of an entry by ordinal or by name, and the page of
// stubs that gives each 32-bit entry one address in every process. The tables themselves
// stand in each module's own file (owntables.h).
#include "platform/modules/ownmodules.h"

#include <cstring>
#include <strings.h>
#include <sys/mman.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000  // older C library headers lack it; the kernel has it
#endif

#include "platform/limits.h"
#include "platform/modules/owntables.h"

namespace {

// The modules in their fixed order; a module's handle is its index + 1 (modules.cpp).
const OwnModule* ModuleList() {
    static const OwnModule modules[] = {
        {"DOSCALLS", DoscallsEntries()}, {"SESMGR", SesmgrEntries()}, {"MSG", MsgEntries()},
        {"NLS", NlsEntries()},           {"QUECALLS", QuecallsEntries()},
    };
    return modules;
}
constexpr size_t ModuleCount = 5;

// `name` without a "Dos32" prefix written as "Dos", in `out`; false when it has none.
bool WithoutDos32(const char* name, char* out, size_t size) {
    if (strncasecmp(name, "Dos32", 5) != 0 || strlen(name) + 1 > size) return false;
    strcpy(out, "Dos");
    strcat(out, name + 5);
    return true;
}

}  // namespace

std::span<const OwnModule> OwnModules() { return {ModuleList(), ModuleCount}; }

int FindOwnModule(const char* name) {
    if (strpbrk(name, "/\\:") != nullptr) return -1;
    size_t n = strlen(name);
    if (n > 4 && strcasecmp(name + n - 4, ".DLL") == 0) n -= 4;
    for (size_t i = 0; i < ModuleCount; ++i)
        if (strlen(ModuleList()[i].name) == n && strncasecmp(ModuleList()[i].name, name, n) == 0) return static_cast<int>(i);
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
size_t EntryCount() {
    size_t n = 0;
    for (const OwnModule& m : OwnModules()) n += m.entries.size();
    return n;
}
// Every row is a line of ordinals.tsv, and no line serves twice: the list bounds the stubs.
static_assert(OwnTables::KnownCount * PlatformLimits::OwnEntryStubSize <= 4096, "the stubs fit in one page");

// The index of entry `entry` of module `module` among all stubs.
size_t StubIndex(int module, size_t entry) {
    size_t n = 0;
    for (int i = 0; i < module; ++i) n += ModuleList()[i].entries.size();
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
    for (const OwnModule& m : OwnModules()) {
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
    if (ModuleList()[module].entries[entry].bits == 16) return ModuleList()[module].entries[entry].address();
    if (EnsureOwnEntryStubs())
        return reinterpret_cast<PFN>(PlatformLimits::OwnEntryStubs + StubIndex(module, entry) * PlatformLimits::OwnEntryStubSize);
    return ModuleList()[module].entries[entry].address();
}

}  // namespace

APIRET FindOwnEntry(int module, ULONG ordinal, const char* name, PFN* address) {
    std::span<const OwnEntry> entries = ModuleList()[module].entries;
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

bool OwnEntryOfAddress(const void* address, int* module, const OwnEntry** found) {
    for (size_t i = 0; i < ModuleCount; ++i) {
        for (size_t k = 0; k < ModuleList()[i].entries.size(); ++k) {
            const OwnEntry& entry = ModuleList()[i].entries[k];
            PFN known = entry.address();
            if ((known != nullptr && reinterpret_cast<const void*>(known) == address) ||
                (IsOwnEntryStub(address) && reinterpret_cast<const void*>(EntryForCallers(static_cast<int>(i), k)) == address)) {
                *module = static_cast<int>(i);
                *found = &entry;
                return true;
            }
        }
    }
    return false;
}
