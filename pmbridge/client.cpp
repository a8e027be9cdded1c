// pmbridge/client.cpp — tamro's side of the bridge: starts Tamro2PM on first need, sends it one
// request at a time through the shared block, the semaphore and the request message.
#include "pmbridge/client.h"

#include <cstdio>
#include <cstring>

#include "base/limits.h"
#include "base/messages.h"
#include "base/text.h"
#include "builtins/blob.h"
#include "builtins/builtin.h"
#include "os2/dynamiclink.h"
#include "platform/files/find.h"
#include "platform/ipc/eventsem.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/pm/pm.h"
#include "platform/process/process.h"
#include "platform/process/session.h"
#include "platform/ipc/sharedmem.h"
#include "platform/time/sleep.h"
#include "pmbridge/protocol.h"

namespace {

using namespace PmProtocol;

// The client state: one for the whole program, all zero until the first PM built-in.
struct {
    bool started;
    PmRequestBlock* block;
    HEV semaphore;
    PID pmProcessId;
    ULONG pmSessionId;
    ULONG pmFrame, pmSwitch, pmAnchor;  // what Tamro2PM reported at start-up
} PmBridge;

// Releases what a failed start made, then message 103 with the failing call's code, or 126 with
// the reason too when it is known.
[[noreturn]] void FailStart(APIRET rc, const char* reason = nullptr) {
    if (PmBridge.semaphore != 0) DosCloseEventSem(PmBridge.semaphore);
    if (PmBridge.block != nullptr) DosFreeMem(PmBridge.block);
    PmBridge.semaphore = 0;
    PmBridge.block = nullptr;
    if (reason != nullptr) ReportError(126, static_cast<int>(rc), reason);
    ReportError(103, static_cast<int>(rc));
}

// Why the shared services failed, as the reason of message 126 (null when the layer does not
// know).
const char* SharedServicesReason(char* text, size_t size) {
    const char* failure = SharedServicesFailure();
    if (failure == nullptr) return nullptr;
    snprintf(text, size, "the shared memory and semaphores cannot be had (%s)", failure);
    return text;
}

// Why the helper is no longer there, as the reason of message 126 or 127: how it ended.
const char* EndedReason(const char* when, char* text, size_t size) {
    char how[96];
    if (!DescribeSessionEnd(PmBridge.pmProcessId, how, sizeof how)) snprintf(how, sizeof how, "unexpectedly");
    snprintf(text, size, "Tamro2PM.exe (process %u) ended %s %s", static_cast<unsigned>(PmBridge.pmProcessId), how, when);
    return text;
}

// Where the helper program is looked for, from the directory of the running interpreter's
// executable: beside it (a build directory), then in ../lib/tamro (the installed layout:
// /usr/bin/tamro and /usr/lib/tamro/Tamro2PM.exe).
constexpr const char* ProgramPlaces[] = {"", "../lib/tamro/"};

// The helper program's path: the first place of ProgramPlaces that has it, else the first (its
// start then fails with message 103), after the directory of the running interpreter's
// executable as the module name of the program gives it, separator included.
bool ProgramPath(char* path, size_t size) {
    PIB* process = nullptr;
    char module[Limits::PathBuffer];
    if (DosGetInfoBlocks(nullptr, &process) != NO_ERROR ||
        DosQueryModuleName(process->pib_hmte, sizeof module, module) != NO_ERROR)
        return false;
    PathParts parts = SplitPath(module);
    auto placed = [&](const char* place) {
        int n = snprintf(path, size, "%.*s%s%s", static_cast<int>(parts.directoryLength), module, place, ProgramName);
        return n > 0 && static_cast<size_t>(n) < size;
    };
    for (const char* place : ProgramPlaces) {
        FILESTATUS3 status;
        if (placed(place) && DosQueryPathInfo(path, FIL_STANDARD, &status, sizeof status) == NO_ERROR) return true;
    }
    return placed(ProgramPlaces[0]);
}

// Waits for the completion of a request; message 104 when the wait fails, 127 when Tamro2PM
// ends without completing it. The wait sleeps in the semaphore; it wakes once a second only to
// see whether the helper still runs.
void AwaitCompletion() {
    for (;;) {
        APIRET rc = DosWaitEventSem(PmBridge.semaphore, Limits::PmLivenessCheckMs);
        if (rc == NO_ERROR) return;
        if (rc != ERROR_TIMEOUT) ReportError(104, static_cast<int>(rc));
        if (SessionHasEnded(PmBridge.pmProcessId)) {
            PmBridge.started = false;  // nobody is left to ask: shutdown sends nothing
            char reason[200];
            ReportError(127, static_cast<int>(ERROR_INVALID_PROCID),
                        EndedReason("before it completed the request", reason, sizeof reason));
        }
    }
}

// The signal of a call that faulted in Tamro2PM (offset 0 tells), else 0.
int FaultOfCall(ULONG command) {
    ULONG outcome = PmBridge.block->command;
    if (outcome == command || outcome < PMREQ_FAULTED || outcome >= PMREQ_FAULTED + 0x100) return 0;
    return static_cast<int>(outcome - PMREQ_FAULTED);
}

// A copy made in Tamro2PM: message 119 with the script's address when that side of it cannot be
// read or written there (`scriptIsSource`: PMpeek reads it, PMpoke writes it); nothing was
// copied. The other side is a buffer given to Tamro2PM, which it can always reach unless the
// system could not map it there.
void CopyInPm(ULONG to, ULONG from, ULONG size, bool scriptIsSource) {
    PmRequestBlock* b = PmBridge.block;
    b->result = to;
    b->entry = from;
    b->firstToLast = size;
    PmRequest(PMREQ_COPY);
    ULONG outcome = b->command;
    if (outcome != PMREQ_UNREADABLE && outcome != PMREQ_UNWRITABLE) return;
    if ((outcome == PMREQ_UNREADABLE) == scriptIsSource)
        ReportError(119, static_cast<unsigned>(scriptIsSource ? from : to), scriptIsSource ? "read" : "written");
    char reason[120];
    snprintf(reason, sizeof reason, "Tamro2PM.exe cannot reach the shared buffer at 0x%08X",
             static_cast<unsigned>(scriptIsSource ? to : from));
    ReportError(127, static_cast<int>(ERROR_INVALID_ADDRESS), reason);
}

// The value of a block field in a request of its own (at most 200 values or 400 words).
void FillCall(ULONG address, bool firstToLast, bool callerPops, ULONG count) {
    PmRequestBlock* b = PmBridge.block;
    b->entry = address;
    b->firstToLast = firstToLast ? 1 : 0;
    b->callerPops = callerPops ? 1 : 0;
    b->count = count;
}

}  // namespace

