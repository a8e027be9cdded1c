// values/value.h — the value model: variables, shared data blocks, arrays, structures, literals.
// Relies on base/ (messages, checked allocation, text helpers).
//
// Every script value is a Variable: a small handle {name, block, offset, isElement} on a
// reference-counted DataBlock. The block holds the elements and knows their type, size and
// number of dimensions; the Variable says which part of the block it denotes:
//
//   whole value    isElement 0, block dimensions 0: the single element in data;
//   array view     isElement 0, block dimensions >= 1: view index i is block index offset + i
//                  (what `s + 2` yields; it shares the block);
//   element ref    isElement 1: element `offset` of block. In a one-dimensional block this is
//                  a scalar element; in a deeper block the element is a SubArraySlot and the
//                  Variable stands for the sub-array the slot names.
//
// Ownership: a Variable owns its name copy and one reference to its block. A block owns its
// data, the MemberList of each structure element and one reference per sub-array slot.
// ParentLinks (a sub-array's list of the slots that hold it) are weak back-references.
// Numbers and structures are copied on assignment; arrays (strings included) are shared.
// Reference counts change only inside values/; everything else uses the operations below.
//
// Blocks that are joined through slots and parent links have one type; a typed block never
// changes its type in place (PrepareType gives the Variable a new block instead).
// A scalar keeps its element inside the block record (data points at inlineElement, always),
// so a temporary number costs one Variable and one block from the pools and no further
// allocation; arrays of up to four bytes keep theirs there too. Larger arrays lie inside an
// allocation with hidden spare room at both ends (capacity, frontSpare), so that growing by
// one element at either end costs amortised constant time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/text.h"
#include "values/pool.h"

enum class TypeCode : uint8_t {
    Unknown = 0,  // QEL_UNKNOWN: nothing stored yet
    Struct = 1,   // QEL_STRUCT: the element is a MemberList*
    Byte = 2,     // QEL_BYTE: unsigned 8-bit; strings are 1-dimensional byte arrays
    Int = 3,      // QEL_INT: signed 32-bit
    Float = 4,    // QEL_FLOAT: IEEE single precision
};
inline bool IsNumericType(TypeCode t) { return t >= TypeCode::Byte; }
// Bytes per element: 1, 4, 1, 4, 4 for codes 0 to 4.
inline uint8_t ElementSizeOf(TypeCode t) { return (t == TypeCode::Unknown || t == TypeCode::Byte) ? 1 : 4; }

struct DataBlock;
struct MemberList;

// An element of a block of 2 or more dimensions: a reference to a sub-array, and the index
// of that block which the slot calls 0.
struct SubArraySlot {
    DataBlock* block;  // holds one reference
    int32_t offset;
};

// One place where a block is the sub-array of another block (kept in the sub-array).
struct ParentLink {
    ParentLink* next;
    DataBlock* parent;  // weak: no reference held
    int32_t index;      // absolute index of the slot in parent
};

union ScalarElement {
    uint8_t byteValue;
    int32_t intValue;
    float floatValue;
    MemberList* members;
};

struct DataBlock {
    int32_t refCount;     // holders: Variables, slots, temporary references
    TypeCode type;
    uint8_t elementSize;  // 1, 4, 1, 4, 4 by type
    uint8_t isString;     // 1-dimensional byte array that keeps a zero byte last
    uint8_t dimensions;   // 0 scalar, n: array of (n-1)-dimensional sub-arrays
    uint8_t* data;        // elements; null marks a null array; scalars: &inlineElement
    int32_t count;        // elements held (dimensions >= 1)
    int32_t minIndex;     // index of the first element held
    ParentLink* parents;  // where this block is a sub-array; empty for a top-level block
    // Storage management (not visible to scripts): data lies inside an allocation that
    // begins `frontSpare` elements before data and holds `capacity` elements in all.
    int32_t capacity;
    int32_t frontSpare;
    ScalarElement inlineElement;
};

struct Variable {
    char* name;          // owned copy, or null (temporaries, literals, members)
    DataBlock* block;    // one reference
    int32_t offset;      // element index (isElement 1) or view start (arrays)
    uint8_t isElement;
};

// Dimension count of a Variable: the block's dimensions minus isElement.
inline int DimensionCount(const Variable* v) { return v->block->dimensions - v->isElement; }
inline bool IsScalar(const Variable* v) { return v->block->dimensions == v->isElement; }
inline TypeCode TypeOf(const Variable* v) { return v->block->type; }

