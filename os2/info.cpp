// os2/info.cpp — Info, PMInfo, processlist and somMethod: this process (or Tamro2PM) and its
// session, and every process with its threads. Relies on the 16-bit DosQProcStatus and the call gate.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "builtins/builtin.h"
#include "callgate/callgate.h"
#include "clib/arguments.h"
#include "os2/keptbuffer.h"
#include "os2/os2.h"
#include "platform/modules/modules.h"
#include "platform/pm/pm.h"
#include "platform/process/process.h"
#include "platform/process/procstatus.h"
#include "platform/memory/tiled.h"
#include "pmbridge/client.h"

InfoCacheRecord InfoCache = {};

namespace {

// ---- The process status buffer -----------------------------------------------------------

constexpr ULONG FirstStatusSize = 60000;   // what the first call asks for
constexpr ULONG MaxTiledStatus = 0xFFFF;   // the 16-bit call's size word; larger ones go flat
constexpr int StatusAttempts = 8;          // calls that may find the buffer too small in a row

// Kept for the whole run and grown as the system's data needs: in the low 512 MB when there is
// room, so that its 16:16 address is valid for the 16-bit call.
struct StatusBuffer {
    void* base = nullptr;
    ULONG size = 0;
    bool low = false;  // from AllocateLowMemory (else from CheckedAlloc)
};
StatusBuffer Status;

void ReserveStatus(ULONG size) {
    if (Status.size >= size) return;
    if (Status.base != nullptr) {
        if (Status.low)
            FreeLowMemory(Status.base, LowMemoryOwner::Layer);
        else
            free(Status.base);
    }
    Status.base = AllocateLowMemory(size, LowRead | LowWrite, LowMemoryOwner::Layer);
    Status.low = Status.base != nullptr;
    if (!Status.low) Status.base = CheckedAlloc(size);
    Status.size = size;
}

// The flat address of the 16-bit DosQProcStatus (DOSCALLS ordinal 154), found once; 0 when
// this system runs no 16-bit code.
ULONG Entry16() {
    static bool looked = false;
    static ULONG entry = 0;
    if (!looked) {
        looked = true;
        HMODULE doscalls = 0;
        PFN address = nullptr;
        if (DosLoadModule(nullptr, 0, "DOSCALLS", &doscalls) == NO_ERROR &&
            DosQueryProcAddr(doscalls, 154, nullptr, &address) == NO_ERROR)
            entry = static_cast<ULONG>(reinterpret_cast<uintptr_t>(address));
    }
    return entry;
}

// One DosQProcStatus into the buffer: the 16-bit call with the buffer's far address where it
// can be made (a low buffer of at most 64 KB - 1), else the layer's 32-bit form of the same
// call. *needed receives the bytes the snapshot takes when the buffer was too small.
APIRET QueryStatus(ULONG* needed) {
    ULONG entry = Entry16();
    ULONG buffer = 0;
    if (entry != 0 && Status.low && Status.size <= MaxTiledStatus &&
        MakeTiledPointer(Status.base, Status.size, &buffer) == NO_ERROR &&
        PrepareTiled16Call(FlatToTiled(entry), 3) == NO_ERROR) {
        // PASCAL: the far address selector first, then its offset, then the size.
        USHORT words[3] = {static_cast<USHORT>(buffer >> 16), static_cast<USHORT>(buffer), static_cast<USHORT>(Status.size)};
        APIRET rc = CallTiled16(FlatToTiled(entry), true, false, 3, words) & 0xFFFFu;
        if (rc == ERROR_BUFFER_OVERFLOW) memcpy(needed, Status.base, sizeof *needed);
        return rc;
    }
    return QueryProcessStatus(Status.base, Status.size, needed);
}

// Fills the buffer with a snapshot. A buffer too small for this system's processes and threads
// grows to what the call says it needs, with room for processes that start meanwhile, and the
// call is repeated; any other failure is message 95.
void TakeStatusSnapshot() {
    ULONG size = FirstStatusSize;
    for (int attempt = 1;; ++attempt) {
        ReserveStatus(size);
        ULONG needed = 0;
        APIRET rc = QueryStatus(&needed);
        if (rc == NO_ERROR) return;
        if (rc != ERROR_BUFFER_OVERFLOW || attempt == StatusAttempts) ReportError(95, static_cast<int>(rc));
        ULONG next = needed + needed / 8 + 4096;
        // While the data fits in what the 16-bit call can describe, it stays the call made.
        if (needed < MaxTiledStatus && next > MaxTiledStatus) next = MaxTiledStatus;
        size = next > Status.size ? next : Status.size * 2;
    }
}

// ---- Walking the records -----------------------------------------------------------------

bool InStatus(const void* p, size_t bytes) {
    auto at = reinterpret_cast<uintptr_t>(p), base = reinterpret_cast<uintptr_t>(Status.base);
    return at >= base && at <= base + Status.size && bytes <= base + Status.size - at;
}

// The module names by handle, for this snapshot (null where no record has the handle).
KeptBuffer ModuleNames;

// Handles above *highest have no record.
const char* const* IndexModules(const QPSHEADER* header, USHORT* highest) {
    *highest = 0;
    for (const QPSMODULE* m = header->modules; m != nullptr && InStatus(m, sizeof *m); m = m->next)
        if (m->handle > *highest) *highest = m->handle;
    size_t bytes = (static_cast<size_t>(*highest) + 1) * sizeof(const char*);
    ModuleNames.Reserve(bytes);
    auto names = reinterpret_cast<const char**>(ModuleNames.data);
    memset(names, 0, bytes);
    for (const QPSMODULE* m = header->modules; m != nullptr && InStatus(m, sizeof *m); m = m->next)
        if (names[m->handle] == nullptr && InStatus(m->name, 1)) names[m->handle] = m->name;
    return names;
}

const QPSPROCESS* NextProcess(const QPSPROCESS* p) {
    return reinterpret_cast<const QPSPROCESS*>(reinterpret_cast<const char*>(p->threads) +
                                               sizeof(QPSTHREAD) * p->threadCount);
}

// A process record that may be read whole, and is not the end record.
bool IsProcess(const QPSPROCESS* p) {
    return InStatus(p, sizeof(ULONG)) && p->recordType != QPS_END_RECORD && InStatus(p, sizeof *p) &&
           InStatus(p->threads, sizeof(QPSTHREAD) * p->threadCount);
}

void SetIntegerMember(MemberList* members, const char* name, int32_t value) {
    SetInt(AddMember(members, name, TypeCode::Int, 0), value);
}

void FillThreads(Variable* threads, const QPSPROCESS* p) {
    for (USHORT k = 0; k < p->threadCount; ++k) {
        const QPSTHREAD& t = p->threads[k];
        Variable* element = MakeReference(nullptr, nullptr, threads, k, true);
        MemberList* members = MembersOf(element);
        USHORT status;
        memcpy(&status, &t.state, sizeof status);  // the state byte and the one after it, as a word
        SetIntegerMember(members, "ProcID", t.threadId);
        SetIntegerMember(members, "SysID", static_cast<int32_t>(t.wholeThreadId));
        SetIntegerMember(members, "Priority", static_cast<int32_t>(t.priority & 0xFFFFu));
        SetIntegerMember(members, "Status", status);
        DestroyVariable(element, true);
    }
}

// The process's program module is the first module record with its handle.
struct ModuleIndex {
    const char* const* names;
    USHORT highest;
};

void FillProcess(Variable* element, const QPSPROCESS* p, const ModuleIndex& modules, bool withThreads) {
    MemberList* members = MembersOf(element);
    // The whole ids: Linux ids outgrow the 16-bit fields that OS/2 had.
    SetIntegerMember(members, "id", static_cast<int32_t>(p->wholeProcessId));
    SetIntegerMember(members, "parent", static_cast<int32_t>(p->wholeParentId));
    USHORT handle = p->moduleHandle;
    const char* name = handle != 0 && handle <= modules.highest ? modules.names[handle] : nullptr;
    if (name == nullptr) name = "??????";
    SetMember(members, NewString(name, strlen(name)), "name");
    if (!withThreads) return;
    Variable* threads = AddMember(members, "Threads", TypeCode::Struct, 1);
    if (p->threadCount == 0)
        MakeNull(threads);
    else
        FillThreads(threads, p);
}

}  // namespace

