// interp/plan/place.h — where an access path leads: the element of an array of any shape or
// the member of a structure that "a[i][j].m" denotes, found without a Variable per step.
// Private to interp/plan/.
#pragma once
#include <cstring>

#include "interp/plan/plan.h"

// A numeric scalar a path leads to: a Variable (a whole scalar, a member, an element reference
// the path began with), or element `position` (counted from the first element held) of a
// one-dimensional block.
struct Place {
    Variable* variable;
    DataBlock* block;
    int32_t position;
};

// Where view index `index` of block b, viewed from `offset`, stands among the elements held
// (counted from the first): false when the element is not held, or the index leaves 32 bits.
// In 32 bits, as MakeReference judges it: the indices a block holds never leave them.
[[gnu::always_inline]] inline bool HeldAt(const DataBlock* b, int32_t offset, int32_t index, uint32_t* at) {
    int32_t i;
    if (__builtin_add_overflow(offset, index, &i)) return false;
    *at = static_cast<uint32_t>(i) - static_cast<uint32_t>(b->minIndex);
    return *at < static_cast<uint32_t>(b->count);
}

// The member of site in list, found again only when the list or its members changed.
[[gnu::always_inline]] inline Variable* SiteMember(MemberList* list, const Accessor& a) {
    if (list == a.cache.list && a.cache.generation == MemberGeneration) [[likely]]
        return a.cache.member;
    Variable* m = LookupMemberAt(list, a.site, &a.place);
    if (m != nullptr) a.cache = {list, m, MemberGeneration};
    return m;
}

// "x[i]", "x[i][j]", ... (indices only) of a whole array of numbers of as many dimensions: the
// element, found through the rows' slots without the path walk. False where FollowPath must
// decide.
[[gnu::always_inline]] inline bool IndexedElement(const Variable* v, const Number* indices, int32_t count, Place* out) {
    const DataBlock* b = v->block;
    if (v->isElement || b->dimensions != count || b->type < TypeCode::Byte) return false;
    int32_t offset = v->offset;
    for (int32_t k = 0;; ++k) {
        uint32_t at;
        if (b->data == nullptr || !HeldAt(b, offset, NumberAsInt(indices[k]), &at)) return false;
        if (k == count - 1) {
            *out = {nullptr, const_cast<DataBlock*>(b), static_cast<int32_t>(at)};
            return true;
        }
        const SubArraySlot& slot = reinterpret_cast<const SubArraySlot*>(b->data)[at];
        b = slot.block;
        offset = slot.offset;
    }
}

// Follows the path from v, taking the indices in order, to a numeric scalar: false wherever the
// general walk would do more than find it (an element or member that does not exist yet, which
// the walk makes; a null array; an index of a scalar; a member of what is no structure) or
// where the value is no number. Nothing is changed either way.
inline bool FollowPath(Variable* v, const Accessor* path, int32_t length, const Number* indices, Place* out) {
    // The state: a Variable (v), or an array view (block dims >= 1, offset), or an element of a
    // one-dimensional block (block, position).
    DataBlock* b = nullptr;
    int32_t offset = 0;
    bool element = false;
    for (int32_t k = 0; k < length; ++k) {
        const Accessor& a = path[k];
        if (a.isIndex) {
            if (v != nullptr) {
                b = v->block;
                if (!v->isElement) {
                    if (b->dimensions == 0) return false;
                    offset = v->offset;
                } else {
                    // An element reference into a block of two or more dimensions stands for its row.
                    if (b->dimensions < 2 || b->data == nullptr) return false;
                    uint32_t p = static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex);
                    if (p >= static_cast<uint32_t>(b->count)) return false;
                    const SubArraySlot& slot = reinterpret_cast<const SubArraySlot*>(b->data)[p];
                    b = slot.block;
                    offset = slot.offset;
                }
                v = nullptr;
            } else if (element) {
                return false;  // an index of a scalar element
            }
            uint32_t p;
            if (b->data == nullptr || !HeldAt(b, offset, NumberAsInt(*indices++), &p)) return false;
            if (b->dimensions >= 2) {
                const SubArraySlot& slot = reinterpret_cast<const SubArraySlot*>(b->data)[p];
                b = slot.block;
                offset = slot.offset;
            } else {
                offset = static_cast<int32_t>(p);
                element = true;
            }
        } else {
            MemberList* list;
            if (v != nullptr) {
                if (!IsScalar(v) || v->block->type != TypeCode::Struct) return false;
                list = MembersOf(v);
            } else if (element && b->type == TypeCode::Struct) {
                list = reinterpret_cast<MemberList**>(b->data)[offset];
            } else {
                return false;
            }
            v = SiteMember(list, a);
            if (v == nullptr) return false;
            element = false;
        }
    }
    if (v != nullptr) {
        if (v->block->dimensions != v->isElement || v->block->type < TypeCode::Byte) return false;
        *out = {v, nullptr, 0};
        return true;
    }
    if (!element || b->type < TypeCode::Byte) return false;
    *out = {nullptr, b, offset};
    return true;
}

