// platform/modules/modules.h — the OS/2 module services: DosLoadModule, DosQueryProcAddr, DosFreeModule
// and their kin, over the dynamic linker; the layer's own modules are found here too.
#pragma once
#include <cstddef>

#include "platform/os2.h"

// Loads a module and writes its handle (non-zero) to *handle; a module loaded again gets the
// same handle and one more use. The layer's own modules (DOSCALLS, SESMGR, MSG, NLS, QUECALLS: any case,
// with or without ".DLL", no directory part) need no loading. Any other name is an ELF shared
// object: '\' counts as '/', and the forms tried in turn are the name as given, name + ".so",
// "lib" + name + ".so" (the "lib" before the file name, after any directory), then the same
// three with the file name lower-cased; a name without '/' is searched for as the dynamic
// linker searches (LD_LIBRARY_PATH, the program's run path, the system directories).
// Imports are resolved at once (a module that needs a missing symbol fails here, not later).
// Returns NO_ERROR, or:
//   ERROR_FILE_NOT_FOUND (2): no form exists, or a module it needs does not (failName names it);
//   ERROR_BAD_EXE_FORMAT (193): a form exists but is no i386 shared object;
//   ERROR_PROC_NOT_FOUND (127): it needs a symbol that nothing loaded defines;
//   ERROR_INVALID_NAME, ERROR_FILENAME_EXCED_RANGE, ERROR_INVALID_PARAMETER,
//   ERROR_NOT_ENOUGH_MEMORY (PlatformLimits::LoadedModules modules are loaded).
// On failure failName (failLen bytes, may be null/0) receives the name of the object that
// could not be loaded, cut short and zero-terminated as it fits.
APIRET DosLoadModule(PSZ failName, ULONG failLen, PCSZ moduleName, PHMODULE handle);

// Finds an entry of a loaded module: by ordinal when `ordinal` is not 0, else by `name`.
// Own modules have the entries of their tables (platform/modules/ownmodules.h). ELF modules have no
// ordinals, and a name must be defined by the module itself (not merely by a module it uses);
// ExecutableModule exports nothing.
// Returns NO_ERROR, ERROR_INVALID_HANDLE, ERROR_INVALID_ORDINAL (182),
// ERROR_PROC_NOT_FOUND (127), or ERROR_INVALID_PARAMETER (no address, or neither way to look).
APIRET DosQueryProcAddr(HMODULE module, ULONG ordinal, PCSZ name, PFN* address);

// The bit size of `address`, an entry that DosQueryProcAddr gave: 32 or 16 for an entry of
// the layer's own modules, which know each entry's size; 0 for any other address (an ELF
// module's code may be of either kind, and nothing in the module tells which).
ULONG EntryBitSize(PFN address);

// Ends one use of a module; the last one unloads it and its handle goes invalid. Own modules
// stay loaded. NO_ERROR or ERROR_INVALID_HANDLE.
APIRET DosFreeModule(HMODULE module);

// Writes the module's file name (zero-terminated) into `buffer` of `length` bytes: the full
// path of a loaded ELF module, the executable's path for ExecutableModule, the name of an own
// module ("DOSCALLS"). NO_ERROR, ERROR_INVALID_HANDLE, ERROR_BAD_LENGTH (too small),
// ERROR_INVALID_PARAMETER (no buffer).
APIRET DosQueryModuleName(HMODULE module, ULONG length, PCHAR buffer);

// The handle of a module already loaded by DosLoadModule, found by any name DosLoadModule
// would take for it; nothing is loaded. NO_ERROR, ERROR_MOD_NOT_FOUND,
// ERROR_INVALID_PARAMETER.
APIRET DosQueryModuleHandle(PCSZ moduleName, PHMODULE handle);

// DLL code has one address in every OS/2 process; here each process loads its modules itself.
// These two let a second process find, in its own copy, the entry that an address names here.
//
// Describes `address`: the module it lies in (the full path of an ELF module, zero-terminated
// in `module` of `size` bytes) and its offset from the module's load base. For an entry of an
// own module, `module` is the module's name and the offset is the entry's ordinal: the
// entries live in each program's own image. NO_ERROR, ERROR_INVALID_ADDRESS (no module holds
// it, or it lies in the executable, which no other program can load), ERROR_BUFFER_OVERFLOW.
APIRET QueryModuleOfAddress(const void* address, char* module, size_t size, ULONG* offset);

// The other half: loads `module` (as DosLoadModule does; one more use, ended by DosFreeModule
// on *handle) and gives in *address the entry at `offset` (for an own module: the entry of
// that ordinal). The address must lie in an executable segment of the module, so a bad offset
// from another process cannot aim a call into data. NO_ERROR, a code of DosLoadModule or
// DosQueryProcAddr, or ERROR_INVALID_ADDRESS (then nothing stays loaded).
APIRET ResolveEntryInThisProcess(PCSZ module, ULONG offset, PHMODULE handle, PFN* address);

// The entry that `address` names in process `owner` (a process of the same user), in this
// process: the stub of an own module's entry as it is (it has one address everywhere); an
// address in an executable mapping of a module file in the owner (as /proc/<owner>/maps shows
// it) gives the same place in that module, loaded here (it stays loaded). NO_ERROR, a code of
// DosLoadModule, ERROR_INVALID_ADDRESS (no module file holds it there, or it is not code
// here) or ERROR_INVALID_PARAMETER.
APIRET ResolveForeignEntry(PID owner, ULONG address, PFN* local);

