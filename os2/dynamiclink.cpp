// os2/dynamiclink.cpp — DynamicLink: module cache, entry lookup, argument marshalling for 32-bit
// slots and 16-bit words, the call and the copy-back. Relies on platform/modules, platform/memory/tiled,
// platform/process/faults and callgate/.
#include "os2/dynamiclink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/limits.h"
#include "base/memory.h"
#include "base/messages.h"
#include "base/text.h"
#include "builtins/builtin.h"
#include "clib/arguments.h"
#include "callgate/callgate.h"
#include "compiler/macros.h"
#include "platform/limits.h"
#include "platform/modules/modules.h"
#include "platform/process/faults.h"
#include "platform/memory/tiled.h"
#include "pmbridge/client.h"
#include "pmbridge/protocol.h"

namespace {

// ---- Constants -------------------------------------------------------------------------------
constexpr int32_t Bit16 = 16, Bit32 = 32;
constexpr int32_t Cdecl = 55, Stdcall = 66, Pascal = 77;

// ---- The module cache ------------------------------------------------------------------------
struct ModuleCacheEntry {
    ModuleCacheEntry* next;
    HMODULE handle;
    char baseName[1];  // the name part as the script first gave it, zero-terminated
};
ModuleCacheEntry* ModuleCache = nullptr;

// A loop calls with the same name again and again: the last name looked up is kept whole.
struct {
    char name[64];
    HMODULE handle;  // 0: none kept
} LastModule;

// True when the first n characters of stored equal key without regard to case and stored
// ends there.
bool BaseNameMatches(const char* stored, const char* key, size_t n) {
    for (size_t k = 0; k < n; ++k)
        if (stored[k] == '\0' || FoldCase(stored[k]) != FoldCase(key[k])) return false;
    return stored[n] == '\0';
}

// ---- Entry addresses ---------------------------------------------------------------------------
// The entries found, kept so that a call in a loop does not look its entry up again: a module
// stays loaded until the program ends, so an address found once stays good. Direct-mapped by
// a hash of the handle and the ordinal or name; names longer than the slot are not kept.
struct EntrySlot {
    HMODULE module;  // 0: empty
    ULONG ordinal;
    PFN address;
    ULONG bits;      // what the layer knows of its bit size (EntryBitSize): 32, 16 or 0
    char name[48];
};
constexpr uint32_t EntrySlots = 64;
EntrySlot Entries[EntrySlots];
bool EntriesKept = false;  // an entry has been kept since the last FreeAllModules

uint32_t EntryHash(HMODULE module, ULONG ordinal, const char* name) {
    uint32_t h = module * 2654435761u ^ ordinal;
    if (name != nullptr)
        for (const char* p = name; *p != '\0'; ++p) h = h * 31u + static_cast<unsigned char>(*p);
    return h % EntrySlots;
}

// DosQueryProcAddr with the kept entries in front of it; *bits is the entry's bit size as the
// layer knows it (EntryBitSize).
APIRET FindEntry(HMODULE module, ULONG ordinal, const char* name, PFN* address, ULONG* bits) {
    EntrySlot& slot = Entries[EntryHash(module, ordinal, name)];
    if (slot.module == module && slot.ordinal == ordinal &&
        (name == nullptr ? slot.name[0] == '\0' : strcmp(slot.name, name) == 0)) {
        *address = slot.address;
        *bits = slot.bits;
        return NO_ERROR;
    }
    APIRET rc = DosQueryProcAddr(module, ordinal, name, address);
    if (rc != NO_ERROR) return rc;
    *bits = EntryBitSize(*address);
    size_t length = name != nullptr ? strlen(name) : 0;
    if (length < sizeof slot.name) {
        EntriesKept = true;
        slot.module = module;
        slot.ordinal = ordinal;
        slot.address = *address;
        slot.bits = *bits;
        if (name != nullptr) memcpy(slot.name, name, length + 1);
        else slot.name[0] = '\0';
    }
    return NO_ERROR;
}

// ---- Marshalling -------------------------------------------------------------------------------
enum class Passed : uint8_t {
    Number,  // a byte, integer or float scalar: its value
    Bytes,   // a one-dimensional byte array: the address of its element 0
    Cell,    // an undefined scalar: the address of a 4-byte cell, read back into it
};

// One call argument as it was passed.
struct Argument {
    Passed kind;
    Variable* variable;
    uint8_t* bytes;    // Bytes: the variable's own element 0 (null for a null array)
    uint32_t length;   // Bytes: element 0 to the highest index
    uint8_t* low;      // the copy the callee saw (null: its own bytes): in low memory for a 16-bit
                       // call, in memory shared with Tamro2PM for a call carried out there
    ULONG* cell;       // Cell: where the callee's value is (shared with Tamro2PM for its calls)
};

// What one call needs, kept for the next: the argument records, the slots, the cells.
struct CallBuffers {
    Variable** parameters = nullptr;  // every parameter of the running DynamicLink call
    int32_t parameterCapacity = 0;
    Argument* arguments = nullptr;
    ULONG* slots = nullptr;  // 32-bit slots, or room for two 16-bit words per argument
    ULONG* cells = nullptr;  // 32-bit calls: one per argument
    int32_t capacity = 0;
};
CallBuffers Buffers;

// Every parameter of the running call, fetched in one walk of the stack.
Variable** FetchAll() {
    int32_t n = ArgumentCount();
    if (n > Buffers.parameterCapacity) {
        int32_t capacity = n < 16 ? 16 : n;
        Buffers.parameters = static_cast<Variable**>(
            CheckedRealloc(Buffers.parameters, sizeof(Variable*) * static_cast<size_t>(capacity)));
        Buffers.parameterCapacity = capacity;
    }
    FetchParameters(Buffers.parameters);
    return Buffers.parameters;
}

// Parameter `index` (fetched) checked against a requirement; message 45 when absent.
Variable* Parameter(Variable** parameters, int32_t index, Requirement requirement) {
    if (index >= ArgumentCount()) ReportMissingParameter(index);
    return CheckedParameter(parameters[index], index, requirement);
}

void ReserveBuffers(int32_t count) {
    if (count <= Buffers.capacity) return;
    int32_t n = count < 16 ? 16 : count;
    Buffers.arguments = static_cast<Argument*>(CheckedRealloc(Buffers.arguments, sizeof(Argument) * static_cast<size_t>(n)));
    Buffers.slots = static_cast<ULONG*>(CheckedRealloc(Buffers.slots, sizeof(ULONG) * static_cast<size_t>(n)));
    Buffers.cells = static_cast<ULONG*>(CheckedRealloc(Buffers.cells, sizeof(ULONG) * static_cast<size_t>(n)));
    Buffers.capacity = n;
}

// Low memory for 16-bit calls: a tile of cells, and a block for copies of byte arrays whose
// own storage lies above the 512 MB that selectors reach (kept and grown as calls need).
ULONG* LowCells = nullptr;  // PlatformLimits::TileSize bytes
uint8_t* LowCopies = nullptr;
ULONG LowCopiesSize = 0;

void* TakeLow(ULONG size) {
    void* p = AllocateLowMemory(size, LowRead | LowWrite, LowMemoryOwner::Layer);
    if (p == nullptr) ReportError(67);
    return p;
}

// Where a copy of `length` bytes goes in the copy block at *offset: 4-aligned, and not across
// a tile boundary when it fits in one tile (16-bit code reaches one tile through a selector).
ULONG PlaceCopy(ULONG* offset, uint32_t length) {
    ULONG at = (*offset + 3) & ~3u;
    ULONG tile = PlatformLimits::TileSize;
    if (length <= tile && (at % tile) + length > tile) at = (at / tile + 1) * tile;
    *offset = at + length;
    return at;
}

// The bytes of a byte array argument from element 0 to its highest index. A view that starts
// above 0 or ends below it first gets its element 0, as a reference to it makes it; a null
// array gives no bytes.
uint8_t* ByteArrayStart(Variable* v, uint32_t* length) {
    *length = 0;
    if (IsNull(v)) return nullptr;
    int32_t low;
    int32_t high = GetSpan(v, &low);
    if (low > 0 || high < 0) {
        Variable element;
        MakeReference(&element, nullptr, v, 0, true);
        DestroyVariable(&element, false);
        high = GetSpan(v, &low);
    }
    *length = static_cast<uint32_t>(high) + 1;
    return static_cast<uint8_t*>(ElementPointer(v, 0));
}

// Sorts the arguments from index `first` on into their records, in argument order (message
// 101 for the first that cannot be passed); nothing of them changes yet.
void ClassifyArguments(Variable** parameters, int32_t first, int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        Argument& a = Buffers.arguments[k];
        Variable* v = parameters[first + k];
        a = {Passed::Number, v, nullptr, 0, nullptr, nullptr};
        int dimensions = DimensionCount(v);
        if (dimensions == 1 && TypeOf(v) == TypeCode::Byte) {
            a.kind = Passed::Bytes;
        } else if (dimensions != 0 || (IsDefined(v, false) && TypeOf(v) == TypeCode::Struct)) {
            ReportError(101, static_cast<int>(first + k));
        } else if (!IsDefined(v, false)) {
            a.kind = Passed::Cell;
        }
    }
}