// ---- Records from the pools -------------------------------------------------------------
// Uninitialised storage from the free list.
inline Variable* AllocateVariable() { return static_cast<Variable*>(TakeRecord(&VariablePool)); }
// Back to the free list (no release of fields).
inline void FreeVariableStorage(Variable* v) { GiveRecord(&VariablePool, v); }

// ---- Creation and release ----------------------------------------------------------------
// A new block (undefined unless type says otherwise) raised to `dimensions`; storage may be
// null (then the Variable comes from the pool). The name is copied when given.
Variable* CreateVariable(Variable* storage, const char* name, TypeCode type, int dimensions);
Variable* MakeInteger(Variable* storage, int32_t value, const char* name);  // inline below
// Element reference (asElement) or array view, `delta` places further on; grows the array
// (a scalar source is raised by one dimension first for an element reference). The storage,
// when given, must not be the source itself. Message 67 when the index leaves int32.
Variable* MakeReference(Variable* storage, const char* name, Variable* source, int32_t delta,
                        bool asElement);  // inline below
// Frees the name, releases the block; freeStorage returns the record to the pool.
void DestroyVariable(Variable* v, bool freeStorage);  // inline below
// The out-of-line forms of the inline fast paths at the end of this header.
Variable* MakeIntegerGeneral(Variable* storage, int32_t value, const char* name);
Variable* MakeReferenceGeneral(Variable* storage, const char* name, Variable* source, int32_t delta,
                               bool asElement);
void DestroyVariableGeneral(Variable* v, bool freeStorage);
inline void RetainBlock(DataBlock* b) { ++b->refCount; }
void ReleaseBlock(DataBlock* b);
// For a program that runs many scripts in one process (the fuzz targets): a run that an error
// left in the middle of a structure operation or of a destruction leaves pinned members and
// dead blocks behind; the next run starts without them (their records stay allocated).
void ForgetPinnedMembers();
void ForgetDeadBlocks();

// ---- Variable lists ------------------------------------------------------------------------
struct VariableNode {
    VariableNode* next;
    Variable* variable;  // owned
};
struct VariableList {
    VariableNode* head;
    VariableNode** tail;  // address of the last node's next, or of head
    int32_t count;
};
void InitVariableList(VariableList* list);
int32_t AppendVariable(VariableList* list, Variable* v);  // returns the count before
// The first Variable whose name equals the first `length` characters of name (ignoring
// case) and is exactly `length` long; index receives its 0-based position.
Variable* FindVariable(const VariableList* list, const char* name, size_t length, int32_t* index);
void ClearVariableList(VariableList* list);  // destroys every Variable, frees the nodes

// ---- Access --------------------------------------------------------------------------------
// Block and block index of the first element the Variable denotes (follows one slot level
// for an element reference into a deeper block; grows to make the index exist).
void ResolveGeneral(const Variable* v, DataBlock** block, int32_t* index);
inline void Resolve(const Variable* v, DataBlock** block, int32_t* index) {
    DataBlock* b = v->block;
    // A whole value whose start is held (or that is a scalar or a null array) needs no growth.
    if (!v->isElement && (b->dimensions == 0 || b->data == nullptr ||
                          static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex) <
                              static_cast<uint32_t>(b->count))) [[likely]] {
        *block = b;
        *index = v->offset;
        return;
    }
    ResolveGeneral(v, block, index);
}
// 1 when typed; with report, an undefined value is message 70 (named) or 71.
[[noreturn]] void ReportUndefined(const Variable* v);  // message 70 or 71
inline bool IsDefined(const Variable* v, bool report) {
    if (v->block->type != TypeCode::Unknown) [[likely]]
        return true;
    if (report) ReportUndefined(v);
    return false;
}

// A whole scalar keeps its element in inlineElement, so reading and writing it needs no call;
// every other shape goes through the General forms (which take the same paths for any shape,
// an element reference into a one-dimensional block that holds its element first of all).
int32_t GetIntGeneral(const Variable* v);
float GetFloatGeneral(const Variable* v);
uint8_t GetByteGeneral(const Variable* v);
void SetIntGeneral(Variable* v, int32_t value);
void SetByteGeneral(Variable* v, uint8_t value);

