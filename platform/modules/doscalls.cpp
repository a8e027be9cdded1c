// platform/modules/doscalls.cpp — DOSCALLS, the control program's module: its 32-bit entries, each a
// thin extern "C" function over the layer's OS/2 call of the same name, and its entry table
// (owntables.h tells how to add one). The 16-bit entries are far code in doscalls16.cpp.
#include "platform/modules/owntables.h"

#include "platform/files/filecalls.h"
#include "platform/files/filehandles.h"
#include "platform/files/fileinfo.h"
#include "platform/files/find.h"
#include "platform/files/namecalls.h"
#include "platform/ipc/eventsem.h"
#include "platform/ipc/mutexsem.h"
#include "platform/ipc/sharedmem.h"
#include "platform/limits.h"
#include "platform/memory/access.h"
#include "platform/memory/memory.h"
#include "platform/modules/modules.h"
#include "platform/nls/nls.h"
#include "platform/process/apptype.h"
#include "platform/process/control.h"
#include "platform/process/environ.h"
#include "platform/process/exec.h"
#include "platform/process/exit.h"
#include "platform/process/process.h"
#include "platform/process/sysinfo.h"
#include "platform/time/clock.h"
#include "platform/time/sleep.h"
#include "platform/time/timer.h"

// Each entry checks the memory it is handed before the layer's call touches it
// (platform/memory/access.h): ERROR_INVALID_ADDRESS, not a fault, for memory that is not the
// process's. A null pointer is left to the call, which says what null means.
extern "C" {
// Plain values give the entry nothing to check, so a call such as this one is forwarded in one
// line and its result goes back unchanged. The same holds for the entries that take only handles,
// process ids or flags: whether such a number means anything is found out by the layer's call, not
// here.
OS2ENTRY Dos32Sleep(ULONG milliseconds) { return DosSleep(milliseconds); }
OS2ENTRY Dos32Beep(ULONG frequency, ULONG duration) { return DosBeep(frequency, duration); }
// The one entry whose body returns no value: DosExit ends the process whatever the action, so
// control does not come back to this function and there is no result to hand on.
OS2ENTRY Dos32Exit(ULONG action, ULONG result) { DosExit(action, result); }
// The check covers the `length` bytes the caller says it has. It does not compare them with the
// range `first` to `last`, so a buffer that is writable but too short for the range passes here
// and is left to DosQuerySysInfo.
OS2ENTRY Dos32QuerySysInfo(ULONG first, ULONG last, PVOID buffer, ULONG length) {
    if (APIRET rc = CheckArgumentWrite(buffer, length)) return rc;
    return DosQuerySysInfo(first, last, buffer, length);
}
OS2ENTRY Dos32GetDateTime(DATETIME* dateTime) {
    // The pattern of the whole file: NO_ERROR is 0, so the `if` is taken only for a refusal, whose
    // code becomes the entry's own result. `sizeof *dateTime` is worked out from the type alone
    // and reads nothing, so it is harmless even when the pointer is null or wild.
    if (APIRET rc = CheckArgumentWrite(dateTime, sizeof *dateTime)) return rc;
    // The CallerValue is built from the caller's pointer, so it must come after the check. It then
    // takes the pointer's place as the argument. As a local object it outlives the call and is
    // destroyed only after the result has been computed, so it must not be moved into a narrower
    // block.
    CallerValue alignedDateTime(dateTime);
    return DosGetDateTime(alignedDateTime);
}
OS2ENTRY Dos32GetInfoBlocks(TIB** thread, PIB** process) {
    // Both pointers are checked before either is wrapped or passed on. With a good `thread` and a
    // bad `process` the entry returns before DosGetInfoBlocks runs, so the caller does not get one
    // half of the answer.
    if (APIRET rc = CheckArgumentWrite(thread, sizeof *thread)) return rc;
    if (APIRET rc = CheckArgumentWrite(process, sizeof *process)) return rc;
    CallerValue alignedThread(thread);
    CallerValue alignedProcess(process);
    return DosGetInfoBlocks(alignedThread, alignedProcess);
}
OS2ENTRY Dos32LoadModule(PSZ failName, ULONG failLength, PCSZ name, PHMODULE handle) {
    // `failName` is checked over the full `failLength`, whether or not the load will fail, because
    // the outcome is not known yet. All three checks stand before the call, so a bad `handle` is
    // refused before a module is loaded whose handle could not be delivered.
    if (APIRET rc = CheckArgumentWrite(failName, failLength)) return rc;
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
    CallerValue alignedHandle(handle);
    return DosLoadModule(failName, failLength, name, alignedHandle);
}
OS2ENTRY Dos32QueryProcAddr(HMODULE module, ULONG ordinal, PCSZ name, PFN* address) {
    // With an ordinal such as 229 the name is not looked at, so a caller may leave any value in
    // that argument. Checking it regardless would refuse such calls. Only ordinal 0 makes `name`
    // count, and then it must be a readable string.
    if (ordinal == 0)  // a name is read only for a lookup by name
        if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(address, sizeof *address)) return rc;
    CallerValue alignedAddress(address);
    return DosQueryProcAddr(module, ordinal, name, alignedAddress);
}
OS2ENTRY Dos32FreeModule(HMODULE module) { return DosFreeModule(module); }
// The buffer holds characters and goes to the call as it is. Only pointers to single typed values,
// such as the handle in the next entry, are passed through a CallerValue.
OS2ENTRY Dos32QueryModuleName(HMODULE module, ULONG length, PCHAR buffer) {
    if (APIRET rc = CheckArgumentWrite(buffer, length)) return rc;
    return DosQueryModuleName(module, length, buffer);
}
OS2ENTRY Dos32QueryModuleHandle(PCSZ name, PHMODULE handle) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
    CallerValue alignedHandle(handle);
    return DosQueryModuleHandle(name, alignedHandle);
}
OS2ENTRY Dos32AllocMem(PPVOID base, ULONG size, ULONG flags) {
    // Checked before anything is allocated: were the address of `base` found bad only afterwards,
    // the new object would exist while its caller had no address with which to free it.
    if (APIRET rc = CheckArgumentWrite(base, sizeof *base)) return rc;
    CallerValue alignedBase(base);
    return DosAllocMem(alignedBase, size, flags);
}
OS2ENTRY Dos32FreeMem(PVOID base) { return DosFreeMem(base); }  // an object's address, not read
OS2ENTRY Dos32Copy(PCSZ source, PCSZ target, ULONG options) {
    // Both names are checked before DosCopy starts, so a bad `target` is reported while nothing on
    // disk has been touched.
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
    // The order matters here, because `*length` is itself the size of the other argument. The
    // length is first checked, then wrapped, and only then read to learn how many bytes of
    // `buffer` to check. Checking the buffer first would mean reading the length from unchecked
    // memory.
    if (APIRET rc = CheckArgumentWrite(length, sizeof *length)) return rc;  // in and out
    CallerValue alignedLength(length);
    // Guards the dereference in the next line. With `*length` at 260, 260 bytes of `buffer` must
    // be writable. With a null `length` there is no size to check against, so the buffer check is
    // skipped and the call receives the null length.
    if (length != nullptr)
        if (APIRET rc = CheckArgumentWrite(buffer, *alignedLength)) return rc;
    return DosQueryCurrentDir(disk, buffer, alignedLength);
}
OS2ENTRY Dos32SetCurrentDir(PCSZ name) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    return DosSetCurrentDir(name);
}
OS2ENTRY Dos32QueryCurrentDisk(PULONG disk, PULONG logical) {
    if (APIRET rc = CheckArgumentWrite(disk, sizeof *disk)) return rc;
    if (APIRET rc = CheckArgumentWrite(logical, sizeof *logical)) return rc;
    CallerValue alignedDisk(disk);
    CallerValue alignedLogical(logical);
    return DosQueryCurrentDisk(alignedDisk, alignedLogical);
}
// The level is not looked at here: the entry makes sure that `size` bytes can be written, and
// whether that is enough for the structure of the level asked for is decided by DosQueryPathInfo.
// The query and set entries for files below divide the work the same way.
OS2ENTRY Dos32QueryPathInfo(PCSZ path, ULONG level, PVOID buffer, ULONG size) {
    if (APIRET rc = CheckArgumentString(path)) return rc;
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    return DosQueryPathInfo(path, level, buffer, size);
}
OS2ENTRY Dos32ScanEnv(PCSZ name, PSZ* value) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    // What is stored through `value` is a pointer to the text, not the text itself, so the check
    // covers the size of one pointer and no buffer length is needed.
    if (APIRET rc = CheckArgumentWrite(value, sizeof *value)) return rc;
    CallerValue alignedValue(value);
    return DosScanEnv(name, alignedValue);
}
OS2ENTRY Dos32KillProcess(ULONG action, PID pid) { return DosKillProcess(action, pid); }
OS2ENTRY Dos32FindFirst(PCSZ pattern, HDIR* handle, ULONG attribute, PVOID buffer, ULONG size, PULONG count,
                        ULONG level) {
    // Four pieces of the caller's memory are involved, and all are checked before the search
    // begins, so a refusal leaves no open search handle behind. The result buffer is checked over
    // its whole `size`, however few entries are found, and is passed on directly, while the single
    // values `handle` and `count` are wrapped.
    if (APIRET rc = CheckArgumentString(pattern)) return rc;
    if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    CallerValue alignedHandle(handle);
    CallerValue alignedCount(count);
    return DosFindFirst(pattern, alignedHandle, attribute, buffer, size, alignedCount, level);
}
OS2ENTRY Dos32FindNext(HDIR handle, PVOID buffer, ULONG size, PULONG count) {
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    CallerValue alignedCount(count);
    return DosFindNext(handle, buffer, size, alignedCount);
}
OS2ENTRY Dos32FindClose(HDIR handle) { return DosFindClose(handle); }
OS2ENTRY Dos32ExecPgm(PCHAR failName, LONG failLength, ULONG flags, PCSZ arguments, PCSZ environment,
                      RESULTCODES* result, PCSZ program) {
    // `failLength` is signed, and the test also keeps a negative one away from the cast: -1 would
    // become 4294967295 and the check would cover the whole address space. With 0 or less
    // `failName` is not examined at all, so it may hold any value.
    if (failLength > 0)  // the buffer is written only when it has room
        if (APIRET rc = CheckArgumentWrite(failName, static_cast<ULONG>(failLength))) return rc;
    // The arguments are two strings one behind the other, for instance "prog", a zero byte, "-a
    // -b", a zero byte. Checking a single string would stop at the first zero and leave the second
    // part unchecked. The environment has no fixed number of strings, so the next check is given
    // no count.
    if (APIRET rc = CheckArgumentStrings(arguments, 2)) return rc;  // the program name, the arguments
    if (APIRET rc = CheckArgumentStrings(environment)) return rc;
    if (APIRET rc = CheckArgumentWrite(result, sizeof *result)) return rc;
    if (APIRET rc = CheckArgumentString(program)) return rc;
    CallerValue alignedResult(result);
    return DosExecPgm(failName, failLength, flags, arguments, environment, alignedResult, program);
}
OS2ENTRY Dos32AllocSharedMem(PPVOID base, PCSZ name, ULONG size, ULONG flags) {
    if (APIRET rc = CheckArgumentWrite(base, sizeof *base)) return rc;
    // An object without a name is asked for with a null `name`, which passes this check like other
    // null pointers. The check must therefore not be turned into one that insists on a string.
    if (APIRET rc = CheckArgumentString(name)) return rc;
    CallerValue alignedBase(base);
    return DosAllocSharedMem(alignedBase, name, size, flags);
}
// `base` only says which object is meant. The object may not be accessible to this process yet,
// since gaining access is the purpose of the call, so a check of the memory at `base` would refuse
// the very case the entry exists for.
OS2ENTRY Dos32GetSharedMem(PVOID base, ULONG flags) { return DosGetSharedMem(base, flags); }
OS2ENTRY Dos32GiveSharedMem(PVOID base, PID pid, ULONG flags) { return DosGiveSharedMem(base, pid, flags); }
OS2ENTRY Dos32CreateEventSem(PCSZ name, PHEV semaphore, ULONG attributes, BOOL posted) {
    // A null name is a valid request for an unnamed semaphore and passes. The place for the handle
    // is checked next, before the semaphore is created, so that a new one is not left without an
    // owner who knows its handle.
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(semaphore, sizeof *semaphore)) return rc;
    CallerValue alignedSemaphore(semaphore);
    return DosCreateEventSem(name, alignedSemaphore, attributes, posted);
}
OS2ENTRY Dos32OpenEventSem(PCSZ name, PHEV semaphore) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(semaphore, sizeof *semaphore)) return rc;
    CallerValue alignedSemaphore(semaphore);
    return DosOpenEventSem(name, alignedSemaphore);
}
OS2ENTRY Dos32CloseEventSem(HEV semaphore) { return DosCloseEventSem(semaphore); }
OS2ENTRY Dos32ResetEventSem(HEV semaphore, PULONG count) {
    // Checked before the call because resetting changes the semaphore: a bad `count` is refused
    // while the semaphore is still as it was, so the caller can repeat the call without having
    // lost the posted state.
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    CallerValue alignedCount(count);
    return DosResetEventSem(semaphore, alignedCount);
}
OS2ENTRY Dos32PostEventSem(HEV semaphore) { return DosPostEventSem(semaphore); }
OS2ENTRY Dos32WaitEventSem(HEV semaphore, ULONG timeout) { return DosWaitEventSem(semaphore, timeout); }
OS2ENTRY Dos32QueryEventSem(HEV semaphore, PULONG count) {
    if (APIRET rc = CheckArgumentWrite(count, sizeof *count)) return rc;
    CallerValue alignedCount(count);
    return DosQueryEventSem(semaphore, alignedCount);
}
OS2ENTRY Dos32ForceDelete(PCSZ name) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    return DosForceDelete(name);
}
OS2ENTRY Dos32SetDefaultDisk(ULONG drive) { return DosSetDefaultDisk(drive); }
OS2ENTRY Dos32SetPathInfo(PCSZ path, ULONG level, PVOID buffer, ULONG size, ULONG options) {
    if (APIRET rc = CheckArgumentString(path)) return rc;
    // The buffer is input here, so it is checked for reading and not for writing as in
    // Dos32QueryPathInfo. A write check would refuse a caller that keeps its structure in
    // constant, read-only data.
    if (APIRET rc = CheckArgumentRead(buffer, size)) return rc;
    return DosSetPathInfo(path, level, buffer, size, options);
}
OS2ENTRY Dos32QueryFileInfo(HFILE handle, ULONG level, PVOID buffer, ULONG size) {
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    return DosQueryFileInfo(handle, level, buffer, size);
}
OS2ENTRY Dos32SetFileInfo(HFILE handle, ULONG level, PVOID buffer, ULONG size) {
    if (APIRET rc = CheckArgumentRead(buffer, size)) return rc;
    return DosSetFileInfo(handle, level, buffer, size);
}
OS2ENTRY Dos32QueryFSInfo(ULONG drive, ULONG level, PVOID buffer, ULONG size) {
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    return DosQueryFSInfo(drive, level, buffer, size);
}
OS2ENTRY Dos32Move(PCSZ from, PCSZ to) {
    if (APIRET rc = CheckArgumentString(from)) return rc;
    if (APIRET rc = CheckArgumentString(to)) return rc;
    return DosMove(from, to);
}
OS2ENTRY Dos32SearchPath(ULONG flags, PCSZ pathOrName, PCSZ fileName, PBYTE buffer, ULONG size) {
    // Depending on `flags`, `pathOrName` is a list of directories or the name of an environment
    // variable. Either way it is a string, so one check serves both and the flags need not be
    // examined here.
    if (APIRET rc = CheckArgumentString(pathOrName)) return rc;
    if (APIRET rc = CheckArgumentString(fileName)) return rc;
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    return DosSearchPath(flags, pathOrName, fileName, buffer, size);
}
OS2ENTRY Dos32WaitChild(ULONG action, ULONG wait, RESULTCODES* result, PID* ended, PID pid) {
    // `result` and `ended` are checked before the wait, which may last long and which uses up the
    // ended child's result. A bad address found only afterwards would cost the caller that result.
    if (APIRET rc = CheckArgumentWrite(result, sizeof(RESULTCODES))) return rc;
    if (APIRET rc = CheckArgumentWrite(ended, sizeof *ended)) return rc;
    CallerValue alignedResult(result);
    CallerValue alignedEnded(ended);
    return DosWaitChild(action, wait, alignedResult, alignedEnded, pid);
}
OS2ENTRY Dos32SetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG id) {
    return DosSetPriority(scope, priorityClass, delta, id);
}
OS2ENTRY Dos32QueryAppType(PCSZ name, PULONG flags) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(flags, sizeof *flags)) return rc;
    CallerValue alignedFlags(flags);
    return DosQueryAppType(name, alignedFlags);
}
OS2ENTRY Dos32Error(ULONG flags) { return DosError(flags); }

