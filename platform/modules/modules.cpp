// platform/modules/modules.cpp — module handles over dlopen/dlsym/dlclose, plus the layer's own modules.
// Relies on glibc's dynamic linker: its error texts ("object: reason"), link maps and dladdr1.
#include "platform/modules/modules.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

#include "platform/modules/ownmodules.h"
#include "platform/limits.h"
#include "platform/process/process.h"

namespace {

// A module handle is (generation << 16) | (slot + FirstSlotHandle): never 0, never the
// executable's handle 1, and a handle kept after its module was freed does not name the
// module that takes the slot next (its generation differs).
constexpr ULONG FirstSlotHandle = 2;

struct ModuleSlot {
    void* library;        // the dynamic linker's handle; null for own modules and free slots
    ULONG uses;           // DosLoadModule calls not yet ended by DosFreeModule
    uint16_t generation;  // 0 for own modules; 1 and up for ELF modules, new at each reuse
    bool inUse;
};

// Slots 0 .. (own module count - 1) hold the own modules, always.
ModuleSlot Slots[PlatformLimits::LoadedModules];
bool SlotsReady = false;

void PrepareSlots() {
    if (SlotsReady) return;
    for (size_t i = 0; i < OwnModules().size(); ++i) Slots[i] = {nullptr, 1, 0, true};
    SlotsReady = true;
}

HMODULE HandleOfSlot(int slot) {
    return (static_cast<ULONG>(Slots[slot].generation) << 16) | (static_cast<ULONG>(slot) + FirstSlotHandle);
}

int SlotOfHandle(HMODULE handle) {
    PrepareSlots();
    ULONG low = handle & 0xFFFF;
    if (low < FirstSlotHandle || low - FirstSlotHandle >= PlatformLimits::LoadedModules) return -1;
    int slot = static_cast<int>(low - FirstSlotHandle);
    if (!Slots[slot].inUse || Slots[slot].generation != (handle >> 16)) return -1;
    return slot;
}

bool IsOwnSlot(int slot) { return slot < static_cast<int>(OwnModules().size()); }

void ReportFailure(PSZ failName, ULONG failLen, const char* object, size_t objectLength) {
    if (failName == nullptr || failLen == 0) return;
    size_t n = objectLength < failLen - 1 ? objectLength : failLen - 1;
    memcpy(failName, object, n);
    failName[n] = '\0';
}

// The forms of a module name that DosLoadModule tries, in order.
class NameForms {
public:
    // Takes the name apart: NO_ERROR, or the code for an empty file name or one too long.
    APIRET Prepare(const char* name) {
        size_t n = strlen(name);
        if (n == 0) return ERROR_INVALID_NAME;
        if (n + 7 >= sizeof given_) return ERROR_FILENAME_EXCED_RANGE;  // room for "lib" and ".so"
        for (size_t i = 0; i <= n; ++i) given_[i] = name[i] == '\\' ? '/' : name[i];
        const char* slash = strrchr(given_, '/');
        directoryLength_ = slash != nullptr ? static_cast<size_t>(slash - given_) + 1 : 0;
        if (given_[directoryLength_] == '\0') return ERROR_INVALID_NAME;
        memcpy(lower_, given_, n + 1);
        for (size_t i = directoryLength_; i < n; ++i) lower_[i] = static_cast<char>(tolower(static_cast<unsigned char>(lower_[i])));
        count_ = strcmp(lower_, given_) != 0 ? 6 : 3;
        return NO_ERROR;
    }
    int Count() const { return count_; }
    // Form k (0 .. Count() - 1) into form_, which it returns.
    const char* Form(int k) {
        const char* base = k < 3 ? given_ : lower_;
        const char* file = base + directoryLength_;
        memcpy(form_, base, directoryLength_);
        char* p = form_ + directoryLength_;
        if (k % 3 == 2) p = stpcpy(p, "lib");
        p = stpcpy(p, file);
        if (k % 3 != 0) strcpy(p, ".so");
        return form_;
    }

private:
    char given_[PlatformLimits::PathBuffer];  // the name with '/' for '\'
    char lower_[PlatformLimits::PathBuffer];  // the same with its file name lower-cased
    char form_[PlatformLimits::PathBuffer];
    size_t directoryLength_ = 0;  // up to and with the last '/'
    int count_ = 0;
};

// What one failed dlopen says, from glibc's "object: reason" text.
struct LoadFailure {
    APIRET code;
    char object[PlatformLimits::PathBuffer];
};

// True when `form` itself was not found (so the next form is worth a try); otherwise fills
// `failure` with the code for the reason and the object named.
bool DescribeFailure(const char* form, const char* text, LoadFailure* failure) {
    if (text == nullptr) text = "";
    const char* colon = strstr(text, ": ");
    size_t objectLength = colon != nullptr ? static_cast<size_t>(colon - text) : 0;
    bool missing = strstr(text, "No such file or directory") != nullptr;
    if (missing && objectLength == strlen(form) && memcmp(text, form, objectLength) == 0) return true;
    if (missing) failure->code = ERROR_FILE_NOT_FOUND;  // a module it needs
    else if (strstr(text, "undefined symbol") != nullptr) failure->code = ERROR_PROC_NOT_FOUND;
    else failure->code = ERROR_BAD_EXE_FORMAT;
    if (objectLength == 0 || objectLength >= sizeof failure->object) {
        objectLength = strlen(form);  // forms always fit
        text = form;
    }
    memcpy(failure->object, text, objectLength);
    failure->object[objectLength] = '\0';
    return false;
}

link_map* MapOf(void* library) {
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

// Finds the slot of a library the dynamic linker handed out, or a free one (-1: none left).
int SlotForLibrary(void* library, bool* known) {
    int free = -1;
    for (int i = static_cast<int>(OwnModules().size()); i < PlatformLimits::LoadedModules; ++i) {
        if (Slots[i].inUse && Slots[i].library == library) {
            *known = true;
            return i;
        }
        if (!Slots[i].inUse && free < 0) free = i;
    }
    *known = false;
    return free;
}

// Whether `address` lies in an executable segment of the object whose link map is `map`.
bool InExecutableSegment(const link_map* map, uintptr_t address) {
    struct Search {
        const link_map* map;
        uintptr_t address;
        bool found;
    } search = {map, address, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_addr != s->map->l_addr || strcmp(info->dlpi_name, s->map->l_name) != 0) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& h = info->dlpi_phdr[i];
                uintptr_t start = info->dlpi_addr + h.p_vaddr;
                if (h.p_type == PT_LOAD && (h.p_flags & PF_X) && s->address >= start && s->address - start < h.p_memsz)
                    s->found = true;
            }
            return 1;
        },
        &search);
    return search.found;
}

}  // namespace