// The byte arrays' extents, once every argument is known good and the call will be made:
// making element 0 exist changes the script's array, which a refused call must not do.
void MeasureByteArrays(int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        Argument& a = Buffers.arguments[k];
        if (a.kind == Passed::Bytes) a.bytes = ByteArrayStart(a.variable, &a.length);
    }
}

// A call carried out by Tamro2PM sees only memory shared with it: a shared copy of each byte
// array and a shared cell for each undefined argument.
void MarshalShared(int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        Argument& a = Buffers.arguments[k];
        if (a.kind == Passed::Bytes && a.bytes != nullptr)
            a.low = static_cast<uint8_t*>(PmAllocShared(a.bytes, a.length));
        else if (a.kind == Passed::Cell)
            a.cell = static_cast<ULONG*>(PmAllocShared(nullptr, sizeof(ULONG)));
    }
}

// The 32-bit slots of the arguments.
void MarshalFlat(int32_t count, bool viaPm) {
    for (int32_t k = 0; k < count; ++k) {
        Argument& a = Buffers.arguments[k];
        ULONG& slot = Buffers.slots[k];
        switch (a.kind) {
        case Passed::Bytes: slot = reinterpret_cast<ULONG>(a.low != nullptr ? a.low : a.bytes); break;
        case Passed::Cell:
            if (!viaPm) a.cell = &Buffers.cells[k];
            *a.cell = 0;
            slot = reinterpret_cast<ULONG>(a.cell);
            break;
        default:
            if (TypeOf(a.variable) == TypeCode::Float) {
                float f = GetFloat(a.variable);
                memcpy(&slot, &f, sizeof slot);  // the float's own bits
            } else {
                slot = static_cast<ULONG>(GetInt(a.variable));
            }
            break;
        }
    }
}