// ---- File handles ------------------------------------------------------------------------------
OS2ENTRY Dos32Open(PCSZ name, HFILE* handle, PULONG action, ULONG size, ULONG attribute, ULONG openFlags,
                   ULONG openMode, PVOID eaop2) {
    // The name and the places for the handle and the action are checked before the file is opened,
    // since opening can create or truncate it and yields a handle that must reach the caller.
    // `eaop2` is passed on as it came.
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(handle, sizeof *handle)) return rc;
    if (APIRET rc = CheckArgumentWrite(action, sizeof *action)) return rc;
    CallerValue alignedHandle(handle);
    CallerValue alignedAction(action);
    return DosOpen(name, alignedHandle, alignedAction, size, attribute, openFlags, openMode, eaop2);
}
OS2ENTRY Dos32Close(HFILE handle) { return DosClose(handle); }
OS2ENTRY Dos32Read(HFILE handle, PVOID buffer, ULONG length, PULONG actual) {
    // The whole `length` must be writable, even when fewer bytes will arrive. A read of 4096 bytes
    // with 10 left in the file needs all 4096 to be the process's memory, because the number that
    // will be read is not known at this point.
    if (APIRET rc = CheckArgumentWrite(buffer, length)) return rc;
    if (APIRET rc = CheckArgumentWrite(actual, sizeof *actual)) return rc;
    CallerValue alignedActual(actual);
    return DosRead(handle, buffer, length, alignedActual);
}
OS2ENTRY Dos32Write(HFILE handle, const void* buffer, ULONG length, PULONG actual) {
    // Data to be written is only read from memory, so constant data is accepted. `actual` is
    // output and needs the write check. Both come before the call, so a bad `actual` is refused
    // before any byte has gone to the file.
    if (APIRET rc = CheckArgumentRead(buffer, length)) return rc;
    if (APIRET rc = CheckArgumentWrite(actual, sizeof *actual)) return rc;
    CallerValue alignedActual(actual);
    return DosWrite(handle, buffer, length, alignedActual);
}
// `offset` is signed, so a move can go backwards, and it is handed on without a conversion.
// `position` is only the place for the resulting position.
OS2ENTRY Dos32SetFilePtr(HFILE handle, LONG offset, ULONG method, PULONG position) {
    if (APIRET rc = CheckArgumentWrite(position, sizeof *position)) return rc;
    CallerValue alignedPosition(position);
    return DosSetFilePtr(handle, offset, method, alignedPosition);
}
OS2ENTRY Dos32SetFileSize(HFILE handle, ULONG size) { return DosSetFileSize(handle, size); }
OS2ENTRY Dos32ResetBuffer(HFILE handle) { return DosResetBuffer(handle); }
OS2ENTRY Dos32DupHandle(HFILE handle, HFILE* target) {
    if (APIRET rc = CheckArgumentWrite(target, sizeof *target)) return rc;
    CallerValue alignedTarget(target);
    return DosDupHandle(handle, alignedTarget);
}
OS2ENTRY Dos32SetMaxFH(ULONG count) { return DosSetMaxFH(count); }
OS2ENTRY Dos32SetRelMaxFH(LONG* change, PULONG limit) {
    // Both pointers must pass the check for writing, `change` included, although it also carries
    // the requested change into the call. Neither is wrapped until both have passed.
    if (APIRET rc = CheckArgumentWrite(change, sizeof *change)) return rc;
    if (APIRET rc = CheckArgumentWrite(limit, sizeof *limit)) return rc;
    CallerValue alignedChange(change);
    CallerValue alignedLimit(limit);
    return DosSetRelMaxFH(alignedChange, alignedLimit);
}
OS2ENTRY Dos32QueryHType(HFILE handle, PULONG type, PULONG attribute) {
    if (APIRET rc = CheckArgumentWrite(type, sizeof *type)) return rc;
    if (APIRET rc = CheckArgumentWrite(attribute, sizeof *attribute)) return rc;
    // The handle is tested here as well, ahead of the layer's call, and one that fails gets
    // ERROR_INVALID_HANDLE. The test comes after the pointer checks, so a call with both a bad
    // pointer and a bad handle reports the pointer.
    if (!IsScriptHandle(handle)) return ERROR_INVALID_HANDLE;
    CallerValue alignedType(type);
    CallerValue alignedAttribute(attribute);
    return DosQueryHType(handle, alignedType, alignedAttribute);
}
OS2ENTRY Dos32QueryFHState(HFILE handle, PULONG mode) {
    if (APIRET rc = CheckArgumentWrite(mode, sizeof *mode)) return rc;
    CallerValue alignedMode(mode);
    return DosQueryFHState(handle, alignedMode);
}
OS2ENTRY Dos32SetFHState(HFILE handle, ULONG mode) { return DosSetFHState(handle, mode); }
OS2ENTRY Dos32CreatePipe(HFILE* readHandle, HFILE* writeHandle, ULONG size) {
    // The call yields two open handles at once. Both places are checked first, so a pipe is not
    // created when one of its ends could not be handed over.
    if (APIRET rc = CheckArgumentWrite(readHandle, sizeof *readHandle)) return rc;
    if (APIRET rc = CheckArgumentWrite(writeHandle, sizeof *writeHandle)) return rc;
    CallerValue alignedReadHandle(readHandle);
    CallerValue alignedWriteHandle(writeHandle);
    return DosCreatePipe(alignedReadHandle, alignedWriteHandle, size);
}
OS2ENTRY Dos32SetVerify(ULONG verify) { return DosSetVerify(verify); }
OS2ENTRY Dos32QueryVerify(PULONG verify) {
    if (APIRET rc = CheckArgumentWrite(verify, sizeof *verify)) return rc;
    CallerValue alignedVerify(verify);
    return DosQueryVerify(alignedVerify);
}

