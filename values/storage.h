// values/storage.h — block-level helpers shared by the files of values/ (not a public contract).
// Relies on values/value.h.
#pragma once
#include <cstdint>

#include "values/value.h"

#include "base/messages.h"

// Bytes per element in data: the element size for 0 or 1 dimensions, a SubArraySlot above.
inline int32_t ElementWidth(const DataBlock* b) {
    return b->dimensions >= 2 ? static_cast<int32_t>(sizeof(SubArraySlot)) : b->elementSize;
}

// The index as an int32; message 67 when it lies outside (no such element can be allocated).
inline int32_t CheckedIndex(int64_t index) {
    if (index < INT32_MIN || index > INT32_MAX) [[unlikely]]
        ReportError(67);
    return static_cast<int32_t>(index);
}

// A new undefined (or typed) scalar block with refCount 0 and its element inside the block.
inline DataBlock* NewBlock(TypeCode type) {
    DataBlock* b = TakeBlock();
    b->refCount = 0;
    b->type = type;
    b->elementSize = ElementSizeOf(type);
    b->isString = 0;
    b->dimensions = 0;
    b->inlineElement.intValue = 0;
    b->data = reinterpret_cast<uint8_t*>(&b->inlineElement);
    b->count = 0;
    b->minIndex = 0;
    b->parents = nullptr;
    b->capacity = static_cast<int32_t>(sizeof(ScalarElement)) / b->elementSize;
    b->frontSpare = 0;
    if (type == TypeCode::Struct) b->inlineElement.members = NewMemberList();
    return b;
}

// Frees a block whose count reached 0: its sub-array references, member lists and data.
void DestroyBlock(DataBlock* b);

// EnsureRange without its fast checks.
void EnsureRangeSlow(DataBlock* b, int32_t first, int32_t n, bool exact);
// EnsureRangeSlow(b, index, 1, false) for an index that is not held, with the usual growth of
// a script array (one number next to either end, into spare room) done first and cheaply.
void GrowToIndex(DataBlock* b, int32_t index);

// Makes index exist in an array block (grow-only); nothing for a scalar block. The check is
// one unsigned comparison: held indices never pass INT32_MAX, so a wrapped difference below
// count means the index is held.
inline void EnsureIndex(DataBlock* b, int32_t index) {
    if (b->dimensions == 0) return;
    if (b->data == nullptr ||
        static_cast<uint32_t>(index) - static_cast<uint32_t>(b->minIndex) >= static_cast<uint32_t>(b->count))
        GrowToIndex(b, index);
}

// Address of the element at a held index, for any number of dimensions.
inline uint8_t* PositionAddress(DataBlock* b, int32_t index) {
    return b->data + static_cast<ptrdiff_t>(index - b->minIndex) * ElementWidth(b);
}

// ASCII letters folded to upper case, the case rule of every name comparison.

// Structure assignment in two steps, so that the value copied is the source as it was before
// the target changed (t.self = t, s = s.a): CopyMembers makes a deep copy of the defined
// members (numbers and structures copied, arrays shared) that belongs to no list yet;
// ReplaceMembers destroys the target's members and moves the copy in.
MemberList CopyMembers(const MemberList* source);
void ReplaceMembers(MemberList* target, MemberList* built);
// The two steps at once where they would leave the target's list as it is but for its numbers:
// both lists hold the same names in the same order, every member a whole number of one type in
// both, the target's members held by their list alone and not pinned. The numbers are copied
// into the target's own members (no Variable made or freed, MemberGeneration unchanged) and the
// result is true; otherwise nothing changes and the result is false.
bool CopyNumberMembersInPlace(MemberList* target, const MemberList* source);