// Always inline: the compiler would otherwise keep GetInt as a call in the statement walkers,
// where it reads the operand of every x++ and x += n.
[[gnu::always_inline]] inline int32_t GetInt(const Variable* v) {
    const DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0) [[likely]] {
        if (b->type == TypeCode::Int) return b->inlineElement.intValue;
        if (b->type == TypeCode::Byte) return b->inlineElement.byteValue;
    }
    return GetIntGeneral(v);
}
inline uint8_t GetByte(const Variable* v) {
    const DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0) [[likely]] {
        if (b->type == TypeCode::Byte) return b->inlineElement.byteValue;
        if (b->type == TypeCode::Int) return static_cast<uint8_t>(static_cast<uint32_t>(b->inlineElement.intValue));
    }
    return GetByteGeneral(v);
}
inline float GetFloat(const Variable* v) {
    const DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0 && b->type == TypeCode::Float) [[likely]]
        return b->inlineElement.floatValue;
    return GetFloatGeneral(v);
}
inline void SetByte(Variable* v, uint8_t value) {
    DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0 && b->type == TypeCode::Byte) [[likely]] {
        b->inlineElement.byteValue = value;
        return;
    }
    SetByteGeneral(v, value);
}
inline void SetInt(Variable* v, int32_t value) {
    DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0 && b->type == TypeCode::Int) [[likely]] {
        b->inlineElement.intValue = value;
        return;
    }
    SetIntGeneral(v, value);
}
void SetFloatGeneral(Variable* v, float value);
inline void SetFloat(Variable* v, float value) {
    DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0 && b->type == TypeCode::Float) [[likely]] {
        b->inlineElement.floatValue = value;
        return;
    }
    SetFloatGeneral(v, value);
}
// Typed access converts as the table of the value model says: byte to int zero-extends, int to
// byte keeps the low 8 bits, int to float is the nearest float, float to byte/int truncates
// through FloatToInt64 and keeps the low bits. Undefined and structure elements transfer
// nothing (reads give 0), and so do arrays read or written as scalars. Writes through an
// element reference or at an index re-terminate a string block. The At forms count in view
// indices and grow the array to make the index exist; message 67 when it cannot exist.
uint8_t GetByteAt(Variable* v, int32_t index);
int32_t GetIntAt(Variable* v, int32_t index);
float GetFloatAt(Variable* v, int32_t index);
void SetByteAt(Variable* v, uint8_t value, int32_t index);
void SetIntAt(Variable* v, int32_t value, int32_t index);
void SetFloatAt(Variable* v, float value, int32_t index);

// Float to integer, truncated toward zero through a 64-bit integer. NaN gives 0; values
// beyond the 64-bit range saturate to INT64_MIN / INT64_MAX before the low bits are taken.
int64_t FloatToInt64(float f);

// ---- Numbers ---------------------------------------------------------------------------------
// A numeric scalar's value apart from any Variable: what the decoded plans of the interpreter
// compute with. A byte keeps its value (0..255) in i, an integer in i, a float in f.
struct Number {
    union {
        int32_t i;
        float f;
    };
    TypeCode type;  // Byte, Int or Float
};
inline Number IntNumber(int32_t v) {
    Number n;
    n.i = v;
    n.type = TypeCode::Int;
    return n;
}
inline Number ByteNumber(uint8_t v) {
    Number n;
    n.i = v;
    n.type = TypeCode::Byte;
    return n;
}
inline Number FloatNumber(float v) {
    Number n;
    n.f = v;
    n.type = TypeCode::Float;
    return n;
}
// The conversions of the typed accessors (GetInt, GetFloat, GetByte of a scalar holding n).
inline int32_t FloatToInt32(float f) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(FloatToInt64(f))));
}
inline int32_t NumberAsInt(Number n) { return n.type == TypeCode::Float ? FloatToInt32(n.f) : n.i; }
inline float NumberAsFloat(Number n) { return n.type == TypeCode::Float ? n.f : static_cast<float>(n.i); }
inline uint8_t NumberAsByte(Number n) { return static_cast<uint8_t>(static_cast<uint32_t>(NumberAsInt(n))); }
// n converted into a target of that numeric type, as Assign converts a number.
[[gnu::always_inline]] inline Number ConvertNumber(Number n, TypeCode type) {
    if (n.type == type) return n;
    switch (type) {
    case TypeCode::Byte: return ByteNumber(NumberAsByte(n));
    case TypeCode::Int: return IntNumber(NumberAsInt(n));
    default: return FloatNumber(NumberAsFloat(n));
    }
}
// TruthValue of a numeric scalar.
inline bool NumberTruth(Number n) { return n.type == TypeCode::Float ? n.f != 0.0f : n.i != 0; }
// CompareValues of two numeric scalars: in the higher of the two types; a NaN equals nothing,
// not even itself (result 1).
inline int32_t CompareNumbers(Number a, Number b) {
    if (a.type == TypeCode::Float || b.type == TypeCode::Float) {
        const float fa = NumberAsFloat(a), fb = NumberAsFloat(b);
        if (fa < fb) return -1;
        if (fa > fb) return 1;
        return fa == fb ? 0 : 1;
    }
    return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
}
// The value of a numeric scalar Variable (the caller checked that it is one).
inline Number ReadNumber(const Variable* v);  // below
// Writes a number into a numeric scalar Variable, converted into its type.
inline void WriteNumber(Variable* v, Number n);  // below