// ---- Mutex semaphores and named shared memory ----------------------------------------------
OS2ENTRY Dos32CreateMutexSem(PCSZ name, PHMTX mutex, ULONG attributes, BOOL owned) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(mutex, sizeof *mutex)) return rc;
    CallerValue alignedMutex(mutex);
    return DosCreateMutexSem(name, alignedMutex, attributes, owned);
}
OS2ENTRY Dos32OpenMutexSem(PCSZ name, PHMTX mutex) {
    if (APIRET rc = CheckArgumentString(name)) return rc;
    if (APIRET rc = CheckArgumentWrite(mutex, sizeof *mutex)) return rc;
    CallerValue alignedMutex(mutex);
    return DosOpenMutexSem(name, alignedMutex);
}
OS2ENTRY Dos32CloseMutexSem(HMTX mutex) { return DosCloseMutexSem(mutex); }
OS2ENTRY Dos32RequestMutexSem(HMTX mutex, ULONG timeout) { return DosRequestMutexSem(mutex, timeout); }
OS2ENTRY Dos32ReleaseMutexSem(HMTX mutex) { return DosReleaseMutexSem(mutex); }
OS2ENTRY Dos32QueryMutexSem(HMTX mutex, PID* owner, TID* thread, PULONG requests) {
    // Three separate outputs, each checked by its own size and each wrapped on its own. A null one
    // passes the check and reaches DosQueryMutexSem, which decides whether that answer may be left
    // out.
    if (APIRET rc = CheckArgumentWrite(owner, sizeof *owner)) return rc;
    if (APIRET rc = CheckArgumentWrite(thread, sizeof *thread)) return rc;
    if (APIRET rc = CheckArgumentWrite(requests, sizeof *requests)) return rc;
    CallerValue alignedOwner(owner);
    CallerValue alignedThread(thread);
    CallerValue alignedRequests(requests);
    return DosQueryMutexSem(mutex, alignedOwner, alignedThread, alignedRequests);
}
OS2ENTRY Dos32GetNamedSharedMem(PPVOID address, PCSZ name, ULONG flags) {
    // The place for the address is checked before the name and before the object is mapped, so a
    // refused call leaves the process's memory as it was.
    if (APIRET rc = CheckArgumentWrite(address, sizeof *address)) return rc;
    if (APIRET rc = CheckArgumentString(name)) return rc;
    CallerValue alignedAddress(address);
    return DosGetNamedSharedMem(alignedAddress, name, flags);
}