// Whether a 16-bit callee needs a copy of a byte array argument: only when its own bytes lie
// above the 512 MB that selectors reach. Below, it is passed in place as the tiled address of
// its element 0, however long it is: the tiles of one block have consecutive selectors, as
// OS/2's tiled memory has, so 16-bit code that steps to the next selector, and the system's
// own entries, which write through the flat address, reach all of it; and what the callee
// stores about the buffer (addresses into it) names the script's own bytes.
bool NeedsLowCopy(const Argument& a) {
    if (a.bytes == nullptr) return false;
    ULONG start = reinterpret_cast<ULONG>(a.bytes);
    ULONG end = start + a.length;
    return end > PlatformLimits::TiledSpace || end < a.length;
}

// The 16:16 address of `length` bytes at p, describing their tiles as data; message 100 with
// the layer's code when no selector reaches them.
ULONG TiledAddress(const void* p, uint32_t length) {
    ULONG tiled;
    APIRET rc = MakeTiledPointer(p, length, &tiled);
    if (rc != NO_ERROR) ReportError(100, static_cast<int>(rc));
    return tiled;
}

// The 16-bit words of the arguments; returns how many were filled. A far address takes two
// words, selector first for PASCAL, offset first otherwise. For a call carried out by
// Tamro2PM the buffers are the shared ones (below 512 MB, described there).
ULONG MarshalTiled(int32_t count, bool pascal, bool viaPm) {
    auto* words = reinterpret_cast<USHORT*>(Buffers.slots);
    ULONG n = 0;
    auto far = [&](ULONG tiled) {
        USHORT selector = static_cast<USHORT>(tiled >> 16), offset = static_cast<USHORT>(tiled);
        words[n++] = pascal ? selector : offset;
        words[n++] = pascal ? offset : selector;
    };
    if (viaPm) {
        for (int32_t k = 0; k < count; ++k) {
            Argument& a = Buffers.arguments[k];
            if (a.kind == Passed::Bytes) {
                far(FlatToTiled(reinterpret_cast<ULONG>(a.low)));
            } else if (a.kind == Passed::Cell) {
                *a.cell = 0;
                far(FlatToTiled(reinterpret_cast<ULONG>(a.cell)));
            } else {
                words[n++] = static_cast<USHORT>(GetInt(a.variable));
            }
        }
        return n;
    }
    // Copies first: the block they go in is taken or grown before any address is handed out.
    ULONG copyBytes = 0;
    for (int32_t k = 0; k < count; ++k) {
        Argument& a = Buffers.arguments[k];
        if (a.kind != Passed::Bytes || a.bytes == nullptr) continue;
        if (NeedsLowCopy(a)) PlaceCopy(&copyBytes, a.length);
    }
    if (copyBytes > LowCopiesSize) {
        if (LowCopies != nullptr) FreeLowMemory(LowCopies, LowMemoryOwner::Layer);
        LowCopies = nullptr;
        LowCopiesSize = 0;
        LowCopies = static_cast<uint8_t*>(TakeLow(copyBytes));
        LowCopiesSize = copyBytes;
    }
    if (LowCells == nullptr) LowCells = static_cast<ULONG*>(TakeLow(PlatformLimits::TileSize));

    ULONG copyOffset = 0;
    for (int32_t k = 0; k < count; ++k) {
        Argument& a = Buffers.arguments[k];
        switch (a.kind) {
        case Passed::Bytes: {
            const uint8_t* seen = a.bytes;
            if (NeedsLowCopy(a)) {
                a.low = LowCopies + PlaceCopy(&copyOffset, a.length);
                memcpy(a.low, a.bytes, a.length);
                seen = a.low;
            }
            far(TiledAddress(seen, a.length));
            break;
        }
        case Passed::Cell:
            a.cell = &LowCells[k];
            *a.cell = 0;
            far(TiledAddress(a.cell, sizeof(ULONG)));
            break;
        default:
            words[n++] = static_cast<USHORT>(GetInt(a.variable));  // a float truncated by GetInt
            break;
        }
    }
    return n;
}