// Address of the first element the Variable denotes (the single element of a whole scalar);
// null for a null array. ElementPointer: the element at a view index, which must exist.
void* ValuePointer(Variable* v);
void* ElementPointer(Variable* v, int32_t index);
// Copies n raw elements to view indices firstIndex..firstIndex+n-1, growing the array; the
// bytes may lie inside the same block. Re-terminates a string; nothing for n <= 0.
void StoreElements(Variable* v, const void* bytes, int32_t firstIndex, int32_t n);

// ---- Whole-value operations ------------------------------------------------------------------
// Condition value: an array is true unless null; numbers by value; an undefined value is
// message 70/71 and a structure message 69. Whole integer scalars need no call.
bool TruthValueGeneral(const Variable* v);
inline bool TruthValue(const Variable* v) {
    const DataBlock* b = v->block;
    if (!v->isElement && b->dimensions == 0 && b->type == TypeCode::Int) [[likely]]
        return b->inlineElement.intValue != 0;
    return TruthValueGeneral(v);
}
// A numeric scalar whose integer value is 0 (so floats between -1 and 1), or an array whose
// resolved block has no data.
bool IsNull(const Variable* v);
// Sign gives the order: numbers in the higher of the two types (a NaN is unequal to
// everything, result 1), arrays by index in one block and by block address otherwise (two
// distinct arrays are never equal), structures member by member, different shapes by
// dimension count except against a null number.
int32_t CompareValues(const Variable* a, const Variable* b);
// Readies v for a value of that type and dimension count: a typed block is replaced (message 73
// for an element reference), an undefined one raised (message 72 when it would have to
// lose dimensions) and typed with its whole joined family.
void PrepareType(Variable* v, TypeCode type, int dimensions);
// The = operator: numbers convert into the target's type, structures are copied member by
// member (from the source as it was before the target changed), arrays are shared; a null
// number into an element that stands for a sub-array makes that sub-array null. An undefined
// source undefines the target (as Undefine does) instead of copying anything.
void Assign(Variable* target, const Variable* source);
// Clears a structure's members; a whole Variable then takes a new undefined scalar block,
// an element reference keeps its element.
void Undefine(Variable* v);

// ---- Arrays (block level) --------------------------------------------------------------------
// Makes indices first..first+n-1 exist (exact: and drops every other element, keeping an
// empty but not null array for n <= 0). Message 67 when the elements would pass
// Limits::MaxDataBytes or memory runs out. Storage keeps hidden spare room for growth.
void EnsureRange(DataBlock* block, int32_t first, int32_t n, bool exact);
void EnsureDimensions(DataBlock* block, int n);
void AddDimension(DataBlock* block, int target);
void SetType(DataBlock* block, TypeCode type);
void InitElements(DataBlock* block, int32_t position, int32_t n);
void CreateSubArrays(DataBlock* block, int32_t firstIndex, int32_t n);
void ReleaseSubArrays(DataBlock* block, int32_t firstIndex, int32_t n);
void AddParentLink(DataBlock* sub, DataBlock* parent, int32_t index);
void RemoveParentLink(DataBlock* sub, DataBlock* parent, int32_t index);
inline uint8_t* ElementAddress(DataBlock* block, int32_t index) {
    return block->data + (index - block->minIndex) * block->elementSize;
}
SubArraySlot* GetSlot(DataBlock* block, int32_t index);
void SetSlot(DataBlock* block, int32_t index, DataBlock* sub, int32_t offset);
void FreeData(DataBlock* block);
// Flags the block and its whole joined family as text and terminates every one-dimensional
// member of it; sub-arrays added later to a flagged array are flagged too.
void MarkString(DataBlock* block);
void EnsureTerminator(DataBlock* block);

