// clib/arguments.h — argument texts and results shared by the C library family files.
// Relies on the value model and the built-in framework's result slot.
#pragma once
#include <cstddef>
#include <cstdint>

#include "builtins/builtin.h"
#include "values/value.h"

// The text of a byte-array argument from its view start. A block marked as a string whose
// last byte is not zero (its span was cut since it was marked) is terminated again first,
// so the text never runs past the block.
char* StringTextSlow(Variable* v);
inline char* StringText(Variable* v) {
    if (IsHeldString(v)) return HeldText(v);
    if (char* row = HeldRowText(v)) return row;
    return StringTextSlow(v);
}

// Number of elements from the view start to the end of the array (maximum index + 1).
int32_t ArraySize(const Variable* v);

// A new one-dimensional byte array holding length bytes of text and a terminating zero,
// marked as a string.
Variable* NewString(const char* text, size_t length);

// The result is the array itself, shared as a copy of an array is (a view on the same block
// at the same place), made without the temporary block a general copy goes through.
void SetArrayResult(Variable* array);

// The float result of a computation done in double: narrowed to single precision.
void SetSingleResult(double value);

// Makes view indices first .. first + n - 1 of a one-dimensional array exist (n > 0) and
// returns the address of view index first; block receives the block written to, when asked.
// Message 67 when the range leaves 32 bits. A held range of a held byte array is found inline.
uint8_t* GrowViewSlow(Variable* v, int32_t first, int32_t n, DataBlock** block);
inline uint8_t* GrowView(Variable* v, int32_t first, int32_t n, DataBlock** block = nullptr) {
    if (IsHeldArray(v) && first >= 0 && n > 0) {
        DataBlock* b = v->block;
        uint32_t at = static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex);
        if (at + static_cast<uint64_t>(first) + static_cast<uint32_t>(n) <= static_cast<uint32_t>(b->count)) {
            if (block != nullptr) *block = b;
            return b->data + at + static_cast<uint32_t>(first);
        }
    }
    return GrowViewSlow(v, first, n, block);
}

// Marks the array a Variable denotes as a string (terminating it) and returns its text.
char* MarkTextSlow(Variable* v);
inline char* MarkText(Variable* v) {
    if (IsHeldString(v)) return HeldText(v);
    if (char* row = HeldRowText(v)) return row;
    return MarkTextSlow(v);
}

// The current calendar time (seconds since 1970, from the local date and time through the
// C library's time-zone rules), -1 when the clock cannot be read; hundredths receives the
// hundredths of the current second when asked.
int32_t CurrentCalendarTime(uint8_t* hundredths);

// Routines of table 5, defined with their families (math and stdlib).
void Assert();
void AssertErrno();