// After the call: each undefined argument becomes the integer its cell holds; a copy goes
// back into the array's own bytes (no growth); shared copies and cells are given up by
// Tamro2PM and freed.
void CopyBack(int32_t count, bool viaPm) {
    for (int32_t k = 0; k < count; ++k) {
        Argument& a = Buffers.arguments[k];
        if (a.kind == Passed::Cell) {
            int32_t value = static_cast<int32_t>(*a.cell);
            if (viaPm) PmFreeShared(a.cell, nullptr, 0);
            PrepareType(a.variable, TypeCode::Int, 0);
            SetInt(a.variable, value);
        } else if (a.kind == Passed::Bytes && a.low != nullptr) {
            if (viaPm)
                PmFreeShared(a.low, a.bytes, a.length);
            else
                memcpy(a.bytes, a.low, a.length);
        }
    }
}

// One machine call, as CallCatchingFaults runs it.
struct MachineCall {
    bool tiled;          // CallTiled16, else CallFlat32
    ULONG target;
    bool firstToLast, callerPops;
    ULONG count;         // slots or words
    const void* values;  // ULONG slots or USHORT words
    ULONG result;
};

void RunMachineCall(void* pending) {
    auto* c = static_cast<MachineCall*>(pending);
    c->result = c->tiled ? CallTiled16(c->target, c->firstToLast, c->callerPops, c->count, static_cast<const USHORT*>(c->values))
                         : CallFlat32(c->target, c->firstToLast, c->callerPops, c->count, static_cast<const ULONG*>(c->values));
}

