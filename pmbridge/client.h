// pmbridge/client.h — tamro's side of the bridge to Tamro2PM: the start-up handshake, requests,
// shared buffers, the calls carried out there, and the four PM built-ins.
#pragma once
#include <cstdint>

#include "platform/os2.h"

// Starts Tamro2PM unless it runs already: the request block and the semaphore, the session,
// the wait for its handles. Message 103 (with the failing call's code) when it cannot start, or
// 126 when the reason is known too (the shared services cannot be had, the helper ended or did
// not answer).
void EnsurePmStarted();

// One request: the command at offset 0 of the block (the other fields already there), the
// semaphore reset, the request message posted, the completion waited for. Message 104 when
// the semaphore fails, 127 with the reason when the request cannot be delivered or Tamro2PM
// ends before completing it.
void PmRequest(ULONG command);

// A new shared block of `size` bytes given to Tamro2PM, filled from `source` when not null.
// Message 67 when it cannot be had or given.
void* PmAllocShared(const void* source, ULONG size);

// Copies `length` bytes of `memory` back to `destination` (when both are non-zero), has
// Tamro2PM give up its access, then frees the block here.
void PmFreeShared(void* memory, void* destination, ULONG length);

// CallFlat32 and CallTiled16 carried out inside Tamro2PM: the same inputs and result. *fault is
// the signal of a fault inside the called entry (which Tamro2PM survives; the result is 0 then),
// else 0.
ULONG PmCall32(ULONG address, bool firstToLast, bool callerPops, ULONG count, const ULONG* values, int* fault);
ULONG PmCall16(ULONG address, bool firstToLast, bool callerPops, ULONG count, const USHORT* words, int* fault);

// Ends Tamro2PM (PMREQ_QUIT) and frees the block and the semaphore, when it was started.
void StopPmProgram();

// The process id, session id, frame window, switch handle and anchor block of Tamro2PM
// (started first).
struct PmProgramInfo {
    PID processId;
    ULONG sessionId;
    ULONG frame;
    ULONG switchHandle;
    ULONG anchor;
};
PmProgramInfo PmProgram();

// The built-ins' routines: PMDynamicLink, PMpeek, PMpoke (PMInfo is with Info).
void SystemPMDynamicLink();
void SystemPMpeek();
void SystemPMpoke();