// ---- The high-resolution timer ---------------------------------------------------------------
OS2ENTRY Dos32TmrQueryFreq(PULONG frequency) {
    if (APIRET rc = CheckArgumentWrite(frequency, sizeof *frequency)) return rc;
    CallerValue alignedFrequency(frequency);
    return DosTmrQueryFreq(alignedFrequency);
}
OS2ENTRY Dos32TmrQueryTime(QWORD* ticks) {
    // The count of the timer is a QWORD, 8 bytes, so the check must cover twice the size of the
    // ULONG used for the frequency above.
    if (APIRET rc = CheckArgumentWrite(ticks, sizeof(QWORD))) return rc;
    CallerValue alignedTicks(ticks);
    return DosTmrQueryTime(alignedTicks);
}

// ---- Code pages --------------------------------------------------------------------------------
OS2ENTRY Dos32QueryCp(ULONG size, PULONG pages, PULONG written) {
    // `size` is in bytes, not in code pages: with 8 there is room for two ULONG values, and 8
    // bytes are checked. `pages` is an array whose length only `size` tells, so it is passed on
    // directly, while the single value `written` is wrapped.
    if (APIRET rc = CheckArgumentWrite(pages, size)) return rc;
    if (APIRET rc = CheckArgumentWrite(written, sizeof *written)) return rc;
    CallerValue alignedWritten(written);
    return DosQueryCp(size, pages, alignedWritten);
}
OS2ENTRY Dos32SetProcessCp(ULONG codePage) { return DosSetProcessCp(codePage); }
}

