// interp/function.cpp — the function list, the call frame, the result slot and calls.
// Script functions and built-ins are both FunctionObjects with one Call operation.
#include <cstdlib>

#include "base/text.h"
#include "base/memory.h"
#include "base/messages.h"
#include "interp/call.h"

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
    FunctionList = &f->base;
}

FunctionObject* FindFunction(const char* name, bool report) {
    for (FunctionObject* f = FunctionList; f != nullptr; f = f->next)
        if (CompareIgnoringCase(f->name, name) == 0) return f;
    FunctionObject* f = FindBuiltinHook != nullptr ? FindBuiltinHook(name) : nullptr;
    if (f == nullptr && report) ReportError(44, name);
    return f;
}

int CallFunction(FunctionObject* function, VariableStack* stack, int32_t argumentCount) {
    CallFrame saved = Frame;
    Frame.stack = stack;
    Frame.argumentCount = argumentCount;
    Frame.name = function->name;
    Frame.link = &saved;
    function->call(function);
    for (int32_t i = 0; i < argumentCount; ++i) PopTop(stack);  // the arguments are on top
    int pushed = 0;
    if (ResultVariable != nullptr) {
        if (ResultKind == ResultMode::Reference)
            PushValue(stack, ResultVariable, Ownership::OwnsToken, true);
        else
            PushValue(stack, ResultVariable, Ownership::OwnsTokenAndVariable, false);
        ResultVariable = nullptr;
        pushed = 1;
    }
    Frame = saved;
    return pushed;
}

void ReportMissingArgument(int32_t k) { ReportError(45, static_cast<int>(k), Frame.name); }

void SetResult(Variable* variable, ResultMode mode) {
    if (ResultVariable != nullptr && ResultKind != ResultMode::Reference)
        DestroyVariable(ResultVariable, true);
    if (mode == ResultMode::Copy) {
        Variable* copy;
        if (TypeOf(variable) == TypeCode::Int && IsScalar(variable)) {
            copy = MakeInteger(nullptr, GetInt(variable), nullptr);
        } else {
            copy = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
            if (IsDefined(variable, false)) Assign(copy, variable);
        }
        ResultVariable = copy;
        ResultKind = ResultMode::Temporary;
    } else {
        ResultVariable = variable;
        ResultKind = mode;
    }
}
