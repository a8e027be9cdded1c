// callgate/callgate.S — the machine-level call routines: CallFlat32, and the core of CallTiled16
// with its 15-byte 16-bit code object. i386, GNU as; relies on the LDT selectors platform/ makes.

#include "callgate/thunk16.h"

// A selector of the LDT with privilege 3 for the tile holding a flat address: (address >> 16) * 8 + 7.
#define TILE_SELECTOR_BITS 7
#define TILED_SPACE 0x20000000      /* the low 512 MB, as far as the LDT reaches */
#define STACK_ROOM 0x1000           /* PlatformLimits::Tiled16StackRoom */
#define STACK_TOP_GAP 16            /* below a tile boundary, so SP never starts at 0 */

// Empties the x87 register stack (TOP back to 0, freed registers) when a callee left values
// on it, as a function that returns a float does: the next x87 code would find it full.
// Uses %ax.
.macro EmptyX87Stack
1:  fnstsw %ax
    testw $0x3800, %ax              // TOP, bits 11-13: 0 when nothing was left
    jz 2f
    ffree %st(0)
    fincstp
    jmp 1b
2:
.endm

    .text

// ULONG CallFlat32(ULONG address, bool firstToLast, bool callerPops, ULONG count, const ULONG* slots)
    .globl CallFlat32
    .type CallFlat32, @function
    .p2align 4
CallFlat32:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    pushfl                          // -4(%ebp)
    pushl %esi                      // -8
    pushl %edi                      // -12
    pushl %ebx                      // -16
    pushl %ecx                      // -20
    pushl %edx                      // -24
    movl 20(%ebp), %ecx             // count
    movl 24(%ebp), %esi             // slots
    // Lower ESP so that it is 16-byte aligned once the slots are pushed: the i386 ABI of Linux
    // code wants that at a call, and a callee compiled for it may keep SSE values on the stack.
    leal 0(,%ecx,4), %eax
    movl %esp, %edx
    subl %eax, %edx
    andl $-16, %edx
    addl %eax, %edx
    movl %edx, %esp
    testl %ecx, %ecx
    jz 3f
    cmpb $0, 12(%ebp)               // firstToLast (a bool: only its low byte counts)
    je 2f
    xorl %edx, %edx
1:  pushl (%esi,%edx,4)             // slot 0 first: it ends up deepest (PASCAL)
    incl %edx
    cmpl %ecx, %edx
    jb 1b
    jmp 3f
2:  pushl -4(%esi,%ecx,4)           // the last slot first: slot 0 ends up on top
    decl %ecx
    jnz 2b
3:  call *8(%ebp)
    cmpb $0, 16(%ebp)               // callerPops
    je 4f
    movl 20(%ebp), %ecx
    leal (%esp,%ecx,4), %esp
4:  movl %eax, %ebx
    EmptyX87Stack
    movl %ebx, %eax
    // From the frame, not from what the callee left: a callee of another convention than the
    // one given pops too much or too little, and the caller must not notice.
    leal -24(%ebp), %esp
    popl %edx
    popl %ecx
    popl %ebx
    popl %edi
    popl %esi
    popfl
    popl %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc
    .size CallFlat32, .-CallFlat32

// ULONG CallTiled16Machine(ULONG target16_16, bool firstToLast, ULONG wordCount,
//                          const USHORT* words, ULONG lowStackTop)
// The 16-bit call itself; CallTiled16 (callgate.cpp) has made the descriptors, blocked the
// signals and chosen the stack: lowStackTop is the top of the layer's low stack, or 0 to
// stay on the current stack, which then lies in the low 512 MB.
    .globl CallTiled16Machine
    .hidden CallTiled16Machine
    .type CallTiled16Machine, @function
    .p2align 4
CallTiled16Machine:
    .cfi_startproc
    pushl %ebp
    .cfi_def_cfa_offset 8
    .cfi_offset %ebp, -8
    movl %esp, %ebp
    .cfi_def_cfa_register %ebp
    // 1. Save EBP (above), EFLAGS, the general registers and the segment registers, and
    // remember ESP before any word is pushed.
    pushfl
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ecx
    pushl %edx
    pushl %ds
    pushl %es
    pushl %fs
    pushl %gs
    movl %esp, Thunk16Return+T16_REMEMBERED
    cld
    movl 16(%ebp), %ecx             // wordCount
    movl 20(%ebp), %esi             // words
    movl 24(%ebp), %eax             // lowStackTop
    testl %eax, %eax
    jz 1f
    movl %eax, %esp                 // the normal thread stack lies too high to be tiled