// The numbers of a path's indices, in order; false when a plan declines.
inline bool RunPathIndices(ScriptFunction* context, const AccessPath& path, Number* indices) {
    for (int32_t k = 0; k < path.indexCount; ++k)
        if (!RunPlan(context, path.indices[k], &indices[k])) return false;
    return true;
}

// What the walk's EvaluateIndex and EvaluateMember leave for the path from v, an lvalue (the
// indices taken in order): the member itself, pinned as the walk pins it (*ownership
// PinsMember), or a new element reference (OwnsTokenAndVariable) into the block the last index
// was applied to. False, with nothing changed, wherever the walk would make or grow something
// (an undefined variable or element made an array or structure, an element or member that
// does not exist yet, a null array) or report a message. The intermediate references the walk
// makes and drops change nothing, so none is made.
inline bool PathReference(Variable* v, const Accessor* path, int32_t length, const Number* indices, Variable** out,
                          Ownership* ownership) {
    // Where the walk stands: the handle it holds ({block, offset, isElement}), and the member
    // Variable when that handle is a member's own.
    DataBlock* b = v->block;
    int32_t offset = v->offset;
    bool isElement = v->isElement != 0;
    Variable* member = nullptr;
    for (int32_t k = 0; k < length; ++k) {
        const Accessor& a = path[k];
        if (a.isIndex) {
            // MakeReference of the handle, delta places on: a scalar is no array (message 34, or
            // the walk raises an undefined one); an element reference stands for its row.
            if (b->dimensions == (isElement ? 1 : 0)) return false;
            if (isElement) {
                uint32_t p = static_cast<uint32_t>(offset) - static_cast<uint32_t>(b->minIndex);
                if (b->data == nullptr || p >= static_cast<uint32_t>(b->count)) return false;
                const SubArraySlot& slot = reinterpret_cast<const SubArraySlot*>(b->data)[p];
                b = slot.block;
                offset = slot.offset;
                // Resolve makes the row's start exist in it.
                if (b->data != nullptr &&
                    static_cast<uint32_t>(offset) - static_cast<uint32_t>(b->minIndex) >= static_cast<uint32_t>(b->count))
                    return false;
            }
            int32_t at;
            if (b->data == nullptr || __builtin_add_overflow(offset, NumberAsInt(*indices++), &at) ||
                static_cast<uint32_t>(at) - static_cast<uint32_t>(b->minIndex) >= static_cast<uint32_t>(b->count))
                return false;
            offset = at;
            isElement = true;
            member = nullptr;
        } else {
            // The member of a structure scalar that has it.
            if (b->dimensions != (isElement ? 1 : 0) || b->type != TypeCode::Struct) return false;
            MemberList* list = b->inlineElement.members;
            if (isElement) {
                // MembersOf makes an element that is not held exist.
                uint32_t p = static_cast<uint32_t>(offset) - static_cast<uint32_t>(b->minIndex);
                if (b->data == nullptr || p >= static_cast<uint32_t>(b->count)) return false;
                list = reinterpret_cast<MemberList**>(b->data)[p];
            }
            member = SiteMember(list, a);
            if (member == nullptr) return false;
            b = member->block;
            offset = member->offset;
            isElement = member->isElement != 0;
        }
    }
    if (member != nullptr) {
        PinMember(member);
        *out = member;
        *ownership = Ownership::PinsMember;
        return true;
    }
    Variable* reference = AllocateVariable();
    reference->name = nullptr;
    reference->block = b;
    reference->offset = offset;
    reference->isElement = 1;
    RetainBlock(b);
    *out = reference;
    *ownership = Ownership::OwnsTokenAndVariable;
    return true;
}

