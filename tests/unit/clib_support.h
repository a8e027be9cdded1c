// tests/unit/clib_support.h — calling library built-ins by name from unit tests.
// Arguments are pushed as lvalues, as a script passes its variables; results are kept.
#pragma once
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtins/builtin.h"
#include "interp/call.h"
#include "values/value.h"

// Every Variable a test makes stays reachable from here, so the leak checker of the
// sanitizer build sees test values as kept, not lost.
inline Variable* Keep(Variable* v) {
    static auto* kept = new std::vector<Variable*>;  // never destroyed, so still reachable at exit
    kept->push_back(v);
    return v;
}

inline Variable* Text(const char* s) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
    StoreElements(v, s, 0, static_cast<int32_t>(std::strlen(s)) + 1);
    MarkString(v->block);
    return Keep(v);
}

// A byte array holding exactly these bytes (not a string).
inline Variable* Bytes(const std::string& bytes) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Byte, 1);
    StoreElements(v, bytes.data(), 0, static_cast<int32_t>(bytes.size()));
    return Keep(v);
}

inline Variable* Int(int32_t i) { return Keep(MakeInteger(nullptr, i, nullptr)); }

inline Variable* Float(float f) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Float, 0);
    SetFloat(v, f);
    return Keep(v);
}

inline Variable* Undefined() { return Keep(CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0)); }

inline Variable* IntArray(std::initializer_list<int32_t> values) {
    Variable* v = CreateVariable(nullptr, nullptr, TypeCode::Int, 1);
    int32_t i = 0;
    for (int32_t x : values) SetIntAt(v, x, i++);
    return Keep(v);
}

// Calls the built-in (or script function) of that name; the result Variable belongs to the
// caller, null when the function gave none.
inline Variable* Call(const char* name, std::initializer_list<Variable*> args) {
    FunctionObject* f = FindFunction(name, true);
    VariableStack stack;
    InitStack(&stack);
    for (Variable* a : args) PushValue(&stack, a, Ownership::OwnsToken, true);
    Variable* result = nullptr;
    if (CallFunction(f, &stack, static_cast<int32_t>(args.size())) != 0) {
        StackEntry* e = stack.top;
        result = EntryVariable(e);
        if (e->ownership != Ownership::OwnsTokenAndVariable) {
            Variable* copy = Undefined();
            if (IsDefined(result, false)) Assign(copy, result);
            result = copy;
        }
        e->ownership = Ownership::OwnsToken;
        Keep(result);
    }
    ClearStack(&stack, false);
    return result;
}

// The text of a byte array from its view start, up to its first zero byte or its end.
inline std::string TextOf(Variable* v) {
    int32_t size = GetSpan(v, nullptr) + 1;
    const char* p = static_cast<const char*>(ElementPointer(v, 0));
    return std::string(p, strnlen(p, static_cast<size_t>(size)));
}

// All bytes of a byte array from its view start to its end.
inline std::string BytesOf(Variable* v) {
    int32_t size = GetSpan(v, nullptr) + 1;
    return std::string(static_cast<const char*>(ElementPointer(v, 0)), static_cast<size_t>(size));
}

inline int32_t IntOf(Variable* v) { return GetInt(v); }

// The names of a structure's members in their order.
inline std::vector<std::string> MemberNames(Variable* structure) {
    std::vector<std::string> names;
    const char* name = nullptr;
    for (Variable* m = FirstMember(MembersOf(structure), &name); m != nullptr;
         m = NextMember(MembersOf(structure), m, &name))
        names.emplace_back(name);
    return names;
}

