// platform/modules/doscalls16.cpp — the 16-bit entries of the layer's DOSCALLS: far code in a code tile of
// its own that goes over to 32-bit code on a flat stack and calls the layer. Relies on tiled.h, stack.h.
//
// A 16-bit entry is called as OS/2's 16-bit API is: a far call with the words on a 16-bit stack
// (PASCAL: the first argument pushed first, the callee removes the words), the result in AX.
// Its image is two instructions: a far jump into the flat code segment, and the far return
// that removes the words, which the 32-bit half jumps back to. The 32-bit half saves the
// caller's SS:SP and segment registers on a flat stack of its own (the caller's stack may be a
// small tile), reads the words through the flat address of the caller's stack, calls the
// layer and returns DX:AX = 0:result. Like CallTiled16 it is not re-entrant (one flat stack);
// a caller runs it with asynchronous signals blocked, as CallTiled16 does.
#include <cstddef>
#include <cstring>

#include "platform/memory/access.h"
#include "platform/modules/ownmodules.h"
#include "platform/process/procstatus.h"
#include "platform/memory/stack.h"
#include "platform/memory/tiled.h"

namespace {

// The bytes of the flat stack the 32-bit half runs on: the whole snapshot of /proc is built there.
constexpr size_t FlatStackBytes = 512 * 1024;

}  // namespace

extern "C" {

// What the machine code reads through CS (the flat code segment is readable); set once.
struct Doscalls16Record {
    ULONG flatStackTop;     // 0: one past the flat stack of the 32-bit half (16-byte aligned)
    USHORT flatData;        // 4: the flat data selector, for SS, DS and ES of 32-bit code
    USHORT unused0;
    ULONG returnOffset;     // 8: m16:32 far address of the image's far return: offset ...
    USHORT returnSelector;  // 12: ... and the 16-bit code selector of its tile
    USHORT unused1;
};
static_assert(offsetof(Doscalls16Record, flatData) == 4 && offsetof(Doscalls16Record, returnOffset) == 8 &&
                  offsetof(Doscalls16Record, returnSelector) == 12,
              "Doscalls16State has the layout the machine code reads");

[[gnu::used]] Doscalls16Record Doscalls16State;

// The 32-bit body of DosQProcStatus(PVOID16 buffer, USHORT size). As OS/2's own 16-bit entries
// do, it turns the far address into a flat one and writes there, so the buffer may run on into
// the next tile of the same object; every tile it touches must be one the layer describes as
// data (the selector one of its tile selectors), else ERROR_INVALID_PARAMETER and nothing is
// written; and every byte of the size it is told must be memory it may write, else
// ERROR_INVALID_ADDRESS (a size larger than the buffer).
[[gnu::used]] ULONG Dos16QProcStatusBody(ULONG buffer16_16, ULONG size) {
    ULONG flat = TiledToFlat(buffer16_16);
    if (((buffer16_16 >> 16) & 7) != 7) return ERROR_INVALID_PARAMETER;
    ULONG last = size > 0 ? flat + size - 1 : flat;
    for (ULONG tile = flat / PlatformLimits::TileSize; tile <= last / PlatformLimits::TileSize; ++tile)
        if (KindOfTile(tile * PlatformLimits::TileSize) != TileKind::Data) return ERROR_INVALID_PARAMETER;
    auto* buffer = reinterpret_cast<PVOID>(static_cast<uintptr_t>(flat));
    if (APIRET rc = CheckArgumentWrite(buffer, size)) return rc;
    return DosQProcStatus(buffer, static_cast<USHORT>(size));
}

extern const unsigned char Doscalls16Image[], Doscalls16ImageJumpSelector[], Doscalls16ImageReturn[],
    Doscalls16ImageEnd[];
}

