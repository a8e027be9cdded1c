// builtins/builtin.h — the built-in function framework: tables, argument checks, results.
// Routines read their arguments from the running CallFrame and leave results in the result slot.
#pragma once
#include <cstdint>

#include "interp/call.h"

using BuiltinRoutine = void (*)();

// One row of a built-in table: 10 bytes, packed. A table ends with a row whose name is null.
struct __attribute__((packed)) BuiltinEntry {
    const char* name;
    BuiltinRoutine routine;
    int8_t minArgs;
    int8_t maxArgs;  // -1: no limit
};
static_assert(sizeof(BuiltinEntry) == 10, "a built-in row is 10 bytes");

// The 11 tables, searched in this order.
extern const BuiltinEntry CoreTable[];      // byte ... BLObSize, Suspend, (system: SplitFileName ...)
extern const BuiltinEntry KeyboardTable[];  // getch, getche, kbhit
extern const BuiltinEntry CtypeTable[];     // isalnum ... toupper
extern const BuiltinEntry MathTable[];      // acos ... fmod
extern const BuiltinEntry AssertTable[];    // assert, __errno
extern const BuiltinEntry SystemTable[];    // processlist, ESet, DynamicLink, ...
extern const BuiltinEntry VaTable[];        // va_start, va_arg, va_end
extern const BuiltinEntry StdioTable[];     // remove ... perror
extern const BuiltinEntry StdlibTable[];    // atof ... min
extern const BuiltinEntry StringTable[];    // memchr ... strupr
extern const BuiltinEntry TimeTable[];      // clock ... strftime

// Parameter requirement kinds (values are fixed).
enum class Requirement : int32_t {
    AnyValue = 0,
    WholeNumber = 1,  // byte or integer scalar               (105)
    Numeric = 2,      // byte, integer or float scalar        (106)
    LongOnly = 4,     // integer scalar                       (107)
    ByteString = 8,   // non-null 1-dim byte array, marked     (108)
    ByteArray = 16,   // non-null 1-dim byte array             (108)
    AnyArray = 32,    // defined array of any type             (109)
    Structure = 64,   // structure scalar                      (110)
};

// Searches the tables (ignoring case); wraps the row found in a new BuiltinFunction that
// joins the FunctionList. Null when no table has the name.
FunctionObject* FindBuiltin(const char* name);
// The Call operation of a BuiltinFunction: checks the count (112), runs the routine.
void RunBuiltinFunction(FunctionObject* function);
// Whether a BuiltinFunction takes n arguments (its row's limits), as the count check judges.
bool BuiltinTakes(const FunctionObject* function, int32_t n);

// Number of arguments of the running call.
inline int32_t ArgumentCount() { return Frame.argumentCount; }

// A whole (not element) one-dimensional, non-null byte array whose view start lies among the
// held elements: resolving it changes nothing, and its bytes are read from HeldText.
inline bool IsHeldArray(const Variable* v) {
    const DataBlock* b = v->block;
    return !v->isElement && b->dimensions == 1 && b->type == TypeCode::Byte && b->data != nullptr &&
           static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex) <
               static_cast<uint32_t>(b->count);
}
// A held array marked as a string whose last held byte is its zero: what the ByteString check
// makes of an array, so its text can be read without marking or terminating it again.
inline bool IsHeldString(const Variable* v) {
    return IsHeldArray(v) && v->block->isString && v->block->data[v->block->count - 1] == 0;
}
// The bytes of a held array (IsHeldArray) from its view start.
inline char* HeldText(const Variable* v) {
    const DataBlock* b = v->block;
    return reinterpret_cast<char*>(b->data + (static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex)));
}
// A row of a two-dimensional byte array ("names[i]", an element reference into it) whose slot
// and whose start in the row's block are held: that block, the row's start at *at. Null for
// anything else. Resolving such a row changes nothing, as for a held array.
inline DataBlock* HeldRow(const Variable* v, uint32_t* at) {
    const DataBlock* b = v->block;
    if (!v->isElement || b->dimensions != 2 || b->type != TypeCode::Byte || b->data == nullptr) return nullptr;
    const uint32_t p = static_cast<uint32_t>(v->offset) - static_cast<uint32_t>(b->minIndex);
    if (p >= static_cast<uint32_t>(b->count)) return nullptr;
    const SubArraySlot& slot = reinterpret_cast<const SubArraySlot*>(b->data)[p];
    DataBlock* row = slot.block;
    if (row->data == nullptr || row->type != TypeCode::Byte) return nullptr;
    const uint32_t q = static_cast<uint32_t>(slot.offset) - static_cast<uint32_t>(row->minIndex);
    if (q >= static_cast<uint32_t>(row->count)) return nullptr;
    *at = q;
    return row;
}
// The text of a held row (HeldRow) marked as a string whose last held byte is its zero, as
// IsHeldString is for an array; null for anything else.
inline char* HeldRowText(const Variable* v) {
    uint32_t at;
    const DataBlock* row = HeldRow(v, &at);
    if (row == nullptr || !row->isString || row->data[row->count - 1] != 0) return nullptr;
    return reinterpret_cast<char*>(row->data + at);
}