// ---- Arrays (variable level) -------------------------------------------------------------------
int32_t GetSpan(const Variable* v, int32_t* minIndex);  // returns the maximum index
// Exact span relative to the view; a maximum below the minimum leaves an empty array.
void SetSpan(Variable* v, int32_t minIndex, int32_t maxIndex);
void MakeNull(Variable* v);

// ---- Structures ----------------------------------------------------------------------------------
struct MemberNode {
    MemberNode* next;
    char* name;          // the name as first written, kept once for all nodes (never freed)
    Variable* variable;  // owned; its own name is null
    // Lookup aids (implementation): the name's key and length as MemberKey gives them, so
    // that a search passes most nodes on one comparison.
    uint32_t key;
    uint32_t length;
};
// The first nodes of a list are also held by their place, so that a member looked for at the
// place where records built alike keep it is found without a walk.
constexpr uint32_t MembersByPlace = 4;
struct MemberList {
    MemberNode* head;
    MemberNode* tail;    // last node, for appending (implementation aid)
    uint32_t count = 0;  // nodes in the list
    MemberNode* byPlace[MembersByPlace] = {};  // the first MembersByPlace nodes, in order
};
MemberList* NewMemberList();
// A new unnamed whole structure of no members: CreateVariable(nullptr, nullptr, QEL_STRUCT, 0).
Variable* MakeStructure();
void DestroyMemberList(MemberList* list);
// Changes whenever a member leaves a list or a list's member is replaced by another Variable:
// while it stays the same, a member once found in a list is still that list's member.
extern uint32_t MemberGeneration;
// Members that something outside their list still refers to (the interpreter's stack entries):
// a pinned member that leaves its list (its structure assigned, undefined or freed) is kept
// apart and destroyed when its last pin goes, so the reference never dangles. Pins may nest.
void PinMember(Variable* member);
void UnpinMember(Variable* member);
MemberList* MembersOfGeneral(const Variable* v);
// The member list of a structure value (its block's own list for a whole structure, the
// element's for an element reference); null for anything else.
inline MemberList* MembersOf(const Variable* v) {
    const DataBlock* b = v->block;
    if (b->type == TypeCode::Struct) [[likely]] {
        if (!v->isElement && b->dimensions == 0) return b->inlineElement.members;
        // An element of a one-dimensional array of structures that the array holds.
        const uint32_t at = static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex);
        if (v->isElement && b->dimensions == 1 && b->data != nullptr && at < static_cast<uint32_t>(b->count))
            return reinterpret_cast<MemberList* const*>(b->data)[at];
    }
    return MembersOfGeneral(v);
}
// The out-of-line parts of FindMember: the search (null when absent), and the creation of a
// member whose name the list does not hold yet.
Variable* LookupMember(const MemberList* list, const char* name);
Variable* AddMember(MemberList* list, const char* name, TypeCode type, int dimensions);
// The member of that name (ignoring case); when there is none and create is set, a new member
// of the given type and dimensions is appended, else null.
inline Variable* FindMember(MemberList* list, const char* name, bool create, TypeCode type, int dimensions) {
    if (Variable* m = LookupMember(list, name)) [[likely]]
        return m;
    return create ? AddMember(list, name, type, dimensions) : nullptr;
}
// A member name as a place in the code uses it: its lookup key made once, so that finding it in
// a list compares a word per member, and the process's one copy of the name as spelled there,
// which a node made from the site refers to and which finds such a node on one comparison
// (MemberSiteOf fills it; name stays the code's own text).
struct MemberSite {
    const char* name;
    uint32_t key;
    uint32_t length;
    const char* kept;
};
MemberSite MemberSiteOf(const char* name);
// LookupMember with the key made in advance; *hint is the member's place in the list where it
// was found last (records built alike keep their members in one order), looked at first and
// updated.
Variable* LookupMemberAt(const MemberList* list, const MemberSite& site, uint32_t* hint);
// AddMember for a name the list does not hold, made at a site (a scalar of the type).
Variable* AddMemberAt(MemberList* list, const MemberSite& site, TypeCode type);
Variable* SetMember(MemberList* list, Variable* v, const char* name);
Variable* FirstMember(const MemberList* list, const char** name);
Variable* NextMember(const MemberList* list, const Variable* current, const char** name);
void ClearMembers(MemberList* list);
// Member-by-member comparison of two structures: the difference of their defined member
// counts, else the first non-zero comparison of a's defined members with b's of that name
// (1 when b has none), else 0.
int32_t CompareStructures(const MemberList* a, const MemberList* b);