APIRET DosLoadModule(PSZ failName, ULONG failLen, PCSZ moduleName, PHMODULE handle) {
    if (moduleName == nullptr || handle == nullptr) return ERROR_INVALID_PARAMETER;
    PrepareSlots();
    if (int own = FindOwnModule(moduleName); own >= 0) {
        *handle = HandleOfSlot(own);
        return NO_ERROR;
    }
    static NameForms forms;  // large buffers; the layer runs on one thread
    if (APIRET rc = forms.Prepare(moduleName); rc != NO_ERROR) {
        ReportFailure(failName, failLen, moduleName, strlen(moduleName));
        return rc;
    }
    static LoadFailure first;
    static LoadFailure failure;
    first.code = NO_ERROR;
    void* library = nullptr;
    for (int k = 0; k < forms.Count() && library == nullptr; ++k) {
        const char* form = forms.Form(k);
        library = dlopen(form, RTLD_NOW | RTLD_LOCAL);
        // A form that exists but fails is remembered; a later form may still load (a
        // "libname.so" that is a linker script, beside the real object).
        if (library == nullptr && !DescribeFailure(form, dlerror(), &failure) && first.code == NO_ERROR) first = failure;
    }
    if (library == nullptr) {
        if (first.code == NO_ERROR) {
            ReportFailure(failName, failLen, moduleName, strlen(moduleName));
            return ERROR_FILE_NOT_FOUND;
        }
        ReportFailure(failName, failLen, first.object, strlen(first.object));
        return first.code;
    }
    bool known = false;
    int slot = SlotForLibrary(library, &known);
    if (slot < 0) {
        dlclose(library);
        ReportFailure(failName, failLen, moduleName, strlen(moduleName));
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // Every use keeps its own reference of the dynamic linker, given back by DosFreeModule.
    if (known) {
        ++Slots[slot].uses;
    } else {
        uint16_t generation = static_cast<uint16_t>(Slots[slot].generation + 1);
        Slots[slot] = {library, 1, generation == 0 ? uint16_t{1} : generation, true};
    }
    *handle = HandleOfSlot(slot);
    return NO_ERROR;
}

APIRET DosQueryProcAddr(HMODULE module, ULONG ordinal, PCSZ name, PFN* address) {
    if (address == nullptr) return ERROR_INVALID_PARAMETER;
    if (module == ExecutableModule) return ordinal != 0 ? ERROR_INVALID_ORDINAL : ERROR_PROC_NOT_FOUND;
    int slot = SlotOfHandle(module);
    if (slot < 0) return ERROR_INVALID_HANDLE;
    if (IsOwnSlot(slot)) return FindOwnEntry(slot, ordinal, name, address);
    if (ordinal != 0) return ERROR_INVALID_ORDINAL;  // ELF exports names only
    if (name == nullptr) return ERROR_INVALID_PARAMETER;
    void* library = Slots[slot].library;
    dlerror();
    void* p = dlsym(library, name);
    if (p == nullptr) return ERROR_PROC_NOT_FOUND;
    // dlsym also searches the modules this one uses; an OS/2 module exports only its own.
    Dl_info info;
    link_map* owner = nullptr;
    if (dladdr1(p, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) == 0 || owner != MapOf(library))
        return ERROR_PROC_NOT_FOUND;
    *address = reinterpret_cast<PFN>(p);
    return NO_ERROR;
}

APIRET DosFreeModule(HMODULE module) {
    int slot = SlotOfHandle(module);
    if (slot < 0) return ERROR_INVALID_HANDLE;
    if (IsOwnSlot(slot)) return NO_ERROR;
    dlclose(Slots[slot].library);
    if (--Slots[slot].uses == 0) {
        Slots[slot].library = nullptr;
        Slots[slot].inUse = false;  // the generation stays, so the next user gets a new one
    }
    return NO_ERROR;
}

APIRET DosQueryModuleName(HMODULE module, ULONG length, PCHAR buffer) {
    if (buffer == nullptr) return ERROR_INVALID_PARAMETER;
    const char* name = nullptr;
    if (module == ExecutableModule) {
        name = ExecutablePath();
    } else {
        int slot = SlotOfHandle(module);
        if (slot < 0) return ERROR_INVALID_HANDLE;
        if (IsOwnSlot(slot)) {
            name = OwnModules()[slot].name;
        } else {
            link_map* map = MapOf(Slots[slot].library);
            if (map == nullptr) return ERROR_INVALID_HANDLE;
            name = map->l_name;
        }
    }
    size_t n = strlen(name);
    if (n >= length) return ERROR_BAD_LENGTH;
    memcpy(buffer, name, n + 1);
    return NO_ERROR;
}

APIRET DosQueryModuleHandle(PCSZ moduleName, PHMODULE handle) {
    if (moduleName == nullptr || handle == nullptr) return ERROR_INVALID_PARAMETER;
    PrepareSlots();
    if (int own = FindOwnModule(moduleName); own >= 0) {
        *handle = HandleOfSlot(own);
        return NO_ERROR;
    }
    static NameForms forms;
    if (forms.Prepare(moduleName) != NO_ERROR) return ERROR_MOD_NOT_FOUND;
    for (int k = 0; k < forms.Count(); ++k) {
        // RTLD_NOLOAD loads nothing; it finds an object already loaded and counts one more use.
        void* library = dlopen(forms.Form(k), RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr) continue;
        dlclose(library);
        bool known = false;
        int slot = SlotForLibrary(library, &known);
        if (known) {
            *handle = HandleOfSlot(slot);
            return NO_ERROR;
        }
    }
    return ERROR_MOD_NOT_FOUND;
}

ULONG EntryBitSize(PFN address) {
    int own = -1;
    const OwnEntry* entry = nullptr;
    return OwnEntryOfAddress(reinterpret_cast<const void*>(address), &own, &entry) ? entry->bits : 0;
}

APIRET QueryModuleOfAddress(const void* address, char* module, size_t size, ULONG* offset) {
    if (module == nullptr || offset == nullptr) return ERROR_INVALID_PARAMETER;
    const char* name = nullptr;
    int own = -1;
    const OwnEntry* entry = nullptr;
    if (OwnEntryOfAddress(address, &own, &entry)) {
        name = OwnModules()[own].name;
        *offset = entry->ordinal;
    } else {
        Dl_info info;
        link_map* map = nullptr;
        if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
            return ERROR_INVALID_ADDRESS;
        // The executable's link map has no name: another program cannot load it.
        if (map->l_name == nullptr || map->l_name[0] == '\0') return ERROR_INVALID_ADDRESS;
        name = map->l_name;
        *offset = static_cast<ULONG>(reinterpret_cast<uintptr_t>(address) - map->l_addr);
    }
    size_t n = strlen(name);
    if (n >= size) return ERROR_BUFFER_OVERFLOW;
    memcpy(module, name, n + 1);
    return NO_ERROR;
}

APIRET ResolveEntryInThisProcess(PCSZ module, ULONG offset, PHMODULE handle, PFN* address) {
    if (module == nullptr || handle == nullptr || address == nullptr) return ERROR_INVALID_PARAMETER;
    APIRET rc = DosLoadModule(nullptr, 0, module, handle);
    if (rc != NO_ERROR) return rc;
    int slot = SlotOfHandle(*handle);
    if (IsOwnSlot(slot)) return FindOwnEntry(slot, offset, nullptr, address);
    link_map* map = MapOf(Slots[slot].library);
    uintptr_t entry = map != nullptr ? map->l_addr + offset : 0;
    if (map == nullptr || !InExecutableSegment(map, entry)) {
        DosFreeModule(*handle);
        *handle = 0;
        return ERROR_INVALID_ADDRESS;
    }
    *address = reinterpret_cast<PFN>(entry);
    return NO_ERROR;
}

namespace {

// The lowest address at which `path` is mapped in /proc/<pid>/maps (pid 0: this process), and,
// when `address` is not 0, the path of the executable mapping that holds it. False when no
// mapping qualifies.
bool FindMapping(PID pid, uintptr_t address, char* path, size_t size, uintptr_t* first) {
    char name[64];
    if (pid == 0) snprintf(name, sizeof name, "/proc/self/maps");
    else snprintf(name, sizeof name, "/proc/%u/maps", static_cast<unsigned>(pid));
    FILE* maps = fopen(name, "re");
    if (maps == nullptr) return false;
    char line[PlatformLimits::PathBuffer + 128];
    bool found = address == 0;  // with no address the path is given
    uintptr_t lowest = UINTPTR_MAX;
    // Two passes over one read: the holder of the address first, then the lowest mapping of its file.
    char* text = nullptr;
    size_t length = 0;
    FILE* copy = open_memstream(&text, &length);
    while (copy != nullptr && fgets(line, sizeof line, maps) != nullptr) fputs(line, copy);
    fclose(maps);
    if (copy == nullptr) return false;
    fclose(copy);
    for (int pass = found ? 1 : 0; pass < 2; ++pass) {
        for (char* p = text; p != nullptr && *p != '\0';) {
            char* end = strchr(p, '\n');
            if (end != nullptr) *end = '\0';
            unsigned long start = 0, stop = 0;
            char perms[8] = "";
            int at = 0;
            if (sscanf(p, "%lx-%lx %7s %*s %*s %*s %n", &start, &stop, perms, &at) >= 3 && at > 0) {
                const char* file = p + at;
                if (pass == 0 && address >= start && address < stop && perms[2] == 'x' && file[0] == '/' &&
                    strstr(file, " (deleted)") == nullptr && strlen(file) < size) {
                    strcpy(path, file);
                    found = true;
                } else if (pass == 1 && strcmp(file, path) == 0 && start < lowest) {
                    lowest = start;
                }
            }
            if (end != nullptr) *end = '\n';
            p = end != nullptr ? end + 1 : nullptr;
        }
        if (!found) break;
    }
    free(text);
    if (!found || lowest == UINTPTR_MAX) return false;
    *first = lowest;
    return true;
}

}  // namespace

APIRET ResolveForeignEntry(PID owner, ULONG address, PFN* local) {
    if (local == nullptr || address == 0) return ERROR_INVALID_PARAMETER;
    // The own modules' stubs, and their 16-bit entries' tile, have one address in every process.
    if (EnsureOwnEntryStubs() && IsOwnEntryStub(reinterpret_cast<const void*>(address))) {
        *local = reinterpret_cast<PFN>(address);
        return NO_ERROR;
    }
    if (address >= PlatformLimits::Own16EntryTile && address < PlatformLimits::Own16EntryTile + PlatformLimits::TileSize) {
        auto entry = reinterpret_cast<ULONG>(Dos16QProcStatusEntry());
        if (entry != address) return ERROR_INVALID_ADDRESS;
        *local = reinterpret_cast<PFN>(address);
        return NO_ERROR;
    }
    char path[PlatformLimits::PathBuffer];
    uintptr_t ownerFirst, localFirst;
    if (!FindMapping(owner, address, path, sizeof path, &ownerFirst)) return ERROR_INVALID_ADDRESS;
    HMODULE handle;
    APIRET rc = DosLoadModule(nullptr, 0, path, &handle);
    if (rc != NO_ERROR) return rc;
    int slot = SlotOfHandle(handle);
    link_map* map = IsOwnSlot(slot) ? nullptr : MapOf(Slots[slot].library);
    if (map == nullptr || !FindMapping(0, 0, path, sizeof path, &localFirst)) {
        DosFreeModule(handle);
        return ERROR_INVALID_ADDRESS;
    }
    uintptr_t entry = address - ownerFirst + localFirst;
    if (!InExecutableSegment(map, entry)) {
        DosFreeModule(handle);
        return ERROR_INVALID_ADDRESS;
    }
    *local = reinterpret_cast<PFN>(entry);  // the module stays loaded for the program's life
    return NO_ERROR;
}