namespace {

// One row for each entry: ordinal, public name, 16 or 32 bits, address. The name is the one
// programs import, so Dos32Sleep stands here as "DosSleep" with ordinal 229. A function added
// above stays out of the table until it has its row. Rows are kept in ascending order of ordinals,
// which makes gaps and repeats easy to see.
constexpr OwnEntry Rows[] = {
    {110, "DosForceDelete", 32, EntryAddress<Dos32ForceDelete>},  // as DosDelete
    {154, "DosQProcStatus", 16, Dos16QProcStatusEntry},  // 16-bit: PASCAL (buffer far, size), in AX
    {209, "DosSetMaxFH", 32, EntryAddress<Dos32SetMaxFH>},  // 20 at start; raises the descriptor limit
    {210, "DosSetVerify", 32, EntryAddress<Dos32SetVerify>},  // on: every write synchronous
    {212, "DosError", 32, EntryAddress<Dos32Error>},  // no pop-ups to switch
    {218, "DosSetFileInfo", 32, EntryAddress<Dos32SetFileInfo>},  // time stamps, the read-only bit
    {219, "DosSetPathInfo", 32, EntryAddress<Dos32SetPathInfo>},
    {220, "DosSetDefaultDisk", 32, EntryAddress<Dos32SetDefaultDisk>},  // C: only
    {221, "DosSetFHState", 32, EntryAddress<Dos32SetFHState>},  // NOINHERIT, WRITE_THROUGH ...
    {223, "DosQueryPathInfo", 32, EntryAddress<Dos32QueryPathInfo>},  // levels 1, 2, 3 (no EAs), 5
    {224, "DosQueryHType", 32, EntryAddress<Dos32QueryHType>},
    {225, "DosQueryVerify", 32, EntryAddress<Dos32QueryVerify>},
    {226, "DosDeleteDir", 32, EntryAddress<Dos32DeleteDir>},
    {227, "DosScanEnv", 32, EntryAddress<Dos32ScanEnv>},  // the start-up environment
    {228, "DosSearchPath", 32, EntryAddress<Dos32SearchPath>},
    {229, "DosSleep", 32, EntryAddress<Dos32Sleep>},
    {230, "DosGetDateTime", 32, EntryAddress<Dos32GetDateTime>},
    {234, "DosExit", 32, EntryAddress<Dos32Exit>},  // ends the process whatever the action
    {235, "DosKillProcess", 32, EntryAddress<Dos32KillProcess>},  // SIGTERM
    {236, "DosSetPriority", 32, EntryAddress<Dos32SetPriority>},  // nice values
    {239, "DosCreatePipe", 32, EntryAddress<Dos32CreatePipe>},
    {254, "DosResetBuffer", 32, EntryAddress<Dos32ResetBuffer>},  // fsync
    {255, "DosSetCurrentDir", 32, EntryAddress<Dos32SetCurrentDir>},
    {256, "DosSetFilePtr", 32, EntryAddress<Dos32SetFilePtr>},
    {257, "DosClose", 32, EntryAddress<Dos32Close>},
    {258, "DosCopy", 32, EntryAddress<Dos32Copy>},  // files, not directory trees
    {259, "DosDelete", 32, EntryAddress<Dos32Delete>},
    {260, "DosDupHandle", 32, EntryAddress<Dos32DupHandle>},
    {263, "DosFindClose", 32, EntryAddress<Dos32FindClose>},
    {264, "DosFindFirst", 32, EntryAddress<Dos32FindFirst>},  // FIL_STANDARD
    {265, "DosFindNext", 32, EntryAddress<Dos32FindNext>},
    {270, "DosCreateDir", 32, EntryAddress<Dos32CreateDir>},
    {271, "DosMove", 32, EntryAddress<Dos32Move>},  // never over an existing name
    {272, "DosSetFileSize", 32, EntryAddress<Dos32SetFileSize>},
    {273, "DosOpen", 32, EntryAddress<Dos32Open>},  // sharing modes as locks; no EAs
    {274, "DosQueryCurrentDir", 32, EntryAddress<Dos32QueryCurrentDir>},
    {275, "DosQueryCurrentDisk", 32, EntryAddress<Dos32QueryCurrentDisk>},  // C:, always
    {276, "DosQueryFHState", 32, EntryAddress<Dos32QueryFHState>},
    {278, "DosQueryFSInfo", 32, EntryAddress<Dos32QueryFSInfo>},  // the current directory's file system
    {279, "DosQueryFileInfo", 32, EntryAddress<Dos32QueryFileInfo>},  // levels 1, 2, 3
    {280, "DosWaitChild", 32, EntryAddress<Dos32WaitChild>},  // EXEC_ASYNCRESULT children
    {281, "DosRead", 32, EntryAddress<Dos32Read>},
    {282, "DosWrite", 32, EntryAddress<Dos32Write>},
    {283, "DosExecPgm", 32, EntryAddress<Dos32ExecPgm>},  // EXEC_SYNC, EXEC_ASYNC(RESULT), EXEC_BACKGROUND
    {286, "DosBeep", 32, EntryAddress<Dos32Beep>},  // silent, but takes its time
    {289, "DosSetProcessCp", 32, EntryAddress<Dos32SetProcessCp>},  // the locale's code page only
    {291, "DosQueryCp", 32, EntryAddress<Dos32QueryCp>},  // from the locale
    {299, "DosAllocMem", 32, EntryAddress<Dos32AllocMem>},  // in the low 512 MB
    {300, "DosAllocSharedMem", 32, EntryAddress<Dos32AllocSharedMem>},  // named or not
    {301, "DosGetNamedSharedMem", 32, EntryAddress<Dos32GetNamedSharedMem>},
    {302, "DosGetSharedMem", 32, EntryAddress<Dos32GetSharedMem>},
    {303, "DosGiveSharedMem", 32, EntryAddress<Dos32GiveSharedMem>},
    {304, "DosFreeMem", 32, EntryAddress<Dos32FreeMem>},  // private and shared objects
    {312, "DosGetInfoBlocks", 32, EntryAddress<Dos32GetInfoBlocks>},
    {318, "DosLoadModule", 32, EntryAddress<Dos32LoadModule>},
    {319, "DosQueryModuleHandle", 32, EntryAddress<Dos32QueryModuleHandle>},
    {320, "DosQueryModuleName", 32, EntryAddress<Dos32QueryModuleName>},
    {321, "DosQueryProcAddr", 32, EntryAddress<Dos32QueryProcAddr>},
    {322, "DosFreeModule", 32, EntryAddress<Dos32FreeModule>},
    {323, "DosQueryAppType", 32, EntryAddress<Dos32QueryAppType>},  // from the ELF header
    {324, "DosCreateEventSem", 32, EntryAddress<Dos32CreateEventSem>},  // named or not
    {325, "DosOpenEventSem", 32, EntryAddress<Dos32OpenEventSem>},
    {326, "DosCloseEventSem", 32, EntryAddress<Dos32CloseEventSem>},
    {327, "DosResetEventSem", 32, EntryAddress<Dos32ResetEventSem>},
    {328, "DosPostEventSem", 32, EntryAddress<Dos32PostEventSem>},
    {329, "DosWaitEventSem", 32, EntryAddress<Dos32WaitEventSem>},
    {330, "DosQueryEventSem", 32, EntryAddress<Dos32QueryEventSem>},
    {331, "DosCreateMutexSem", 32, EntryAddress<Dos32CreateMutexSem>},  // robust process-shared mutexes
    {332, "DosOpenMutexSem", 32, EntryAddress<Dos32OpenMutexSem>},
    {333, "DosCloseMutexSem", 32, EntryAddress<Dos32CloseMutexSem>},
    {334, "DosRequestMutexSem", 32, EntryAddress<Dos32RequestMutexSem>},
    {335, "DosReleaseMutexSem", 32, EntryAddress<Dos32ReleaseMutexSem>},
    {336, "DosQueryMutexSem", 32, EntryAddress<Dos32QueryMutexSem>},
    {348, "DosQuerySysInfo", 32, EntryAddress<Dos32QuerySysInfo>},  // indices 1 to 26
    {362, "DosTmrQueryFreq", 32, EntryAddress<Dos32TmrQueryFreq>},  // 1193182 Hz
    {363, "DosTmrQueryTime", 32, EntryAddress<Dos32TmrQueryTime>},  // the monotonic clock
    {382, "DosSetRelMaxFH", 32, EntryAddress<Dos32SetRelMaxFH>},
};
// FirstBadRow gives the index of the first row that fails, or the number of rows when all pass, so
// equality with std::size means a good table. If the row of ordinal 154 were wrong, the result
// would be 1, the second row. As Rows is constexpr, the mistake stops the build and does not wait
// for a program to import the entry.
static_assert(OwnTables::FirstBadRow("DOSCALLS", Rows) == std::size(Rows),
              "a DOSCALLS row (the first number of the note, from 0) is not a line of ordinals.tsv, or repeats an ordinal or a name");

}  // namespace

// Rows has internal linkage, so other files reach the table through this function. The span points
// at the static array without copying it, stays valid for the life of the process and carries the
// length, so a new row needs no count changed anywhere here.
std::span<const OwnEntry> DoscallsEntries() { return Rows; }