// Message 123 for a call that faulted: the procedure as the script named it (its name, its
// ordinal, or the gate) and the module (as the script named it; for a gate, the module its
// address lies in).
[[noreturn]] void ReportFault(Variable** parameters, bool gate, int signal) {
    char procedure[80], module[PlatformLimits::PathBuffer];
    if (gate) {
        ULONG address = static_cast<ULONG>(GetInt(parameters[0])) << 16, offset = 0;
        snprintf(procedure, sizeof procedure, "gate %d", GetInt(parameters[0]));
        if (QueryModuleOfAddress(reinterpret_cast<const void*>(address), module, sizeof module, &offset) != NO_ERROR)
            snprintf(module, sizeof module, "?");
    } else {
        Variable* name = parameters[1];
        if (DimensionCount(name) == 1 && TypeOf(name) == TypeCode::Byte)
            snprintf(procedure, sizeof procedure, "\"%.64s\"", StringText(name));
        else
            snprintf(procedure, sizeof procedure, "%d", GetInt(name));
        snprintf(module, sizeof module, "%s", StringText(parameters[0]));
    }
    ReportError(123, procedure, module, FaultSignalName(signal));
}

HMODULE LoadModuleUncached(const char* moduleName);

}  // namespace

HMODULE LoadModuleCached(const char* moduleName) {
    if (LastModule.handle != 0 && strcmp(LastModule.name, moduleName) == 0) return LastModule.handle;
    HMODULE handle = LoadModuleUncached(moduleName);
    if (strlen(moduleName) < sizeof LastModule.name) {
        strcpy(LastModule.name, moduleName);
        LastModule.handle = handle;
    }
    return handle;
}

namespace {

HMODULE LoadModuleUncached(const char* moduleName) {
    PathParts parts = SplitPath(moduleName);
    for (ModuleCacheEntry* e = ModuleCache; e != nullptr; e = e->next)
        if (BaseNameMatches(e->baseName, parts.name, parts.nameLength)) return e->handle;
    auto* entry = static_cast<ModuleCacheEntry*>(CheckedAlloc(sizeof(ModuleCacheEntry) + parts.nameLength));
    memcpy(entry->baseName, parts.name, parts.nameLength);
    entry->baseName[parts.nameLength] = '\0';
    char failed[100];
    failed[0] = '\0';
    APIRET rc = DosLoadModule(failed, sizeof failed, moduleName, &entry->handle);
    if (rc != NO_ERROR) {
        free(entry);
        ReportError(98, static_cast<int>(rc), moduleName);
    }
    entry->next = ModuleCache;
    ModuleCache = entry;
    return entry->handle;
}

}  // namespace

void FreeAllModules() {
    while (ModuleCache != nullptr) {
        ModuleCacheEntry* e = ModuleCache;
        ModuleCache = e->next;
        DosFreeModule(e->handle);
        free(e);
    }
    // A run that called nothing leaves the slots untouched (they are not read at exit then).
    if (EntriesKept) {
        for (EntrySlot& slot : Entries) slot.module = 0;
        EntriesKept = false;
    }
    LastModule.handle = 0;
}

namespace {
constexpr PredefinedMacro DynamicLinkConstants[] = {
    {"BIT16", Bit16}, {"BIT32", Bit32}, {"CDECL", Cdecl}, {"STDCALL", Stdcall}, {"PASCAL", Pascal},
};
}  // namespace

void DefineDynamicLinkConstants() { DefinePredefinedMacros(DynamicLinkConstants); }

