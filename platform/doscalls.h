// platform/doscalls.h — the modules that the layer provides itself (DOSCALLS, SESMGR, MSG, NLS):
// tables of real 32-bit entries with OS/2's calling convention, found by name or by ordinal.
#pragma once
#include <cstddef>
#include <span>

#include "platform/os2.h"

// One entry of an own module. Every entry is an extern "C" function with OS/2's 32-bit
// convention: arguments in 32-bit slots on the stack, pushed last to first, removed by the
// caller; result (an APIRET) in EAX; EBX, ESI, EDI, EBP kept; any stack alignment accepted.
struct OwnEntry {
    ULONG ordinal;     // OS/2's ordinal of the 32-bit entry (doscalls-ordinals.tsv)
    const char* name;  // OS/2's name of the call
    PFN (*address)();  // gives the entry's address (a function, so that rows stay constexpr)
};

// One own module: its name and its entries.
struct OwnModule {
    const char* name;                   // as OS/2 names it, upper case, without ".DLL"
    std::span<const OwnEntry> entries;  // in no particular order
};

// The own modules, in a fixed order: DOSCALLS, SESMGR, MSG, NLS.
std::span<const OwnModule> OwnModules();

// The index in OwnModules() of the module that `name` names, or -1. A name matches whatever
// its case, with or without ".DLL"; a name with a directory part never does.
int FindOwnModule(const char* name);

// The address of an entry of own module `module`: by ordinal when `ordinal` is not 0, else
// by name (any case; the "Dos32" form of a "Dos" name too, as in Dos32Sleep). Returns
// NO_ERROR, ERROR_INVALID_ORDINAL (no entry has the ordinal; 16-bit ordinals have no entry
// here), ERROR_PROC_NOT_FOUND (no entry has the name) or ERROR_INVALID_PARAMETER (neither).
APIRET FindOwnEntry(int module, ULONG ordinal, const char* name, PFN* address);

// Maps the page of the own entries' stubs at PlatformLimits::OwnEntryStubs (once; later calls
// only answer). The entries DosQueryProcAddr gives out are these stubs, the same address in
// every process that uses the layer. False when the page cannot be had there.
bool EnsureOwnEntryStubs();
// True when `address` is one of those stubs (the page exists in this process).
bool IsOwnEntryStub(const void* address);

// Whether `address` is an entry of an own module (its stub or its own address); if so its
// module index and ordinal.
bool OwnEntryOfAddress(const void* address, int* module, ULONG* ordinal);