// ---- Literals and text utilities -----------------------------------------------------------------
bool ParseLiteral(Variable* target, const char* text, bool wholeText, const char** end);
uint32_t ParseDigits(const char* text, int radix, int maxDigits, uint32_t limit, int* used);
int32_t ParseInteger(const char* text, const char** end, int radix);

// ---- Inline fast paths ---------------------------------------------------------------------------
// A temporary number is made and destroyed for nearly every evaluated operator: both take one
// Variable and one block from the pools and nothing else.
// A new unnamed whole scalar of a numeric type (or undefined) whose element holds these bits (a
// byte's in the low 8, the rest 0): what CreateVariable and a store of the value make.
[[gnu::always_inline]] inline Variable* MakeScalar(Variable* storage, TypeCode type, int32_t bits) {
    Variable* v = storage != nullptr ? storage : static_cast<Variable*>(TakeRecord(&VariablePool));
    DataBlock* b = TakeBlock();
    b->refCount = 1;
    b->type = type;
    b->elementSize = ElementSizeOf(type);
    b->isString = 0;
    b->dimensions = 0;
    b->data = reinterpret_cast<uint8_t*>(&b->inlineElement);
    b->count = 0;
    b->minIndex = 0;
    b->parents = nullptr;
    b->capacity = static_cast<int32_t>(sizeof(ScalarElement)) / b->elementSize;
    b->frontSpare = 0;
    b->inlineElement.intValue = bits;
    v->name = nullptr;
    v->block = b;
    v->offset = 0;
    v->isElement = 0;
    return v;
}
inline Variable* MakeInteger(Variable* storage, int32_t value, const char* name) {
    if (name != nullptr) return MakeIntegerGeneral(storage, value, name);
    return MakeScalar(storage, TypeCode::Int, value);
}

// a[i] makes an element reference, reads or writes through it and destroys it: when the
// source is an array (not itself an element) that holds the index, the reference is one
// Variable from the pool and one more holder of the block.
inline Variable* MakeReference(Variable* storage, const char* name, Variable* source, int32_t delta,
                               bool asElement) {
    DataBlock* b = source->block;
    int32_t offset;
    if (name == nullptr && !source->isElement && b->dimensions != 0 && b->data != nullptr &&
        !__builtin_add_overflow(source->offset, delta, &offset) &&
        static_cast<uint32_t>(offset) - static_cast<uint32_t>(b->minIndex) < static_cast<uint32_t>(b->count)) [[likely]] {
        ++b->refCount;
        Variable* v = storage != nullptr ? storage : static_cast<Variable*>(TakeRecord(&VariablePool));
        v->name = nullptr;
        v->block = b;
        v->offset = offset;
        v->isElement = asElement ? 1 : 0;
        return v;
    }
    return MakeReferenceGeneral(storage, name, source, delta, asElement);
}

// A scalar number block (never a sub-array, so without parent links) held only by this
// unnamed Variable goes straight back to its pool.
inline void DestroyVariable(Variable* v, bool freeStorage) {
    DataBlock* b = v->block;
    if (v->name == nullptr && b->refCount == 1 && b->dimensions == 0 && b->type != TypeCode::Struct) [[likely]] {
        GiveBlock(b);
        v->block = nullptr;
        if (freeStorage) GiveRecord(&VariablePool, v);
        return;
    }
    DestroyVariableGeneral(v, freeStorage);
}

inline Number ReadNumber(const Variable* v) {
    const DataBlock* b = v->block;
    switch (b->type) {
    case TypeCode::Byte: return ByteNumber(GetByte(v));
    case TypeCode::Int: return IntNumber(GetInt(v));
    default: return FloatNumber(GetFloat(v));
    }
}
inline void WriteNumber(Variable* v, Number n) {
    switch (v->block->type) {
    case TypeCode::Byte: SetByte(v, NumberAsByte(n)); break;
    case TypeCode::Int: SetInt(v, NumberAsInt(n)); break;
    default: SetFloat(v, NumberAsFloat(n)); break;
    }
}