// GetParameter's checks in full, with their messages (111 with the reason); also marks and
// terminates a ByteString argument.
Variable* CheckParameter(Variable* v, int32_t index, Requirement requirement);
// Message 45 for the 0-based parameter index.
[[noreturn]] void ReportMissingParameter(int32_t index);

// Argument at 0-based index, checked against the requirement (message 111 with the reason).
// The common cases are decided inline: a scalar of the kind asked, a held byte array
// (IsHeldArray) or row (HeldRow) for ByteArray and a held string (IsHeldString, HeldRowText)
// for ByteString, for which the full check would change nothing.
// The check of GetParameter on an argument already fetched (v is parameter `index`).
inline Variable* CheckedParameter(Variable* v, int32_t index, Requirement requirement) {
    const DataBlock* b = v->block;
    bool scalar = b->dimensions == v->isElement;
    switch (requirement) {
        case Requirement::AnyValue: return v;
        case Requirement::Numeric:
            if (scalar && IsNumericType(b->type)) [[likely]] return v;
            break;
        case Requirement::WholeNumber:
            if (scalar && (b->type == TypeCode::Byte || b->type == TypeCode::Int)) [[likely]] return v;
            break;
        case Requirement::LongOnly:
            if (scalar && b->type == TypeCode::Int) [[likely]] return v;
            break;
        case Requirement::Structure:
            if (scalar && b->type == TypeCode::Struct) [[likely]] return v;
            break;
        case Requirement::ByteString:
            if (IsHeldString(v) || HeldRowText(v) != nullptr) [[likely]] return v;
            break;
        case Requirement::ByteArray: {
            uint32_t at;
            if (IsHeldArray(v) || HeldRow(v, &at) != nullptr) [[likely]] return v;
            break;
        }
        default: break;
    }
    return CheckParameter(v, index, requirement);
}
inline Variable* GetParameter(int32_t index, Requirement requirement) {
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(Frame.argumentCount)) [[unlikely]]
        ReportMissingParameter(index);
    return CheckedParameter(GetArgument(index + 1), index, requirement);
}
// Every argument of the running call in one walk of the stack, parameter k in arguments[k]
// (room for ArgumentCount() of them).
inline void FetchParameters(Variable** arguments) {
    const StackEntry* e = Frame.stack->top;
    for (int32_t k = Frame.argumentCount - 1; k >= 0; --k, e = e->next) arguments[k] = EntryVariable(e);
}

// The result is a new integer.
inline void SetIntegerResult(int32_t value) { SetNumberResult(value, false); }
void CallIntFunction(int32_t (*f)(int32_t));
// Defines every library's constants as macros, in the fixed order.
void DefineBuiltinConstants();

// The exit functions of `atexit`. AddExitHandler puts a function at the head of the list;
// once the exit sequence has begun taking them (TakeExitHandler: the newest first, null when
// none is left) functions added are dropped, not run.
void AddExitHandler(FunctionObject* function);
FunctionObject* TakeExitHandler();
// Empties the list and takes new functions again: a new run in the same process (the fuzz
// targets).
void ForgetExitHandlers();
