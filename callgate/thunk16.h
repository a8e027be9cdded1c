// callgate/thunk16.h — the layout of Thunk16Return, the record of the 16-bit call in progress.
// Plain #defines: included by callgate.S and by callgate.cpp, which checks them against its struct.
#pragma once

#define T16_TARGET 0          /* 16:16 target: offset word, then selector word (m16:16) */
#define T16_EBP 4             /* the 32-bit side's EBP */
#define T16_ESP 8             /* the 32-bit side's ESP and SS, in the m16:32 form lss reads */
#define T16_SS 12
#define T16_REMEMBERED 16     /* ESP after the saves, before the words */
#define T16_STACK_SP 20       /* the 16-bit SS:SP, m16:32 for lss */
#define T16_STACK_SEL 24
#define T16_CODE_OFFSET 28    /* the 16-bit code object, m16:32 for the far jump into it */
#define T16_CODE_SEL 32
#define T16_SIZE 36
