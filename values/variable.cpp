// values/variable.cpp — Variables: creation and release, lists, typed access with conversion,
// truth, comparison, type preparation, assignment and undefining. Relies on values/array.cpp.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "values/pool.h"
#include "values/storage.h"
#include "values/value.h"

// ---- Creation and release --------------------------------------------------------------------

Variable* CreateVariable(Variable* storage, const char* name, TypeCode type, int dimensions) {
    Variable* v = storage != nullptr ? storage : AllocateVariable();
    v->name = name != nullptr ? DuplicateString(name) : nullptr;
    // A scalar takes its type at once (what SetType would give it); an array is raised first,
    // so that the type reaches every sub-array.
    DataBlock* b = NewBlock(dimensions > 0 ? TypeCode::Unknown : type);
    b->refCount = 1;
    v->block = b;
    v->offset = 0;
    v->isElement = 0;
    if (dimensions > 0) {
        EnsureDimensions(b, dimensions);
        if (type != TypeCode::Unknown) SetType(b, type);
    }
    return v;
}

Variable* MakeIntegerGeneral(Variable* storage, int32_t value, const char* name) {
    Variable* v = storage != nullptr ? storage : AllocateVariable();
    v->name = name != nullptr ? DuplicateString(name) : nullptr;
    DataBlock* b = NewBlock(TypeCode::Int);
    b->refCount = 1;
    b->inlineElement.intValue = value;
    v->block = b;
    v->offset = 0;
    v->isElement = 0;
    return v;
}

void ReleaseBlock(DataBlock* b) {
    if (--b->refCount <= 0) DestroyBlock(b);
}

void DestroyVariableGeneral(Variable* v, bool freeStorage) {
    if (v->name != nullptr) {
        free(v->name);
        v->name = nullptr;
    }
    ReleaseBlock(v->block);
    v->block = nullptr;
    if (freeStorage) FreeVariableStorage(v);
}

// ---- Variable lists ----------------------------------------------------------------------------


void InitVariableList(VariableList* list) {
    list->head = nullptr;
    list->tail = &list->head;
    list->count = 0;
}

int32_t AppendVariable(VariableList* list, Variable* v) {
    VariableNode* node = static_cast<VariableNode*>(TakeRecord(&VariableNodePool));
    node->next = nullptr;
    node->variable = v;
    *list->tail = node;
    list->tail = &node->next;
    return list->count++;
}

Variable* FindVariable(const VariableList* list, const char* name, size_t length, int32_t* index) {
    int32_t k = 0;
    for (const VariableNode* node = list->head; node != nullptr; node = node->next, ++k) {
        const char* own = node->variable->name;
        if (own != nullptr && NameEquals(own, name, length)) {
            if (index != nullptr) *index = k;
            return node->variable;
        }
    }
    return nullptr;
}

void ClearVariableList(VariableList* list) {
    VariableNode* node = list->head;
    InitVariableList(list);
    while (node != nullptr) {
        VariableNode* next = node->next;
        DestroyVariable(node->variable, true);
        GiveRecord(&VariableNodePool, node);
        node = next;
    }
}

// ---- Access --------------------------------------------------------------------------------------

void ResolveGeneral(const Variable* v, DataBlock** block, int32_t* index) {
    DataBlock* b = v->block;
    int32_t i = v->offset;
    if (v->isElement) {
        EnsureIndex(b, i);
        if (b->dimensions >= 2) {
            const SubArraySlot* slot = GetSlot(b, i);
            b = slot->block;
            i = slot->offset;
        }
    }
    if (b->data != nullptr) EnsureIndex(b, i);
    *block = b;
    *index = i;
}

void ReportUndefined(const Variable* v) {
    if (v->name != nullptr) ReportError(70, v->name);
    ReportError(71);
}

// Float to integer: truncation toward zero in 64 bits. NaN gives 0; values at or beyond
// +-2^63 (infinities included) saturate to INT64_MAX / INT64_MIN, so the conversion is always
// defined. Callers that want 32 or 8 bits take the low bits of this result.
int64_t FloatToInt64(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 9223372036854775808.0f) return INT64_MAX;
    if (f <= -9223372036854775808.0f) return INT64_MIN;
    return static_cast<int64_t>(f);
}