asm(R"(
    .text
# The image, copied into a code tile: DosQProcStatus at offset 0.
    .globl Doscalls16Image, Doscalls16ImageJumpSelector, Doscalls16ImageReturn, Doscalls16ImageEnd
    .hidden Doscalls16Image, Doscalls16ImageJumpSelector, Doscalls16ImageReturn, Doscalls16ImageEnd
Doscalls16Image:
    .code16
    .byte 0x66, 0xEA                # far jump, 32-bit offset: into the flat code segment
    .long Dos16QProcStatusFlat
Doscalls16ImageJumpSelector:
    .word 0                         # the flat code selector, written at set-up
Doscalls16ImageReturn:
    lretw $6                        # the buffer's far address and the size
    .code32
Doscalls16ImageEnd:

    .p2align 4
    .type Dos16QProcStatusFlat, @function
# Entered by the far jump: CS flat; SS:SP (SP -> return IP, return CS, size, buffer offset,
# buffer selector), DS and ES still the caller's. Onto the flat stack before anything is pushed:
# with a 16-bit SS a push would wrap within the caller's tile.
Dos16QProcStatusFlat:
    movw %ss, %cx
    movzwl %sp, %edx
    movw %cs:Doscalls16State+4, %ax
    movw %ax, %ss
    movl %cs:Doscalls16State, %esp  # right after the load of SS: nothing runs between the two
    pushl %ecx                      # the caller's SS and SP, for the way back
    pushl %edx
    pushl %ds
    pushl %es
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
    movw %ax, %ds
    movw %ax, %es
    movzwl %cx, %eax                # the caller's words at (SS >> 3) * 65536 + SP
    shrl $3, %eax
    shll $16, %eax
    addl %edx, %eax
    movzwl 4(%eax), %ecx            # size
    movl 6(%eax), %edx              # buffer: offset in the low word, selector in the high word
    movl %esp, %ebp
    andl $-16, %esp
    subl $8, %esp
    pushl %ecx
    pushl %edx
    cld
    call Dos16QProcStatusBody
    movl %ebp, %esp
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    popl %es
    popl %ds
    popl %edx
    popl %ecx
    movw %cx, %ss
    movl %edx, %esp                 # SS:SP the caller's again
    xorl %edx, %edx                 # DX:AX = 0:result
    ljmpl *%cs:Doscalls16State+8
    .size Dos16QProcStatusFlat, .-Dos16QProcStatusFlat
)");

namespace {

// Loads the image into a code tile, makes the flat stack and fills Doscalls16State; the flat
// address of the image, or 0 when this system runs no 16-bit code or memory is short.
ULONG SetUpDoscalls16() {
    if (TiledMemoryStatus() != NO_ERROR) return 0;
    const size_t size = static_cast<size_t>(Doscalls16ImageEnd - Doscalls16Image);
    unsigned char image[16];
    static_assert(sizeof image >= 11, "the image is 11 bytes");
    if (size > sizeof image) return 0;
    memcpy(image, Doscalls16Image, size);
    USHORT flatCode, flatData;
    asm("movw %%cs, %0" : "=r"(flatCode));
    asm("movw %%ss, %0" : "=r"(flatData));
    memcpy(image + (Doscalls16ImageJumpSelector - Doscalls16Image), &flatCode, sizeof flatCode);
    StackRegion stack;
    if (!CreateStack(&stack, FlatStackBytes)) return 0;
    // At its one address in every process when it is free (an address from tamro then names
    // the same entry in Tamro2PM), anywhere else otherwise.
    ULONG code = PlatformLimits::Own16EntryTile;
    if (LoadTiledCodeAt(code, image, static_cast<ULONG>(size)) != NO_ERROR &&
        LoadTiledCode(image, static_cast<ULONG>(size), &code) != NO_ERROR)
        return 0;
    Doscalls16State.flatStackTop = static_cast<ULONG>(reinterpret_cast<uintptr_t>(stack.high)) & ~ULONG{15};
    Doscalls16State.flatData = flatData;
    ULONG back = FlatToTiled(code + static_cast<ULONG>(Doscalls16ImageReturn - Doscalls16Image));
    Doscalls16State.returnOffset = back & 0xFFFFu;
    Doscalls16State.returnSelector = static_cast<USHORT>(back >> 16);
    return code;
}

}  // namespace

PFN Dos16QProcStatusEntry() {
    static bool tried = false;
    static ULONG entry = 0;
    if (!tried) {
        tried = true;
        entry = SetUpDoscalls16();
    }
    return reinterpret_cast<PFN>(static_cast<uintptr_t>(entry));
}
