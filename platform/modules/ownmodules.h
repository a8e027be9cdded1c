// platform/modules/ownmodules.h — the modules that the layer provides itself (DOSCALLS, SESMGR, MSG, NLS,
// QUECALLS): tables of real entries with OS/2's calling conventions, found by name or by
// ordinal. Each module's table stands in its own file (owntables.h tells how to add a row).
#pragma once
#include <cstddef>
#include <span>

#include "platform/os2.h"

// One entry of an own module: a row of its module's table. A 32-bit entry is an extern "C"
// function with OS/2's 32-bit convention: arguments in 32-bit slots on the stack, pushed last
// to first, removed by the caller; result (an APIRET) in EAX; EBX, ESI, EDI, EBP kept; any
// stack alignment accepted. A 16-bit entry is far code in a code tile, with OS/2's 16-bit
// convention (PASCAL: words pushed first to last, removed by the callee; result in AX, DX 0):
// its address is flat, and it is called at FlatToTiled of it through CallTiled16, as
// DynamicLink's BIT16 calls are.
struct OwnEntry {
    ULONG ordinal;     // OS/2's ordinal of the entry (ordinals.tsv)
    const char* name;  // OS/2's name of the call
    ULONG bits;        // 32, or 16 for a 16-bit far entry
    PFN (*address)();  // the routine that serves it: gives the entry's address (a function, so
                       // that rows stay constexpr); null when the system cannot give it (16-bit
                       // code without LDT access)
};

// One own module: its name and its entries.
struct OwnModule {
    const char* name;                   // as OS/2 names it, upper case, without ".DLL"
    std::span<const OwnEntry> entries;  // in no particular order
};

// The own modules, in a fixed order: DOSCALLS, SESMGR, MSG, NLS, QUECALLS.
std::span<const OwnModule> OwnModules();

// The index in OwnModules() of the module that `name` names, or -1. A name matches whatever
// its case, with or without ".DLL"; a name with a directory part never does.
int FindOwnModule(const char* name);

// The address of an entry of own module `module`: by ordinal when `ordinal` is not 0, else
// by name (any case; the "Dos32" form of a "Dos" name of a 32-bit entry too, as in
// Dos32Sleep). Returns NO_ERROR, ERROR_INVALID_ORDINAL (no entry has the ordinal, or the
// entry cannot be given here; most 16-bit ordinals have no entry), ERROR_PROC_NOT_FOUND (no
// entry has the name, or it cannot be given) or ERROR_INVALID_PARAMETER (neither).
APIRET FindOwnEntry(int module, ULONG ordinal, const char* name, PFN* address);

// Maps the page of the own entries' stubs at PlatformLimits::OwnEntryStubs (once; later calls
// only answer). The 32-bit entries DosQueryProcAddr gives out are these stubs, the same address
// in every process that uses the layer; a 16-bit entry is given at its own address, which is
// this process's (another process finds no code there). False when the page cannot be had.
bool EnsureOwnEntryStubs();
// True when `address` is one of those stubs (the page exists in this process).
bool IsOwnEntryStub(const void* address);

// Whether `address` is an entry of an own module (its stub or its own address); if so its
// module index and its row.
bool OwnEntryOfAddress(const void* address, int* module, const OwnEntry** entry);

// The 16-bit DosQProcStatus entry (DOSCALLS ordinal 154): DosQProcStatus(PVOID16 buffer, USHORT
// size) of procstatus.h behind a far entry, loaded into a code tile on first use. Every tile
// the buffer touches must be described as data (else ERROR_INVALID_PARAMETER); like OS/2's
// entries it writes through the flat address, so a buffer may run on into the next tile. Null
// when the system gives no LDT access or memory is short.
PFN Dos16QProcStatusEntry();
