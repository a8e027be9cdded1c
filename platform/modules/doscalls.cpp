// platform/modules/doscalls.cpp — DOSCALLS, the control program's module: its 32-bit entries, each a
// thin extern "C" function over the layer's OS/2 call of the same name, and its entry table
// (owntables.h tells how to add one). The 16-bit entries are far code in doscalls16.cpp.
#include "platform/modules/owntables.h"

#include "platform/time/clock.h"
#include "platform/process/environ.h"
#include "platform/ipc/eventsem.h"
#include "platform/process/exec.h"
#include "platform/process/exit.h"
#include "platform/files/filecalls.h"
#include "platform/files/find.h"
#include "platform/limits.h"
#include "platform/memory/access.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/process/process.h"
#include "platform/ipc/sharedmem.h"
#include "platform/time/sleep.h"

// Each entry checks the memory it is handed before the layer's call touches it
// (platform/memory/access.h): ERROR_INVALID_ADDRESS, not a fault, for memory that is not the
// process's. A null pointer is left to the call, which says what null means.
extern "C" {
OS2ENTRY Dos32Sleep(ULONG milliseconds) { return DosSleep(milliseconds); }
OS2ENTRY Dos32Beep(ULONG frequency, ULONG duration) { return DosBeep(frequency, duration); }
OS2ENTRY Dos32Exit(ULONG action, ULONG result) { DosExit(action, result); }
OS2ENTRY Dos32QuerySysInfo(ULONG first, ULONG last, PVOID buffer, ULONG length) {
    if (APIRET rc = CheckArgumentWrite(buffer, length)) return rc;
    return DosQuerySysInfo(first, last, buffer, length);
}
OS2ENTRY Dos32GetDateTime(DATETIME* dateTime) {
    if (APIRET rc = CheckArgumentWrite(dateTime, sizeof *dateTime)) return rc;
    return DosGetDateTime(dateTime);
}
OS2ENTRY Dos32GetInfoBlocks(TIB** thread, PIB** process) {
    if (APIRET rc = CheckArgumentWrite(thread, sizeof *thread)) return rc;
    if (APIRET rc = CheckArgumentWrite(process, sizeof *process)) return rc;
    return DosGetInfoBlocks(thread, process);
}
OS2ENTRY Dos32LoadModule(PSZ failName, ULONG failLength, PCSZ name, PHMODULE handle) {
    if (APIRET rc = CheckArgumentWrite(failName, failLength)) return rc;
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
    return DosLoadModule(failName, failLength, name, handle);
}
OS2ENTRY Dos32QueryProcAddr(HMODULE module, ULONG ordinal, PCSZ name, PFN* address) {
    if (ordinal == 0)  // a name is read only for a lookup by name
        if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(address, sizeof *address)) return rc;
    return DosQueryProcAddr(module, ordinal, name, address);
}
OS2ENTRY Dos32FreeModule(HMODULE module) { return DosFreeModule(module); }
OS2ENTRY Dos32QueryModuleName(HMODULE module, ULONG length, PCHAR buffer) {
    if (APIRET rc = CheckArgumentWrite(buffer, length)) return rc;
    return DosQueryModuleName(module, length, buffer);
}
OS2ENTRY Dos32QueryModuleHandle(PCSZ name, PHMODULE handle) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
    return DosQueryModuleHandle(name, handle);
}
OS2ENTRY Dos32AllocMem(PPVOID base, ULONG size, ULONG flags) {
    if (APIRET rc = CheckArgumentWrite(base, sizeof *base)) return rc;
    return DosAllocMem(base, size, flags);
}
OS2ENTRY Dos32FreeMem(PVOID base) { return DosFreeMem(base); }  // an object's address, not read
OS2ENTRY Dos32Copy(PCSZ source, PCSZ target, ULONG options) {
    if (APIRET rc = CheckArgumentString(source)) return rc;
    if (APIRET rc = CheckArgumentString(target)) return rc;
    return DosCopy(source, target, options);
}
OS2ENTRY Dos32Delete(PCSZ name) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    return DosDelete(name);
}
OS2ENTRY Dos32CreateDir(PCSZ name, PVOID eaBuffer) {  // the extended attributes are not read
    if (APIRET rc = CheckArgumentString(name)) return rc;
    return DosCreateDir(name, eaBuffer);
}
OS2ENTRY Dos32DeleteDir(PCSZ name) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    return DosDeleteDir(name);
}
OS2ENTRY Dos32QueryCurrentDir(ULONG disk, PBYTE buffer, PULONG length) {
    if (APIRET rc = CheckArgumentWrite(length, sizeof *length)) return rc;  // in and out
    if (length != nullptr)
        if (APIRET rc = CheckArgumentWrite(buffer, *length)) return rc;
    return DosQueryCurrentDir(disk, buffer, length);
}
OS2ENTRY Dos32SetCurrentDir(PCSZ name) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    return DosSetCurrentDir(name);
}
OS2ENTRY Dos32QueryCurrentDisk(PULONG disk, PULONG logical) {
    if (APIRET rc = CheckArgumentWrite(disk, sizeof *disk)) return rc;
    if (APIRET rc = CheckArgumentWrite(logical, sizeof *logical)) return rc;
    return DosQueryCurrentDisk(disk, logical);
}
OS2ENTRY Dos32QueryPathInfo(PCSZ path, ULONG level, PVOID buffer, ULONG size) {
    if (APIRET rc = CheckArgumentString(path)) return rc;
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    return DosQueryPathInfo(path, level, buffer, size);
}
OS2ENTRY Dos32ScanEnv(PCSZ name, PSZ* value) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(value, sizeof *value)) return rc;
    return DosScanEnv(name, value);
}
OS2ENTRY Dos32KillProcess(ULONG action, PID pid) { return DosKillProcess(action, pid); }
OS2ENTRY Dos32FindFirst(PCSZ pattern, HDIR* handle, ULONG attribute, PVOID buffer, ULONG size, PULONG count,
                        ULONG level) {
    if (APIRET rc = CheckArgumentString(pattern)) return rc;
    if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    return DosFindFirst(pattern, handle, attribute, buffer, size, count, level);
}
OS2ENTRY Dos32FindNext(HDIR handle, PVOID buffer, ULONG size, PULONG count) {
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    return DosFindNext(handle, buffer, size, count);
}
OS2ENTRY Dos32FindClose(HDIR handle) { return DosFindClose(handle); }
OS2ENTRY Dos32ExecPgm(PCHAR failName, LONG failLength, ULONG flags, PCSZ arguments, PCSZ environment,
                      RESULTCODES* result, PCSZ program) {
    if (failLength > 0)  // the buffer is written only when it has room
        if (APIRET rc = CheckArgumentWrite(failName, static_cast<ULONG>(failLength))) return rc;
    if (APIRET rc = CheckArgumentStrings(arguments, 2)) return rc;  // the program name, the arguments
    if (APIRET rc = CheckArgumentStrings(environment)) return rc;
    if (APIRET rc = CheckArgumentWrite(result, sizeof *result)) return rc;
    if (APIRET rc = CheckArgumentString(program)) return rc;
    return DosExecPgm(failName, failLength, flags, arguments, environment, result, program);
}
OS2ENTRY Dos32AllocSharedMem(PPVOID base, PCSZ name, ULONG size, ULONG flags) {
    if (APIRET rc = CheckArgumentWrite(base, sizeof *base)) return rc;
    if (APIRET rc = CheckArgumentString(name)) return rc;
    return DosAllocSharedMem(base, name, size, flags);
}
OS2ENTRY Dos32GetSharedMem(PVOID base, ULONG flags) { return DosGetSharedMem(base, flags); }
OS2ENTRY Dos32GiveSharedMem(PVOID base, PID pid, ULONG flags) { return DosGiveSharedMem(base, pid, flags); }
OS2ENTRY Dos32CreateEventSem(PCSZ name, PHEV semaphore, ULONG attributes, BOOL posted) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(semaphore, sizeof *semaphore)) return rc;
    return DosCreateEventSem(name, semaphore, attributes, posted);
}
OS2ENTRY Dos32OpenEventSem(PCSZ name, PHEV semaphore) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(semaphore, sizeof *semaphore)) return rc;
    return DosOpenEventSem(name, semaphore);
}
OS2ENTRY Dos32CloseEventSem(HEV semaphore) { return DosCloseEventSem(semaphore); }
OS2ENTRY Dos32ResetEventSem(HEV semaphore, PULONG count) {
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    return DosResetEventSem(semaphore, count);
}
OS2ENTRY Dos32PostEventSem(HEV semaphore) { return DosPostEventSem(semaphore); }
OS2ENTRY Dos32WaitEventSem(HEV semaphore, ULONG timeout) { return DosWaitEventSem(semaphore, timeout); }
OS2ENTRY Dos32QueryEventSem(HEV semaphore, PULONG count) {
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    return DosQueryEventSem(semaphore, count);
}
}