void EnsurePmStarted() {
    if (PmBridge.started) return;
    InitializeSharedServices();
    char reason[200];
    void* block = nullptr;
    APIRET rc = DosAllocSharedMem(&block, nullptr, sizeof(PmRequestBlock), PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GETTABLE);
    if (rc != NO_ERROR) FailStart(rc, SharedServicesReason(reason, sizeof reason));
    PmBridge.block = static_cast<PmRequestBlock*>(block);
    HEV semaphore = 0;
    rc = DosCreateEventSem(nullptr, &semaphore, DC_SEM_SHARED, 0);
    if (rc == ERROR_TOO_MANY_SEMAPHORES) FailStart(rc, "every event semaphore of the user is in use");
    if (rc != NO_ERROR) FailStart(rc, SharedServicesReason(reason, sizeof reason));
    PmBridge.semaphore = semaphore;
    char path[Limits::PathBuffer];
    if (!ProgramPath(path, sizeof path)) FailStart(ERROR_FILENAME_EXCED_RANGE);
    auto address = reinterpret_cast<ULONG>(block);
    char arguments[64];
    snprintf(arguments, sizeof arguments, CommandLineFormat, static_cast<unsigned>(Marker), static_cast<unsigned>(address >> 16),
             static_cast<unsigned>(address & 0xFFFF), static_cast<unsigned>(semaphore >> 16),
             static_cast<unsigned>(semaphore & 0xFFFF));
    STARTDATA data = {};
    data.Length = 32;  // the fields up to the session type
    data.Related = SSF_RELATED_CHILD;
    data.FgBg = SSF_FGBG_BACK;
    data.TraceOpt = SSF_TRACEOPT_NONE;
    data.PgmName = path;
    data.PgmInputs = reinterpret_cast<PBYTE>(arguments);
    data.InheritOpt = SSF_INHERTOPT_PARENT;
    data.SessionType = SSF_TYPE_PM;
    for (int attempt = 1;; ++attempt) {
        ULONG session = 0;
        PID pid = 0;
        rc = DosStartSession(&data, &session, &pid);
        if (rc == NO_ERROR) {
            PmBridge.pmSessionId = session;
            PmBridge.pmProcessId = pid;
            break;
        }
        if (attempt == StartAttempts) FailStart(rc);
        DosSleep(StartRetryMs);
    }
    // The helper answers by posting once its window exists; one that cannot start posts
    // nothing. The wait stops early when the helper has ended without answering.
    for (ULONG waited = 0;; waited += Limits::PmLivenessCheckMs) {
        ULONG slice = StartupWaitMs - waited < Limits::PmLivenessCheckMs ? StartupWaitMs - waited : Limits::PmLivenessCheckMs;
        rc = DosWaitEventSem(semaphore, slice);
        if (rc == NO_ERROR) break;
        if (rc != ERROR_TIMEOUT) FailStart(rc);
        if (SessionHasEnded(PmBridge.pmProcessId))
            FailStart(ERROR_TIMEOUT, EndedReason("before it answered", reason, sizeof reason));
        if (waited + slice >= StartupWaitMs) {
            snprintf(reason, sizeof reason, "Tamro2PM.exe (process %u) did not answer within %u seconds",
                     static_cast<unsigned>(PmBridge.pmProcessId), static_cast<unsigned>(StartupWaitMs / 1000));
            FailStart(rc, reason);
        }
    }
    PmBridge.started = true;
    PmBridge.pmFrame = PmBridge.block->result;
    PmBridge.pmSwitch = PmBridge.block->entry;
    PmBridge.pmAnchor = PmBridge.block->firstToLast;
}

