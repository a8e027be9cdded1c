// callgate/callgate.h — the machine-level calls of DynamicLink: CallFlat32 into 32-bit code and
// CallTiled16 into 16-bit code. Shared by tamro and Tamro2PM; relies on platform/ only.
#pragma once
#include "platform/os2.h"

// Calls the 32-bit entry at the flat `address` with `count` 32-bit slots as its arguments and
// returns what it leaves in EAX. The slots are pushed from slot 0 to slot count-1 when
// `firstToLast` (PASCAL), else from the last to slot 0 (CDECL, STDCALL); with `callerPops`
// (CDECL) they are removed after the call, otherwise the callee removes them. The stack is
// 16-byte aligned at the call, as i386 Linux code expects. Whatever the callee does to the
// stack pointer (a wrong convention pops too much or too little), the caller's stack is put
// back as it was, and EFLAGS, EBX, ECX, EDX, ESI, EDI are restored; a float the callee left
// on the x87 stack is dropped (its result in EAX is then meaningless). The callee must keep
// EBP, as every one of the three conventions does. Pushes 4 * count bytes on the current
// stack: the caller bounds count. Re-entrant.
extern "C" ULONG CallFlat32(ULONG address, bool firstToLast, bool callerPops, ULONG count, const ULONG* slots);

// Whether CallTiled16 can make a call to the 16:16 `address` with `wordCount` words, making it
// possible on the way: the 16-bit code object and the low stack exist, the target's tile has
// a code descriptor. NO_ERROR, ERROR_NOT_SUPPORTED (the system gives no LDT access: 16-bit
// code cannot run here), ERROR_INVALID_PARAMETER (more than PlatformLimits::Tiled16MaxWords
// words), ERROR_INVALID_ADDRESS (the selector is not one of the layer's tile selectors — a
// call gate, for one, which Linux does not offer — or the target lies at 0), or
// ERROR_NOT_ENOUGH_MEMORY. Repeated calls for the same tile cost little.
APIRET PrepareTiled16Call(ULONG address16_16, ULONG wordCount);

// Calls the 16-bit far entry at the 16:16 `address16_16` with `wordCount` 16-bit words as its
// arguments: from word 0 up when `firstToLast` (PASCAL), else from the last word down (CDECL,
// STDCALL). Returns DX * 65536 + AX as the callee leaves them. The call runs on a 16-bit
// stack (SS a data selector of a tile in the low 512 MB, SP never 0 at the start): the
// current stack when it lies in the low 512 MB — where the words move to the top of the next
// lower tile when fewer than PlatformLimits::Tiled16StackRoom bytes besides them are left in
// the current one — else the layer's own low stack, a tile of its own. Asynchronous signals
// are blocked during the call. Afterwards SS:ESP is what it was, whatever the callee left of
// the words (so `callerPops` changes nothing), and EFLAGS, the general registers and DS, ES,
// FS, GS are restored. When PrepareTiled16Call refuses the call, nothing is called and the
// result is 0. Not re-entrant: the callee must not call back into code that makes a 16-bit
// call (the saved state lives in one static record, Thunk16Return).
ULONG CallTiled16(ULONG address16_16, bool firstToLast, bool callerPops, ULONG wordCount, const USHORT* words);