namespace {

inline int32_t LowBits32(int64_t x) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x))); }

// Reads the element at p of the given type converted to int32 / float / byte. Unknown and
// structure elements transfer nothing and read as 0.
int32_t ReadInt(TypeCode t, const uint8_t* p) {
    switch (t) {
        case TypeCode::Byte: return *p;
        case TypeCode::Int: { int32_t x; memcpy(&x, p, 4); return x; }
        case TypeCode::Float: { float f; memcpy(&f, p, 4); return LowBits32(FloatToInt64(f)); }
        default: return 0;
    }
}

float ReadFloat(TypeCode t, const uint8_t* p) {
    switch (t) {
        case TypeCode::Byte: return *p;
        case TypeCode::Int: { int32_t x; memcpy(&x, p, 4); return static_cast<float>(x); }
        case TypeCode::Float: { float f; memcpy(&f, p, 4); return f; }
        default: return 0.0f;
    }
}

uint8_t ReadByte(TypeCode t, const uint8_t* p) {
    switch (t) {
        case TypeCode::Byte: return *p;
        case TypeCode::Int: { uint32_t x; memcpy(&x, p, 4); return static_cast<uint8_t>(x); }
        case TypeCode::Float: { float f; memcpy(&f, p, 4); return static_cast<uint8_t>(static_cast<uint64_t>(FloatToInt64(f))); }
        default: return 0;
    }
}

void WriteInt(TypeCode t, uint8_t* p, int32_t value) {
    switch (t) {
        case TypeCode::Byte: *p = static_cast<uint8_t>(static_cast<uint32_t>(value)); break;
        case TypeCode::Int: memcpy(p, &value, 4); break;
        case TypeCode::Float: { float f = static_cast<float>(value); memcpy(p, &f, 4); break; }
        default: break;
    }
}

void WriteFloat(TypeCode t, uint8_t* p, float value) {
    switch (t) {
        case TypeCode::Byte: *p = static_cast<uint8_t>(static_cast<uint64_t>(FloatToInt64(value))); break;
        case TypeCode::Int: { int32_t x = LowBits32(FloatToInt64(value)); memcpy(p, &x, 4); break; }
        case TypeCode::Float: memcpy(p, &value, 4); break;
        default: break;
    }
}

void WriteByte(TypeCode t, uint8_t* p, uint8_t value) {
    switch (t) {
        case TypeCode::Byte: *p = value; break;
        case TypeCode::Int: { int32_t x = value; memcpy(p, &x, 4); break; }
        case TypeCode::Float: { float f = value; memcpy(p, &f, 4); break; }
        default: break;
    }
}

// The scalar element a Variable denotes and its block, or null for an array (nothing is
// transferred then). An element reference grows its array when its index was dropped.
uint8_t* ScalarAddress(const Variable* v, DataBlock** block) {
    DataBlock* b = v->block;
    *block = b;
    if (!v->isElement) return b->dimensions == 0 ? b->data : nullptr;
    if (b->dimensions != 1) return nullptr;
    EnsureIndex(b, v->offset);
    return PositionAddress(b, v->offset);
}

// The element at view index `index` of an array Variable, grown into existence; null when the
// Variable resolves to no one-dimensional block.
uint8_t* IndexedAddress(Variable* v, int32_t index, DataBlock** block) {
    int32_t at;
    Resolve(v, block, &at);
    DataBlock* b = *block;
    if (b->dimensions != 1) return nullptr;
    const int32_t i = CheckedIndex(static_cast<int64_t>(at) + index);
    EnsureIndex(b, i);
    return PositionAddress(b, i);
}

inline void AfterElementWrite(DataBlock* b) {
    if (b->isString) EnsureTerminator(b);
}

}  // namespace