void PmRequest(ULONG command) {
    PmBridge.block->command = command;
    ULONG posts = 0;
    APIRET rc = DosResetEventSem(PmBridge.semaphore, &posts);
    if (rc != NO_ERROR && rc != ERROR_ALREADY_RESET) ReportError(104, static_cast<int>(rc));
    if (!WinPostMsg(PmBridge.pmFrame, WM_PMREQUEST, PmBridge.block, nullptr)) {
        char reason[200];
        if (SessionHasEnded(PmBridge.pmProcessId)) {
            PmBridge.started = false;
            ReportError(127, 0, EndedReason("before the request", reason, sizeof reason));
        }
        snprintf(reason, sizeof reason, "the message queue of Tamro2PM.exe (process %u) takes no message",
                 static_cast<unsigned>(PmBridge.pmProcessId));
        ReportError(127, 0, reason);
    }
    AwaitCompletion();
}

void* PmAllocShared(const void* source, ULONG size) {
    void* memory = nullptr;
    if (DosAllocSharedMem(&memory, nullptr, size == 0 ? 1 : size, PAG_READ | PAG_WRITE | PAG_COMMIT | OBJ_GIVEABLE) != NO_ERROR)
        ReportError(67);
    if (DosGiveSharedMem(memory, PmBridge.pmProcessId, PAG_READ | PAG_WRITE) != NO_ERROR) {
        DosFreeMem(memory);
        ReportError(67);
    }
    if (source != nullptr && size != 0) memcpy(memory, source, size);
    return memory;
}

void PmFreeShared(void* memory, void* destination, ULONG length) {
    if (destination != nullptr && length != 0) memcpy(destination, memory, length);
    PmBridge.block->result = reinterpret_cast<ULONG>(memory);
    PmRequest(PMREQ_FREE);
    DosFreeMem(memory);
}