// The element reference {block, index} as a new Variable, which takes over a reference to the
// block that the caller holds.
inline Variable* ElementVariable(DataBlock* block, int32_t index) {
    Variable* v = AllocateVariable();
    v->name = nullptr;
    v->block = block;
    v->offset = index;
    v->isElement = 1;
    return v;
}

inline Number ReadPlace(const Place& p) {
    if (p.variable != nullptr) return ReadNumber(p.variable);
    const DataBlock* b = p.block;
    Number n;
    n.type = b->type;
    if (b->type == TypeCode::Byte)
        n.i = b->data[p.position];
    else
        memcpy(&n.i, b->data + static_cast<size_t>(p.position) * 4, 4);
    return n;
}

// Writes a number of the place's own type.
inline void WritePlace(const Place& p, Number n) {
    if (p.variable != nullptr) {
        WriteNumber(p.variable, n);
        return;
    }
    DataBlock* b = p.block;
    if (b->type == TypeCode::Byte) {
        b->data[p.position] = static_cast<uint8_t>(n.i);
        // A string keeps its zero byte last.
        if (b->isString && b->data[b->count - 1] != 0) EnsureTerminator(b);
    } else {
        memcpy(b->data + static_cast<size_t>(p.position) * 4, &n.i, 4);
    }
}

// The numeric scalar the path (of pathLength accessors, count of them indices) leads to from the
// variable of token t, the indices being the numbers at indices[0 .. count - 1].
[[gnu::always_inline]] inline bool ReadPath(ScriptFunction* context, CodeToken* t, const Accessor* path,
                                            int32_t pathLength, int32_t count, const Number* indices,
                                            Number* value) {
    Variable* v = PlainVariable(context, t);
    if (v == nullptr) return false;
    if (pathLength == 1 && count == 0) {
        // "s.m" of a whole structure: its member, found again only when the list changed.
        const DataBlock* b = v->block;
        if (v->isElement || b->dimensions != 0 || b->type != TypeCode::Struct) return false;
        const Variable* m = SiteMember(b->inlineElement.members, path[0]);
        return m != nullptr && ReadScalarNumber(m, value);
    }
    Place place;
    if (count == pathLength && IndexedElement(v, indices, count, &place)) [[likely]] {
        // Elements of a whole array of numbers, the commonest access: read in place.
        const DataBlock* b = place.block;
        value->type = b->type;
        if (b->type == TypeCode::Byte)
            value->i = b->data[place.position];
        else
            value->i = reinterpret_cast<const int32_t*>(b->data)[place.position];
        return true;
    }
    if (pathLength == 2 && count == 1 && path[0].isIndex) {
        // "x[i].m" of a whole array of structures: the element's member list, then the member.
        const DataBlock* b = v->block;
        if (!v->isElement && b->dimensions == 1 && b->type == TypeCode::Struct && b->data != nullptr) {
            uint32_t at;
            if (!HeldAt(b, v->offset, NumberAsInt(indices[0]), &at)) return false;
            const Variable* m = SiteMember(reinterpret_cast<MemberList* const*>(b->data)[at], path[1]);
            return m != nullptr && ReadScalarNumber(m, value);
        }
    }
    if (!FollowPath(v, path, pathLength, indices, &place)) return false;
    *value = ReadPlace(place);
    return true;
}

// A NullTest (v == 0 or v != 0 by code, the variable of token t): CompareValues with the number
// 0, a number by its value (a float NaN equals nothing), an array by whether it is null;
// anything else is left to the walk (false).
[[gnu::always_inline]] inline bool NullTest(ScriptFunction* context, const CodeToken* t, int32_t code, int32_t* truth) {
    const Variable* v = PlainVariable(context, t);
    if (v == nullptr) return false;
    bool isZero;
    Number x;
    if (ReadScalarNumber(v, &x))
        isZero = CompareNumbers(x, IntNumber(0)) == 0;
    else if (v->block->dimensions != v->isElement && IsPlainArray(v))
        isZero = v->block->data == nullptr;
    else
        return false;
    *truth = (code == TokenCode::Equal) == isZero;
    return true;
}