namespace {

constexpr OwnEntry Rows[] = {
    {223, "DosQueryPathInfo", 32, EntryAddress<Dos32QueryPathInfo>},  // levels 1 (standard) and 5 (full name)
    {226, "DosDeleteDir", 32, EntryAddress<Dos32DeleteDir>},
    {227, "DosScanEnv", 32, EntryAddress<Dos32ScanEnv>},  // the start-up environment
    {229, "DosSleep", 32, EntryAddress<Dos32Sleep>},
    {230, "DosGetDateTime", 32, EntryAddress<Dos32GetDateTime>},
    {234, "DosExit", 32, EntryAddress<Dos32Exit>},  // ends the process whatever the action
    {235, "DosKillProcess", 32, EntryAddress<Dos32KillProcess>},  // SIGTERM
    {255, "DosSetCurrentDir", 32, EntryAddress<Dos32SetCurrentDir>},
    {154, "DosQProcStatus", 16, Dos16QProcStatusEntry},  // 16-bit: PASCAL (buffer far, size), in AX
    {258, "DosCopy", 32, EntryAddress<Dos32Copy>},  // files, not directory trees
    {259, "DosDelete", 32, EntryAddress<Dos32Delete>},
    {263, "DosFindClose", 32, EntryAddress<Dos32FindClose>},
    {264, "DosFindFirst", 32, EntryAddress<Dos32FindFirst>},  // FIL_STANDARD
    {265, "DosFindNext", 32, EntryAddress<Dos32FindNext>},
    {270, "DosCreateDir", 32, EntryAddress<Dos32CreateDir>},
    {274, "DosQueryCurrentDir", 32, EntryAddress<Dos32QueryCurrentDir>},
    {275, "DosQueryCurrentDisk", 32, EntryAddress<Dos32QueryCurrentDisk>},  // C:, always
    {283, "DosExecPgm", 32, EntryAddress<Dos32ExecPgm>},  // EXEC_SYNC, EXEC_ASYNC(RESULT), EXEC_BACKGROUND
    {286, "DosBeep", 32, EntryAddress<Dos32Beep>},  // silent, but takes its time
    {299, "DosAllocMem", 32, EntryAddress<Dos32AllocMem>},  // in the low 512 MB
    {300, "DosAllocSharedMem", 32, EntryAddress<Dos32AllocSharedMem>},  // unnamed only
    {302, "DosGetSharedMem", 32, EntryAddress<Dos32GetSharedMem>},
    {303, "DosGiveSharedMem", 32, EntryAddress<Dos32GiveSharedMem>},
    {304, "DosFreeMem", 32, EntryAddress<Dos32FreeMem>},  // private and shared objects
    {312, "DosGetInfoBlocks", 32, EntryAddress<Dos32GetInfoBlocks>},
    {318, "DosLoadModule", 32, EntryAddress<Dos32LoadModule>},
    {319, "DosQueryModuleHandle", 32, EntryAddress<Dos32QueryModuleHandle>},
    {320, "DosQueryModuleName", 32, EntryAddress<Dos32QueryModuleName>},
    {321, "DosQueryProcAddr", 32, EntryAddress<Dos32QueryProcAddr>},
    {322, "DosFreeModule", 32, EntryAddress<Dos32FreeModule>},
    {324, "DosCreateEventSem", 32, EntryAddress<Dos32CreateEventSem>},  // unnamed only
    {325, "DosOpenEventSem", 32, EntryAddress<Dos32OpenEventSem>},
    {326, "DosCloseEventSem", 32, EntryAddress<Dos32CloseEventSem>},
    {327, "DosResetEventSem", 32, EntryAddress<Dos32ResetEventSem>},
    {328, "DosPostEventSem", 32, EntryAddress<Dos32PostEventSem>},
    {329, "DosWaitEventSem", 32, EntryAddress<Dos32WaitEventSem>},
    {330, "DosQueryEventSem", 32, EntryAddress<Dos32QueryEventSem>},
    {348, "DosQuerySysInfo", 32, EntryAddress<Dos32QuerySysInfo>},  // QSV_MS_COUNT only
};
static_assert(OwnTables::FirstBadRow("DOSCALLS", Rows) == std::size(Rows),
              "a DOSCALLS row (the first number of the note, from 0) is not a line of ordinals.tsv, or repeats an ordinal or a name");

}  // namespace

std::span<const OwnEntry> DoscallsEntries() { return Rows; }