ULONG PmCall32(ULONG address, bool firstToLast, bool callerPops, ULONG count, const ULONG* values, int* fault) {
    FillCall(address, firstToLast, callerPops, count);
    if (count > 0) memcpy(PmBridge.block->values, values, count * sizeof(ULONG));  // a call without arguments may pass null
    PmRequest(PMREQ_CALL32);
    *fault = FaultOfCall(PMREQ_CALL32);
    return PmBridge.block->result;
}

ULONG PmCall16(ULONG address, bool firstToLast, bool callerPops, ULONG count, const USHORT* words, int* fault) {
    FillCall(address, firstToLast, callerPops, count);
    if (count > 0) memcpy(PmBridge.block->words, words, count * sizeof(USHORT));
    PmRequest(PMREQ_CALL16);
    *fault = FaultOfCall(PMREQ_CALL16);
    return PmBridge.block->result;
}

void StopPmProgram() {
    if (!PmBridge.started) return;
    PmBridge.started = false;
    // The quit completes once Tamro2PM has shut down; an error report here must not come back.
    PmBridge.block->command = PMREQ_QUIT;
    ULONG posts = 0;
    DosResetEventSem(PmBridge.semaphore, &posts);
    if (WinPostMsg(PmBridge.pmFrame, WM_PMREQUEST, PmBridge.block, nullptr)) {
        for (;;) {
            APIRET rc = DosWaitEventSem(PmBridge.semaphore, Limits::PmLivenessCheckMs);
            if (rc != ERROR_TIMEOUT || SessionHasEnded(PmBridge.pmProcessId)) break;
        }
        // It has a few steps left to its end, which let go of what it holds; ending before it
        // would end it by its parent's death first (a related session), and leave that for
        // the next process of the user to reclaim.
        for (ULONG waited = 0; waited < Limits::PmEndWaitMs && !SessionHasEnded(PmBridge.pmProcessId); ++waited)
            DosSleep(1);
    }
    DosFreeMem(PmBridge.block);
    DosCloseEventSem(PmBridge.semaphore);
    PmBridge.block = nullptr;
    PmBridge.semaphore = 0;
}

PmProgramInfo PmProgram() {
    EnsurePmStarted();
    return {PmBridge.pmProcessId, PmBridge.pmSessionId, PmBridge.pmFrame, PmBridge.pmSwitch, PmBridge.pmAnchor};
}

void SystemPMDynamicLink() {
    EnsurePmStarted();
    InvokeDynamicLink(true);
}

void SystemPMpeek() {
    auto address = static_cast<ULONG>(GetInt(GetParameter(0, Requirement::Numeric)));
    int32_t type = ArgumentCount() == 1 ? BlobType::UWord8 : GetInt(GetParameter(1, Requirement::Numeric));
    auto size = static_cast<ULONG>(BlobTypeSize(type));  // message 113 before anything starts
    EnsurePmStarted();
    void* buffer = PmAllocShared(nullptr, size);
    CopyInPm(reinterpret_cast<ULONG>(buffer), address, size, true);
    SetResult(GetTypedData(nullptr, 0, buffer, nullptr, type), ResultMode::Temporary);
    PmFreeShared(buffer, nullptr, 0);
}

void SystemPMpoke() {
    auto address = static_cast<ULONG>(GetInt(GetParameter(0, Requirement::Numeric)));
    int32_t type = ArgumentCount() == 2 ? BlobType::UWord8 : GetInt(GetParameter(2, Requirement::Numeric));
    auto size = static_cast<ULONG>(BlobTypeSize(type));
    EnsurePmStarted();
    void* buffer = PmAllocShared(nullptr, size);
    PutTypedData(nullptr, 0, buffer, nullptr, type, 1);
    CopyInPm(address, reinterpret_cast<ULONG>(buffer), size, false);
    PmFreeShared(buffer, nullptr, 0);
    SetIntegerResult(static_cast<int32_t>(address + size));
}