namespace {

// The typed reads and writes below differ only in the converter they apply. Kept out of line,
// so that the fast paths in front of them need no registers saved.
template <auto Read>
[[gnu::noinline]] auto ReadScalar(const Variable* v) {
    DataBlock* b;
    const uint8_t* p = ScalarAddress(v, &b);
    return p != nullptr ? Read(b->type, p) : decltype(Read(b->type, p)){};
}

template <auto Write, typename T>
[[gnu::noinline]] void WriteScalar(Variable* v, T value) {
    DataBlock* b;
    uint8_t* p = ScalarAddress(v, &b);
    if (p == nullptr) return;
    Write(b->type, p, value);
    if (v->isElement) AfterElementWrite(b);
}

template <auto Read>
auto ReadIndexed(Variable* v, int32_t index) {
    DataBlock* b;
    const uint8_t* p = IndexedAddress(v, index, &b);
    return p != nullptr ? Read(b->type, p) : decltype(Read(b->type, p)){};
}

template <auto Write, typename T>
void WriteIndexed(Variable* v, T value, int32_t index) {
    DataBlock* b;
    uint8_t* p = IndexedAddress(v, index, &b);
    if (p == nullptr) return;
    Write(b->type, p, value);
    AfterElementWrite(b);
}

// The position in data of the element an element reference denotes, when its block is
// one-dimensional and holds that element (one unsigned comparison: held indices never pass
// INT32_MAX); -1 otherwise.
inline int32_t HeldPosition(const Variable* v) {
    const DataBlock* b = v->block;
    const uint32_t i = static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex);
    if (!v->isElement || b->dimensions != 1 || b->data == nullptr || i >= static_cast<uint32_t>(b->count)) return -1;
    return static_cast<int32_t>(i);
}

}  // namespace

// a[i] of a byte or integer array whose element is held (the usual case) is read or written
// at once; everything else takes the general path.
uint8_t GetByteGeneral(const Variable* v) {
    if (const int32_t i = HeldPosition(v); i >= 0 && v->block->type == TypeCode::Byte) return v->block->data[i];
    return ReadScalar<ReadByte>(v);
}

int32_t GetIntGeneral(const Variable* v) {
    if (const int32_t i = HeldPosition(v); i >= 0) {
        const DataBlock* b = v->block;
        if (b->type == TypeCode::Int) return ReadInt(TypeCode::Int, b->data + static_cast<size_t>(i) * 4);
        if (b->type == TypeCode::Byte) return b->data[i];
    }
    return ReadScalar<ReadInt>(v);
}

float GetFloatGeneral(const Variable* v) {
    if (const int32_t i = HeldPosition(v); i >= 0 && v->block->type == TypeCode::Float)
        return ReadFloat(TypeCode::Float, v->block->data + static_cast<size_t>(i) * 4);
    return ReadScalar<ReadFloat>(v);
}

// A byte written into a string keeps it terminated: EnsureTerminator adds a zero byte unless
// the last element is one already, which is what the check before the call tests.
void SetByteGeneral(Variable* v, uint8_t value) {
    if (const int32_t i = HeldPosition(v); i >= 0 && v->block->type == TypeCode::Byte) {
        DataBlock* b = v->block;
        b->data[i] = value;
        if (b->isString && b->data[b->count - 1] != 0) EnsureTerminator(b);
        return;
    }
    WriteScalar<WriteByte>(v, value);
}

// Only byte blocks keep a terminator, so an integer element needs no check after the write.
void SetIntGeneral(Variable* v, int32_t value) {
    if (const int32_t i = HeldPosition(v); i >= 0 && v->block->type == TypeCode::Int) {
        WriteInt(TypeCode::Int, v->block->data + static_cast<size_t>(i) * 4, value);
        return;
    }
    WriteScalar<WriteInt>(v, value);
}
void SetFloatGeneral(Variable* v, float value) {
    if (const int32_t i = HeldPosition(v); i >= 0 && v->block->type == TypeCode::Float) {
        WriteFloat(TypeCode::Float, v->block->data + static_cast<size_t>(i) * 4, value);
        return;
    }
    WriteScalar<WriteFloat>(v, value);
}