1:
    // 2. The tile-boundary rule, while SS is the program's flat data selector: when the words
    // and STACK_ROOM bytes do not fit below ESP in its tile, the words go to the top of the
    // next lower tile, STACK_TOP_GAP bytes below its end (SP never 0: the callee's first push
    // would wrap to the top of this tile, over the caller's frames).
    movw %ss, %ax
    movw %ds, %dx
    cmpw %ax, %dx
    jne 2f
    movzwl %sp, %eax
    leal STACK_ROOM(,%ecx,2), %edx
    cmpl %edx, %eax
    jae 2f
    andl $0xFFFF0000, %esp
    subl $STACK_TOP_GAP, %esp
2:
    // 3. The words, as 16-bit pushes.
    testl %ecx, %ecx
    jz 5f
    cmpb $0, 12(%ebp)               // firstToLast
    je 4f
    xorl %edx, %edx
3:  pushw (%esi,%edx,2)
    incl %edx
    cmpl %ecx, %edx
    jb 3b
    jmp 5f
4:  pushw -2(%esi,%ecx,2)
    decl %ecx
    jnz 4b
5:
    // 4. The target and the 32-bit side's EBP, ESP and SS into Thunk16Return.
    movl 8(%ebp), %eax
    movl %eax, Thunk16Return+T16_TARGET
    movl %ebp, Thunk16Return+T16_EBP
    movl %esp, Thunk16Return+T16_ESP
    movw %ss, Thunk16Return+T16_SS
    // 5. SS:SP = FlatToTiled(ESP), loaded at once with lss: no instruction runs with one of
    // the two changed and the other not.
    movl %esp, %eax
    shrl $16, %eax
    leal TILE_SELECTOR_BITS(,%eax,8), %eax
    movw %ax, Thunk16Return+T16_STACK_SEL
    movzwl %sp, %eax
    movl %eax, Thunk16Return+T16_STACK_SP
    lss Thunk16Return+T16_STACK_SP, %esp
    // 6. Into the 16-bit code object, which far-calls the target and far-jumps back here.
    ljmpl *Thunk16Return+T16_CODE_OFFSET
    .globl Thunk16Continue
    .hidden Thunk16Continue
Thunk16Continue:
    // 7. Back in 32-bit code with the callee's DS and ES, and SS still 16-bit: the record is
    // read through CS, whose flat code segment is readable.
    movzwl %ax, %eax
    shll $16, %edx
    orl %edx, %eax
    lss %cs:Thunk16Return+T16_ESP, %esp
    movl %cs:Thunk16Return+T16_EBP, %ebp
    movl %cs:Thunk16Return+T16_REMEMBERED, %esp   // whatever the callee left of the words
    popl %gs
    popl %fs
    popl %es
    popl %ds
    movl %eax, %ebx
    EmptyX87Stack
    movl %ebx, %eax
    popl %edx
    popl %ecx
    popl %edi
    popl %esi
    popl %ebx
    popfl
    popl %ebp
    .cfi_def_cfa %esp, 4
    ret
    .cfi_endproc
    .size CallTiled16Machine, .-CallTiled16Machine

    .data
    .p2align 2
// The state of the one 16-bit call that may be in progress (CallTiled16 is not re-entrant).
    .globl Thunk16Return
    .hidden Thunk16Return
    .type Thunk16Return, @object
Thunk16Return:
    .fill T16_SIZE, 1, 0            // T16_CODE_OFFSET and T16_CODE_SEL are set by callgate.cpp
    .size Thunk16Return, .-Thunk16Return

// The image of the 16-bit code object, copied by callgate.cpp into a code tile of its own
// with the flat code selector written into its last word. It runs with DS still flat.
    .globl Thunk16Code, Thunk16CodeSelector, Thunk16CodeEnd
    .hidden Thunk16Code, Thunk16CodeSelector, Thunk16CodeEnd
Thunk16Code:
    .code16
    addr32 lcallw *Thunk16Return+T16_TARGET   // far call through the stored 16:16 target
    .byte 0x66, 0xEA                          // far jump, 32-bit operand: to Thunk16Continue
    .long Thunk16Continue
Thunk16CodeSelector:
    .word 0
    .code32
Thunk16CodeEnd:

    .section .note.GNU-stack,"",@progbits
