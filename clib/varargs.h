// clib/varargs.h — va_list records: a snapshot of a running call frame and a position.
// Used by va_start/va_arg/va_end and by the v-forms of the formatted I/O functions.
#pragma once
#include <cstdint>

#include "builtins/builtin.h"

// The 20 bytes a va_list variable holds from its element 0: a copy of a CallFrame and the
// 0-based position of the next argument. nextIndex at offset 16 is visible to scripts.
struct VaListRecord {
    CallFrame frame;     // offsets 0, 4, 8, 12: stack, argument count, name, link
    uint32_t nextIndex;  // offset 16
};
static_assert(sizeof(VaListRecord) == 20, "a va_list record is 20 bytes");
static_assert(__builtin_offsetof(VaListRecord, nextIndex) == 16, "nextIndex lies at offset 16");

// Copies the frame of the script function that called the running built-in; nextIndex 0.
void CaptureCallerFrame(VaListRecord* record);
// The record's argument count minus its position.
int32_t VaRemaining(const VaListRecord* record);
// Argument nextIndex + offset (0-based) of the captured frame, checked against the
// requirement (messages 45 and 111 name the captured function).
Variable* VaArgument(const VaListRecord* record, int32_t offset, Requirement requirement);
// VaArgument(record, 0, AnyValue), then the position moves on by one.
Variable* VaNext(VaListRecord* record);
// When v is a one-dimensional byte array of at least 20 bytes: copies its record into
// record and returns the address of its element 0. Otherwise null, or message 87 with
// report. A record whose frame is not one of the calls still running is message 87 always.
uint8_t* AsVaList(Variable* v, bool report, VaListRecord* record);