uint8_t GetByteAt(Variable* v, int32_t index) { return ReadIndexed<ReadByte>(v, index); }
int32_t GetIntAt(Variable* v, int32_t index) { return ReadIndexed<ReadInt>(v, index); }
float GetFloatAt(Variable* v, int32_t index) { return ReadIndexed<ReadFloat>(v, index); }
void SetByteAt(Variable* v, uint8_t value, int32_t index) { WriteIndexed<WriteByte>(v, value, index); }
void SetIntAt(Variable* v, int32_t value, int32_t index) { WriteIndexed<WriteInt>(v, value, index); }
void SetFloatAt(Variable* v, float value, int32_t index) { WriteIndexed<WriteFloat>(v, value, index); }

// ---- Whole-value operations -------------------------------------------------------------------

namespace {

// A numeric scalar whose integer value is 0: what a comparison or assignment treats as null.
bool IsNullScalar(const Variable* v) {
    return IsScalar(v) && IsNumericType(TypeOf(v)) && GetInt(v) == 0;
}

int32_t Sign64(int64_t d) { return d > 0 ? 1 : (d < 0 ? -1 : 0); }

}  // namespace

bool TruthValueGeneral(const Variable* v) {
    IsDefined(v, true);
    if (!IsScalar(v)) return !IsNull(v);
    switch (TypeOf(v)) {
        case TypeCode::Struct: ReportError(69);
        case TypeCode::Float: return GetFloat(v) != 0.0f;
        default: return GetInt(v) != 0;
    }
}

bool IsNull(const Variable* v) {
    if (IsScalar(v)) return IsNumericType(TypeOf(v)) && GetInt(v) == 0;
    DataBlock* b;
    int32_t index;
    Resolve(v, &b, &index);
    return b->data == nullptr;
}

int32_t CompareValues(const Variable* a, const Variable* b) {
    const int da = DimensionCount(a), db = DimensionCount(b);
    if (da != db) {
        if (IsNullScalar(a)) return IsNull(b) ? 0 : -1;
        if (IsNullScalar(b)) return IsNull(a) ? 0 : 1;
        return da - db;
    }
    if (da == 0) {
        const TypeCode ta = TypeOf(a), tb = TypeOf(b);
        if (IsNumericType(ta) && IsNumericType(tb)) {
            return CompareNumbers(ReadNumber(a), ReadNumber(b));
        }
        if (ta != tb) return 1;
        if (ta == TypeCode::Unknown) return 0;
        return CompareStructures(MembersOf(a), MembersOf(b));
    }
    DataBlock *ba, *bb;
    int32_t ia, ib;
    Resolve(a, &ba, &ia);
    Resolve(b, &bb, &ib);
    if (ba == bb) return Sign64(static_cast<int64_t>(ia) - ib);
    // Distinct arrays are never equal; their order is that of the blocks in memory.
    return reinterpret_cast<uintptr_t>(ba) < reinterpret_cast<uintptr_t>(bb) ? -1 : 1;
}

void PrepareType(Variable* v, TypeCode type, int dimensions) {
    DataBlock* b = v->block;
    if (b->type == type && DimensionCount(v) == dimensions) return;
    if (b->type != TypeCode::Unknown) {
        if (v->isElement) ReportError(73);
        DataBlock* fresh = NewBlock(TypeCode::Unknown);
        fresh->refCount = 1;
        EnsureDimensions(fresh, dimensions);
        ReleaseBlock(b);
        v->block = b = fresh;
        v->offset = 0;
    } else {
        const int extra = dimensions + v->isElement - b->dimensions;
        if (extra < 0) ReportError(72);
        if (extra > 0) EnsureDimensions(b, b->dimensions + extra);
    }
    SetType(b, type);
}

