// interp/function.cpp — the function list, the call frame, the result slot and calls.
// Script functions and built-ins are both FunctionObjects with one Call operation.
#include <cstdlib>

#include "base/text.h"
#include "base/memory.h"
#include "base/messages.h"
#include "interp/evaluate.h"

// Keeps the list of callable functions and carries a call's result back to the caller through one
// global slot. RunCall leaves the result in ResultVariable, with ResultKind telling who owns it;
// PushResult then moves it to the caller's stack and empties the slot, where null means no result.
// Numbers can travel in the static NumberResult instead of an allocated Variable, so PushResult
// and DropResult test for that address first.
CallFrame Frame = {nullptr, 0, nullptr, nullptr};
Variable* ResultVariable = nullptr;
ResultMode ResultKind = ResultMode::Temporary;
FunctionObject* FunctionList = nullptr;
VariableList GlobalVariables = {nullptr, &GlobalVariables.head, 0};

namespace {
BuiltinFinder FindBuiltinHook = nullptr;  // the library's FindBuiltin, installed at start-up
}  // namespace

void SetBuiltinFinder(BuiltinFinder finder) { FindBuiltinHook = finder; }

void RegisterScriptFunction(const char* name, CodeToken* bodyOpenBrace) {
    auto* f = static_cast<ScriptFunction*>(CheckedAlloc(sizeof(ScriptFunction)));
    f->base.call = RunScriptFunction;
    f->base.name = DuplicateString(name);
    f->base.next = FunctionList;
    f->body = bodyOpenBrace;
    f->linked = 0;
    f->localCount = 0;
    f->locals = nullptr;
    f->start = nullptr;
    f->planned = 0;
    f->plan = nullptr;
    f->leaf = nullptr;
    FunctionList = &f->base;
}

// Script functions are searched before the finder is asked, so a script function hides a built-in
// of the same name.
FunctionObject* FindFunction(const char* name, bool report) {
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next)
        if (CompareIgnoringCase(f->name, name) == 0) return f;
    FunctionObject* f = FindBuiltinHook != nullptr ? FindBuiltinHook(name) : nullptr;
    if (f == nullptr && report) ReportError(44, name);
    return f;
}

// The data pointer refers to the block's own inline element, so a number result needs no
// allocation.
DataBlock NumberResultBlock = {
    1, TypeCode::Int, 4, 0, 0, reinterpret_cast<uint8_t*>(&NumberResultBlock.inlineElement), 0, 0, nullptr, 1, 0, {0}};
Variable NumberResult = {nullptr, &NumberResultBlock, 0, 0};

int PushResult(VariableStack* stack) {
    Variable* v = ResultVariable;
    if (v == nullptr) return 0;
    ResultVariable = nullptr;
    if (v == &NumberResult) {
        Number n;
        n.type = NumberResultBlock.type;
        n.i = NumberResultBlock.inlineElement.intValue;
        v = NewNumberValue(n);
        PushValue(stack, v, Ownership::OwnsTokenAndVariable, false);
    } else if (ResultKind == ResultMode::Reference) {
        PushValue(stack, v, Ownership::OwnsToken, true);
    } else {
        PushValue(stack, v, Ownership::OwnsTokenAndVariable, false);
    }
    return 1;
}

bool TakeResultVariable(Number* value) {
    Variable* v = ResultVariable;
    if (v == nullptr || ResultKind == ResultMode::Reference || !IsScalar(v) || !IsNumericType(TypeOf(v))) return false;
    *value = ReadNumber(v);
    DestroyVariable(v, true);
    ResultVariable = nullptr;
    return true;
}

int CallFunction(FunctionObject* function, VariableStack* stack, int32_t argumentCount) {
    RunCall(function, stack, argumentCount);
    return PushResult(stack);
}

void ReportMissingArgument(int32_t k) { ReportError(45, static_cast<int>(k), Frame.name); }

void DropResult() {
    // Only a temporary belongs to the slot; the static number and references must not be destroyed
    // here.
    if (ResultVariable != nullptr && ResultVariable != &NumberResult && ResultKind != ResultMode::Reference)
        DestroyVariable(ResultVariable, true);
    ResultVariable = nullptr;
}

void SetResult(Variable* variable, ResultMode mode) {
    if (mode == ResultMode::Copy && IsScalar(variable) && IsNumericType(TypeOf(variable))) {
        // The copy of a number is the number.
        SetNumberResult(ReadNumber(variable));
        return;
    }
    if (ResultVariable != nullptr) DropResult();
    if (mode == ResultMode::Copy) {
        Variable* copy = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
        if (IsDefined(variable, false)) Assign(copy, variable);
        ResultVariable = copy;
        ResultKind = ResultMode::Temporary;
    } else {
        ResultVariable = variable;
        ResultKind = mode;
    }
}