void MakeSessionInfo(uint32_t process, uint32_t session, uint32_t window, uint32_t switchHandle,
                     uint32_t anchorBlock) {
    Variable* result = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    MemberList* members = MembersOf(result);
    SetIntegerMember(members, "Process", static_cast<int32_t>(process));
    SetIntegerMember(members, "Session", static_cast<int32_t>(session));
    SetIntegerMember(members, "WinHandle", static_cast<int32_t>(window));
    SetIntegerMember(members, "SwitchHandle", static_cast<int32_t>(switchHandle));
    SetIntegerMember(members, "hab", static_cast<int32_t>(anchorBlock));
    SetResult(result, ResultMode::Temporary);
}

// Filled once: what PM or the switch list cannot tell stays 0.
void SystemInfo() {
    if (!InfoCache.infoInitialised) {
        InfoCache = {};
        InfoCache.infoInitialised = 1;
        InfoCache.anchorBlock = WinInitialize(0);
        PIB* process = nullptr;
        if (DosGetInfoBlocks(nullptr, &process) == NO_ERROR && process != nullptr)
            InfoCache.processId = process->pib_ulpid;
        InfoCache.switchHandle = WinQuerySwitchHandle(0, InfoCache.processId);
        SWCNTRL entry;
        if (InfoCache.switchHandle != 0 && WinQuerySwitchEntry(InfoCache.switchHandle, &entry) == NO_ERROR) {
            InfoCache.windowHandle = entry.hwnd;
            InfoCache.sessionId = entry.idSession;
        }
    }
    MakeSessionInfo(InfoCache.processId, InfoCache.sessionId, InfoCache.windowHandle, InfoCache.switchHandle,
                    InfoCache.anchorBlock);
}

void SystemPMInfo() {
    PmProgramInfo helper = PmProgram();
    MakeSessionInfo(helper.processId, helper.sessionId, helper.frame, helper.switchHandle, helper.anchor);
}

void SystemProcesslist() {
    bool withThreads = ArgumentCount() > 0 && TruthValue(GetParameter(0, Requirement::AnyValue));
    TakeStatusSnapshot();
    const auto* header = static_cast<const QPSHEADER*>(Status.base);
    ModuleIndex modules;
    modules.names = IndexModules(header, &modules.highest);
    if (!IsProcess(header->processes)) {
        SetIntegerResult(0);
        return;
    }
    Variable* list = CreateVariable(nullptr, nullptr, TypeCode::Struct, 1);
    int32_t index = 0;
    for (const QPSPROCESS* p = header->processes; IsProcess(p); p = NextProcess(p), ++index) {
        Variable* element = MakeReference(nullptr, nullptr, list, index, true);
        FillProcess(element, p, modules, withThreads);
        DestroyVariable(element, true);
    }
    SetResult(list, ResultMode::Temporary);
}

void SystemSomMethod() { ReportError(102); }