namespace {

// A number converted into the numeric target's own type.
void CopyNumber(Variable* target, const Variable* source) {
    switch (TypeOf(target)) {
        case TypeCode::Float: SetFloat(target, GetFloat(source)); break;
        case TypeCode::Int: SetInt(target, GetInt(source)); break;
        default: SetByte(target, GetByte(source)); break;
    }
}

}  // namespace

// An undefined source leaves the target undefined (an element reference keeps its element,
// as Undefine does): nothing of a value that does not exist is copied.
void Assign(Variable* target, const Variable* source) {
    if (target == source) return;
    if (source->block->type == TypeCode::Unknown) {
        Undefine(target);
        return;
    }
    DataBlock* const targetBlock = target->block;
    const bool numberSource = IsScalar(source) && IsNumericType(TypeOf(source));
    if (numberSource && !target->isElement && targetBlock->dimensions == 0 && targetBlock->type == TypeCode::Unknown) {
        // A new variable or local given a number: typed and filled as the general path below
        // would do it, without its checks.
        SetType(targetBlock, TypeOf(source));
        CopyNumber(target, source);
        return;
    }
    if (!numberSource && !IsScalar(source) && !target->isElement && targetBlock->dimensions == 0 &&
        targetBlock->type == TypeCode::Unknown && targetBlock->refCount == 1) {
        // A new variable or local given an array (q = p, the old value of p++): it shares the
        // array at the view's start, as the general path below leaves it, without shaping and
        // typing a block of its own first that the sharing then frees.
        DataBlock* sb;
        int32_t si;
        Resolve(source, &sb, &si);
        RetainBlock(sb);
        ReleaseBlock(targetBlock);
        target->block = sb;
        target->offset = si;
        return;
    }
    // An element reference into an array of arrays that is given a null number makes the
    // sub-array null.
    if (target->isElement && targetBlock->dimensions >= 2 && targetBlock->type != TypeCode::Unknown &&
        IsNullScalar(source)) {
        MakeNull(target);
        return;
    }
    if (numberSource && IsScalar(target) && IsNumericType(TypeOf(target))) {
        CopyNumber(target, source);  // the common case
        return;
    }
    const bool structure = IsScalar(source) && TypeOf(source) == TypeCode::Struct;
    MemberList copy = {nullptr, nullptr};
    if (structure) {
        if (IsScalar(target) && TypeOf(target) == TypeCode::Struct) {
            MemberList* const into = MembersOf(target);
            const MemberList* const from = MembersOf(source);
            // A record copied onto one of its own shape (heap[k] = heap[parent]) keeps its members.
            if (into == from || CopyNumberMembersInPlace(into, from)) return;
        }
        // The value is taken before the target changes: the target may lie inside the source.
        copy = CopyMembers(MembersOf(source));
    }
    // The source may live inside the target's structure (s = s.a): keep the old block alive
    // until the value is copied.
    const bool hold = targetBlock->type == TypeCode::Struct;
    if (hold) RetainBlock(targetBlock);
    PrepareType(target, TypeOf(source), DimensionCount(source));
    if (!IsScalar(target)) {
        DataBlock* sb;
        int32_t si;
        Resolve(source, &sb, &si);
        if (target->isElement) {
            // Only an element reference can stand for a sub-array in its own block.
            if (sb->isString) MarkString(target->block);
            EnsureIndex(target->block, target->offset);
            SetSlot(target->block, target->offset, sb, si);
        } else {
            RetainBlock(sb);
            ReleaseBlock(target->block);
            target->block = sb;
            target->offset = si;
        }
    } else if (structure) {
        ReplaceMembers(MembersOf(target), &copy);
    } else {
        CopyNumber(target, source);
    }
    if (hold) ReleaseBlock(targetBlock);
}

void Undefine(Variable* v) {
    if (v->block->type == TypeCode::Unknown) return;
    if (IsScalar(v) && TypeOf(v) == TypeCode::Struct) ClearMembers(MembersOf(v));
    if (v->isElement) return;
    DataBlock* fresh = NewBlock(TypeCode::Unknown);
    fresh->refCount = 1;
    ReleaseBlock(v->block);
    v->block = fresh;
    v->offset = 0;
}
