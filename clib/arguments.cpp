// clib/arguments.cpp — argument texts and results shared by the C library family files.
// Relies on the value model (Resolve, EnsureRange, StoreElements) and SetResult.
#include "clib/arguments.h"

#include <cstring>

#include "builtins/builtin.h"
#include "base/messages.h"
#include "interp/call.h"

char* StringTextSlow(Variable* v) {
    DataBlock* block;
    int32_t index;
    Resolve(v, &block, &index);
    if (block->isString && block->count > 0 && block->data[block->count - 1] != 0) EnsureTerminator(block);
    return reinterpret_cast<char*>(ElementAddress(block, index));
}

int32_t ArraySize(const Variable* v) { return GetSpan(v, nullptr) + 1; }

Variable* NewString(const char* text, size_t length) {
    if (length >= INT32_MAX) ReportError(67);
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
    int32_t n = static_cast<int32_t>(length);
    uint8_t* data = GrowView(v, 0, n + 1);
    if (n > 0) std::memcpy(data, text, length);
    data[n] = 0;
    MarkString(v->block);
    return v;
}

void SetArrayResult(Variable* array) {
    if (IsHeldArray(array)) {
        // A whole view whose start is held: MakeReference would only take a reference to the
        // block for a new Variable at the same place.
        Variable* v = AllocateVariable();
        RetainBlock(array->block);
        v->name = nullptr;
        v->block = array->block;
        v->offset = array->offset;
        v->isElement = 0;
        SetResult(v, ResultMode::Temporary);
        return;
    }
    SetResult(MakeReference(nullptr, nullptr, array, 0, false), ResultMode::Temporary);
}

void SetSingleResult(double value) { SetNumberResult(FloatNumber(static_cast<float>(value))); }

uint8_t* GrowViewSlow(Variable* v, int32_t first, int32_t n, DataBlock** block) {
    DataBlock* b;
    int32_t index;
    Resolve(v, &b, &index);
    int64_t start = static_cast<int64_t>(index) + first;
    if (start < INT32_MIN || start + n - 1 > INT32_MAX) ReportError(67);
    // A range already held needs no growth (EnsureRange would leave it as it is).
    if (b->data == nullptr || b->dimensions == 0 || start < b->minIndex ||
        start + n > static_cast<int64_t>(b->minIndex) + b->count)
        EnsureRange(b, static_cast<int32_t>(start), n, false);
    if (block != nullptr) *block = b;
    return ElementAddress(b, static_cast<int32_t>(start));
}

char* MarkTextSlow(Variable* v) {
    DataBlock* block;
    int32_t index;
    Resolve(v, &block, &index);
    MarkString(block);
    if (block->count > 0 && block->data[block->count - 1] != 0) EnsureTerminator(block);
    return reinterpret_cast<char*>(ElementAddress(block, index));
}