void InvokeDynamicLink(bool viaPm) {
    Variable** parameters = FetchAll();
    // The form: a scalar number first is a call gate, anything else a module name.
    Variable* first = Parameter(parameters, 0, Requirement::AnyValue);
    bool gate = IsScalar(first) && IsNumericType(TypeOf(first));
    int32_t at = gate ? 1 : 2;
    int32_t bits = GetInt(Parameter(parameters, at, Requirement::Numeric));
    if (bits != Bit32 && bits != Bit16) ReportError(96);
    int32_t convention = GetInt(Parameter(parameters, at + 1, Requirement::Numeric));
    if (convention != Cdecl && convention != Stdcall && convention != Pascal) ReportError(97);
    int32_t firstArgument = gate ? 3 : 4;
    int32_t count = ArgumentCount() - firstArgument;
    if (count < 0) count = 0;
    // Every argument takes room on the machine stack of the call: a bound keeps that stack safe.
    if (count > Limits::DynamicLinkArguments) ReportError(112, static_cast<int>(ArgumentCount()), Frame.name);

    ReserveBuffers(count);
    ULONG target;
    if (gate) {
        // The arguments first, as the module form checks them before it calls: a gate that
        // cannot be called is not told apart from one that can by a bad argument's message.
        ClassifyArguments(parameters, firstArgument, count);
        target = static_cast<ULONG>(GetInt(first)) << 16;
        // No call gates exist here; a gate number taken as a near address is called only when it
        // lies in a loaded module's code.
        if (bits == Bit32) {
            char module[8];
            ULONG offset;
            APIRET rc = QueryModuleOfAddress(reinterpret_cast<const void*>(target), module, sizeof module, &offset);
            if (rc != NO_ERROR && rc != ERROR_BUFFER_OVERFLOW) ReportError(100, static_cast<int>(rc));
        }
    } else {
        HMODULE module = LoadModuleCached(StringText(Parameter(parameters, 0, Requirement::ByteString)));
        Variable* procedure = parameters[1];
        PFN address = nullptr;
        ULONG known = 0;
        APIRET rc;
        if (DimensionCount(procedure) == 1 && TypeOf(procedure) == TypeCode::Byte)
            rc = FindEntry(module, 0, StringText(Parameter(parameters, 1, Requirement::ByteString)), &address, &known);
        else
            rc = FindEntry(module, static_cast<ULONG>(GetInt(Parameter(parameters, 1, Requirement::Numeric))), nullptr,
                           &address, &known);
        if (rc == ERROR_ENTRY_IS_CALLGATE) ReportError(99);
        // An entry of the layer's own whose bit size is not the one asked for would run its code
        // as the other kind: refused as the loader refuses a module of the wrong type.
        if (rc == NO_ERROR && known != 0 && known != static_cast<ULONG>(bits)) rc = ERROR_INVALID_MODULETYPE;
        if (rc != NO_ERROR) ReportError(100, static_cast<int>(rc));
        target = reinterpret_cast<ULONG>(address);
        if (bits == Bit16) target = FlatToTiled(target);
        ClassifyArguments(parameters, firstArgument, count);
    }
    if (bits == Bit16 && !viaPm) {
        // 16-bit code runs only where the system lets the layer make its descriptors.
        APIRET rc = PrepareTiled16Call(target, 2 * static_cast<ULONG>(count));
        if (rc != NO_ERROR) ReportError(100, static_cast<int>(rc));
    }

    MeasureByteArrays(count);
    if (viaPm) {
        // The request block holds 200 values or 400 words: more is refused before anything is sent.
        ULONG words = 0;
        for (int32_t k = 0; k < count; ++k) words += Buffers.arguments[k].kind == Passed::Number ? 1 : 2;
        if ((bits == Bit32 && static_cast<ULONG>(count) > PmProtocol::MaxValues) ||
            (bits == Bit16 && words > PmProtocol::MaxWords))
            ReportError(112, static_cast<int>(ArgumentCount()), Frame.name);
        MarshalShared(count);
    }
    bool firstToLast = convention == Pascal;
    bool callerPops = convention == Cdecl;
    ULONG result;
    if (viaPm) {
        // A fault in the callee ends the script with the same message as here; Tamro2PM caught
        // it and goes on (it ends with the script's exit, its shared buffers with it).
        int signal = 0;
        if (bits == Bit32) {
            MarshalFlat(count, viaPm);
            result = PmCall32(target, firstToLast, callerPops, static_cast<ULONG>(count), Buffers.slots, &signal);
        } else {
            ULONG words = MarshalTiled(count, convention == Pascal, viaPm);
            result = PmCall16(target, firstToLast, callerPops, words, reinterpret_cast<const USHORT*>(Buffers.slots), &signal);
        }
        if (signal != 0) ReportFault(parameters, gate, signal);
    } else {
        // A fault in the callee ends the script with a message that names it, not the process
        // with a bare signal.
        MachineCall call = {bits == Bit16, target, firstToLast, callerPops, 0, Buffers.slots, 0};
        if (bits == Bit32) {
            MarshalFlat(count, viaPm);
            call.count = static_cast<ULONG>(count);
        } else {
            call.count = MarshalTiled(count, convention == Pascal, viaPm);
        }
        if (int signal = CallCatchingFaults(RunMachineCall, &call); signal != 0) ReportFault(parameters, gate, signal);
        result = call.result;
    }
    CopyBack(count, viaPm);
    SetIntegerResult(static_cast<int32_t>(result));
}

void SystemDynamicLink() { InvokeDynamicLink(false); }
