// interp/call.h — functions and calls: the function objects, the running call's frame, its
// arguments and its result. What the built-in routines of the library need of the interpreter.
#pragma once
#include <cstdint>

#include "interp/stack.h"

struct FunctionObject;
struct LeafPlan;
struct BodyPlan;
using CallOperation = void (*)(FunctionObject* function);

// A callable object: one operation, Call, with two kinds behind it.
struct FunctionObject {
    CallOperation call;    // RunScriptFunction or RunBuiltinFunction
    char* name;            // owned copy
    FunctionObject* next;  // next object in the FunctionList
};

struct ScriptFunction {
    FunctionObject base;
    CodeToken* body;      // the "{" of the body
    uint8_t linked;       // names of the body resolved
    int32_t localCount;   // local slots, set by LinkFunctionBody
    Variable** locals;    // slots of the running activation
    CodeToken* start;     // the body's first statement token (NextToken of body), set when linked
    // The plans of the body's head (interp/plan), made at the first call (planned then set;
    // null for none), and the leaf form of a body that begins with "return expression;" of the
    // parameters alone, once a call has run it (else null).
    uint8_t planned;
    const BodyPlan* plan;
    const LeafPlan* leaf;
};

struct BuiltinEntry;
struct BuiltinFunction {
    FunctionObject base;
    const BuiltinEntry* entry;
};

// The running call: the stack holding the arguments (argument k of n at depth n - k + 1),
// their count, the called name and the caller's frame (a copy saved by CallFunction).
struct CallFrame {
    VariableStack* stack;
    int32_t argumentCount;
    const char* name;
    CallFrame* link;
};
static_assert(sizeof(CallFrame) == 16, "a va_list record copies the first 16 bytes");
extern CallFrame Frame;

// Whole: a Temporary that is a structure held by nothing else whose copy member by member would
// copy it whole (AssignCopiesWhole): a caller that assigns it may take its block instead.
enum class ResultMode : uint8_t { Temporary = 0, Copy = 1, Reference = 2, Whole = 3 };
extern Variable* ResultVariable;  // null when no result was set
extern ResultMode ResultKind;
// An integer or byte result is kept as its number in NumberResult (a Variable of its own, which
// ResultVariable then points at) until a caller asks for it: a caller that takes the number
// (TakeNumberResult) needs no temporary, one that pushes it (PushResult) gets a new one.
extern Variable NumberResult;
extern DataBlock NumberResultBlock;  // NumberResult's block, a scalar of the number's type

extern FunctionObject* FunctionList;
extern VariableList GlobalVariables;

void RegisterScriptFunction(const char* name, CodeToken* bodyOpenBrace);
FunctionObject* FindFunction(const char* name, bool report);
// 1 when a result was pushed on stack.
int CallFunction(FunctionObject* function, VariableStack* stack, int32_t argumentCount);
// CallFunction in its two halves: the call (the frame set up, Call run, the arguments popped and
// the frame put back), then the result pushed (1) or none there (0).
void RunScriptFunction(FunctionObject* function);
inline void RunCall(FunctionObject* function, VariableStack* stack, int32_t argumentCount) {
    CallFrame saved = Frame;
    Frame.stack = stack;
    Frame.argumentCount = argumentCount;
    Frame.name = function->name;
    Frame.link = &saved;
    if (function->call == RunScriptFunction)
        RunScriptFunction(function);  // a direct call for the commonest Call operation
    else
        function->call(function);
    for (int32_t i = 0; i < argumentCount; ++i) PopTop(stack);  // the arguments are on top
    Frame = saved;
}
int PushResult(VariableStack* stack);
// After RunCall: a result that is a numeric scalar of its own (not handed back by reference) is
// taken out of the slot as its number. False, with the slot unchanged, for any other result or
// none.
bool TakeResultVariable(Number* value);  // the part for a result that is no NumberResult
inline bool TakeNumberResult(Number* value) {
    if (ResultVariable == &NumberResult) [[likely]] {
        ResultVariable = nullptr;
        value->type = NumberResultBlock.type;
        value->i = NumberResultBlock.inlineElement.intValue;  // a byte's high bits are 0
        return true;
    }
    return TakeResultVariable(value);
}
[[noreturn]] void ReportMissingArgument(int32_t k);
// Argument k (1-based) of the running call; message 45 when absent.
// The argument with d arguments after it (argument k of n has n - k), which the caller knows
// was passed.
inline Variable* ArgumentBelow(int32_t d) {
    StackEntry* e = Frame.stack->top;
    for (; d > 0; --d) e = e->next;
    return e->token->value.variable;
}
inline Variable* GetArgument(int32_t k) {
    if (k < 1 || k > Frame.argumentCount) [[unlikely]]
        ReportMissingArgument(k);
    return ArgumentBelow(Frame.argumentCount - k);
}
void SetResult(Variable* variable, ResultMode mode);
// Empties the result slot, destroying what it held (unless it was handed back by reference).
void DropResult();
// SetResult(variable, ResultMode::Whole), inline: the result is the variable itself.
inline void SetWholeResult(Variable* variable) {
    if (ResultVariable != nullptr) [[unlikely]]
        DropResult();
    ResultVariable = variable;
    ResultKind = ResultMode::Whole;
}
// The result is this number: what SetResult of a new temporary holding it gives.
inline void SetNumberResult(Number n) {
    if (ResultVariable != nullptr) [[unlikely]]
        DropResult();
    DataBlock* b = &NumberResultBlock;
    b->type = n.type;
    b->elementSize = n.type == TypeCode::Byte ? 1 : 4;
    b->inlineElement.intValue = n.type == TypeCode::Byte ? (n.i & 0xFF) : n.i;
    ResultVariable = &NumberResult;
    ResultKind = ResultMode::Temporary;
}
inline void SetNumberResult(int32_t value, bool isByte) {
    SetNumberResult(isByte ? ByteNumber(static_cast<uint8_t>(value)) : IntNumber(value));
}
// The same for an integer or byte result only (isByte for a byte).
inline bool TakeNumberResult(int32_t* value, bool* isByte) {
    if (ResultVariable == &NumberResult && NumberResultBlock.type == TypeCode::Float) return false;
    Number n;
    if (!TakeNumberResult(&n)) return false;
    if (n.type == TypeCode::Float) {
        // A float that was no NumberResult: kept as the number it is.
        SetNumberResult(n);
        return false;
    }
    *isByte = n.type == TypeCode::Byte;
    *value = n.i;
    return true;
}
void RunScriptFunction(FunctionObject* function);
// Resolves the names of the body once, as its first call does (a no-op when that is done):
// for the check walk, which links every function without calling it.
void LinkScriptFunction(ScriptFunction* function);

// The Variable of a local-slot token: parameters for index < 0, locals for index >= 0
// (created undefined and unnamed at first use).
inline Variable* LocalVariable(ScriptFunction* context, int32_t index) {
    if (index < 0) return GetArgument(-index);
    Variable*& slot = context->locals[index];
    if (slot == nullptr) [[unlikely]]
        slot = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
    return slot;
}

// Finds the built-in of a name (null when no table has it): installed at start-up from the
// library, since the interpreter sits below it. FindFunction asks it for every name that no
// script function has.
using BuiltinFinder = FunctionObject* (*)(const char* name);
void SetBuiltinFinder(BuiltinFinder finder);
