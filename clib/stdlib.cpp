// clib/stdlib.cpp — the standard-library built-ins: conversions, rand, getenv, abort, qsort,
// bsearch, the integer helpers, max/min and errno. Relies on the interpreter for script calls.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "builtins/builtin.h"
#include "os2/os2.h"
#include "clib/arguments.h"
#include "clib/clib.h"
#include "compiler/macros.h"
#include "base/memory.h"
#include "base/messages.h"

namespace {

const char* TextArgument(int32_t index) { return StringText(GetParameter(index, Requirement::ByteString)); }
int32_t IntArgument(int32_t index) { return GetInt(GetParameter(index, Requirement::Numeric)); }

// The end argument (argument 2) receives a string view of text from offset on, as a C end
// pointer would point into the same text.
void SetEndArgument(Variable* text, int32_t offset) {
    Variable view;
    MakeReference(&view, nullptr, text, offset, false);
    MarkText(&view);
    Assign(GetArgument(2), &view);
    DestroyVariable(&view, false);
}

void StdlibAtoi() { SetIntegerResult(static_cast<int32_t>(std::atol(TextArgument(0)))); }

void StdlibAtof() { SetSingleResult(std::atof(TextArgument(0))); }

// strtol (s [, end [, radix]]): radix 0 by default (0x prefix, leading 0 for octal).
void StdlibStrtol() {
    Variable* s = GetParameter(0, Requirement::ByteString);
    int32_t radix = ArgumentCount() == 3 ? IntArgument(2) : 0;
    const char* text = StringText(s);
    const char* end = text;
    int32_t value = ParseInteger(text, &end, radix);
    if (ArgumentCount() >= 2) SetEndArgument(s, static_cast<int32_t>(end - text));
    SetIntegerResult(value);
}

void StdlibStrtod() {
    Variable* s = GetParameter(0, Requirement::ByteString);
    const char* text = StringText(s);
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (ArgumentCount() == 2) SetEndArgument(s, static_cast<int32_t>(end - text));
    SetSingleResult(value);
}

// The portable generator of the C standard's example, so a seed gives the same sequence
// on every host: 0 .. 32767, seed 1 until srand is called.
uint32_t RandomNext = 1;

void StdlibRand() {
    RandomNext = RandomNext * 1103515245u + 12345u;
    SetIntegerResult(static_cast<int32_t>((RandomNext / 65536u) % 32768u));
}

void StdlibSrand() {
    if (ArgumentCount() == 1) {
        RandomNext = static_cast<uint32_t>(IntArgument(0));
        return;
    }
    uint8_t hundredths = 0;
    int32_t now = CurrentCalendarTime(&hundredths);
    RandomNext = static_cast<uint32_t>(now) ^ hundredths;
}

void StdlibAbort() { AbortProgram(0); }

// The interpreter publishes its environment table to the C library, so getenv reads it.
void StdlibGetenv() {
    const char* value = std::getenv(TextArgument(0));
    if (value == nullptr)
        SetIntegerResult(0);
    else
        SetResult(NewString(value, std::strlen(value)), ResultMode::Temporary);
}

// ---- qsort and bsearch -----------------------------------------------------------------------
// The script function the running qsort or bsearch calls; a comparison function that sorts
// again replaces it for the rest of the outer sort.
FunctionObject* CompareFunction = nullptr;

// Calls CompareFunction with two Variables (lvalues the stack does not own). The stack lives
// on the C stack, so a nested sort in the comparison function gets its own.
int CompareVariables(Variable* a, Variable* b) {
    VariableStack stack;
    InitStack(&stack);
    PushValue(&stack, a, Ownership::OwnsToken, true);
    PushValue(&stack, b, Ownership::OwnsToken, true);
    RunCall(CompareFunction, &stack, 2);
    // An integer result is taken as its number; any other is pushed and checked.
    int32_t number;
    bool isByte;
    if (TakeNumberResult(&number, &isByte)) return number;
    if (PushResult(&stack) == 0) ReportError(90);
    Variable* result = EntryVariable(stack.top);
    if (!IsDefined(result, false) || !IsScalar(result) || !IsNumericType(TypeOf(result))) ReportError(90);
    int32_t r = GetInt(result);
    PopTop(&stack);  // the result is all that is left
    return r;
}

int CompareCopies(const void* a, const void* b) {
    return CompareVariables(*static_cast<Variable* const*>(a), *static_cast<Variable* const*>(b));
}

// The sort copies of elements 0 .. count - 1 of the array argument; freed by FreeSortCopies.
struct SortCopies {
    Variable* array;
    Variable** copies;  // null when there is nothing to sort or search
    int32_t count;
};

// The elements of view indices 0 .. count - 1 of a whole one-dimensional integer array when
// all of them are held (reading them through element references would change nothing); null
// otherwise.
int32_t* HeldIntegers(Variable* array, int32_t count) {
    DataBlock* b = array->block;
    if (array->isElement || b->dimensions != 1 || b->type != TypeCode::Int || b->data == nullptr) return nullptr;
    if (array->offset < b->minIndex ||
        static_cast<int64_t>(array->offset) + count > static_cast<int64_t>(b->minIndex) + b->count)
        return nullptr;
    return reinterpret_cast<int32_t*>(b->data) + (array->offset - b->minIndex);
}

SortCopies PrepareSortCopies(int32_t a) {
    SortCopies s = {nullptr, nullptr, 0};
    bool counted = ArgumentCount() == a + 3;
    int32_t count = 0;
    if (counted) {
        count = IntArgument(a + 1);
        if (count == 0) return s;
    }
    s.array = GetParameter(a, Requirement::AnyArray);
    CompareFunction = FindFunction(TextArgument(ArgumentCount() - 1), true);
    int64_t size = static_cast<int64_t>(GetSpan(s.array, nullptr)) + 1;
    if (size < 0) size = 0;
    if (!counted) count = static_cast<int32_t>(size);
    if (static_cast<uint32_t>(count) > size) ReportError(91);
    if (count <= 0) return s;
    if (static_cast<size_t>(count) > SIZE_MAX / sizeof(Variable*)) ReportError(67);
    s.copies = static_cast<Variable**>(CheckedAlloc(static_cast<size_t>(count) * sizeof(Variable*)));
    s.count = count;
    if (const int32_t* held = HeldIntegers(s.array, count)) {
        // The copy of an integer element is the integer: no element reference is needed.
        for (int32_t i = 0; i < count; ++i) s.copies[i] = MakeInteger(nullptr, held[i], nullptr);
        return s;
    }
    for (int32_t i = 0; i < count; ++i) {
        Variable element;
        MakeReference(&element, nullptr, s.array, i, true);
        Variable* copy = CreateVariable(nullptr, nullptr, TypeCode::Unknown, 0);
        if (IsDefined(&element, false)) Assign(copy, &element);
        DestroyVariable(&element, false);
        s.copies[i] = copy;
    }
    return s;
}

void FreeSortCopies(SortCopies* s) {
    for (int32_t i = 0; i < s->count; ++i) DestroyVariable(s->copies[i], true);
    std::free(s->copies);
}

// qsort (array [, count], compareName): sorts the copies, then assigns them back in order.
void StdlibQsort() {
    SortCopies s = PrepareSortCopies(0);
    if (s.copies == nullptr) return;
    std::qsort(s.copies, static_cast<size_t>(s.count), sizeof(Variable*), CompareCopies);
    // The comparison function may have changed the array and the copies: what is held and
    // what the copies are is looked at afresh.
    int32_t* held = HeldIntegers(s.array, s.count);
    for (int32_t i = 0; i < s.count; ++i) {
        Variable* copy = s.copies[i];
        if (held != nullptr && IsScalar(copy) && TypeOf(copy) == TypeCode::Int) {
            held[i] = GetInt(copy);
            continue;
        }
        // A copy the comparison function undefined leaves its element as it was.
        if (!IsDefined(copy, false)) continue;
        Variable element;
        MakeReference(&element, nullptr, s.array, i, true);
        Assign(&element, copy);
        DestroyVariable(&element, false);
        held = HeldIntegers(s.array, s.count);  // as the assignment left the array
    }
    FreeSortCopies(&s);
}

// bsearch (key, array [, count], compareName): index of a match, or -1. The comparison
// function gets the key first and an element second.
void StdlibBsearch() {
    SortCopies s = PrepareSortCopies(1);
    int32_t index = -1;
    if (s.copies != nullptr) {
        Variable* key = GetArgument(1);
        auto* found = static_cast<Variable**>(
            std::bsearch(&key, s.copies, static_cast<size_t>(s.count), sizeof(Variable*), CompareCopies));
        if (found != nullptr) index = static_cast<int32_t>(found - s.copies);
        FreeSortCopies(&s);
    }
    SetIntegerResult(index);
}

// ---- Integer helpers ----------------------------------------------------------------------
// The smallest integer has no positive counterpart: its absolute value wraps to itself, as
// does its quotient by -1 (remainder 0), without overflowing.
void StdlibAbs() {
    int32_t v = IntArgument(0);
    SetIntegerResult(v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v);
}

void StdlibDiv() {
    int32_t numerator = IntArgument(0);
    int32_t denominator = IntArgument(1);
    if (denominator == 0) ReportError(49);
    int32_t quotient = 0;
    int32_t remainder = 0;
    if (denominator == -1) {
        quotient = static_cast<int32_t>(0u - static_cast<uint32_t>(numerator));
    } else {
        quotient = numerator / denominator;
        remainder = numerator % denominator;
    }
    Variable* result = CreateVariable(nullptr, nullptr, TypeCode::Struct, 0);
    MemberList* members = MembersOf(result);
    SetInt(FindMember(members, "quot", true, TypeCode::Int, 0), quotient);
    SetInt(FindMember(members, "rem", true, TypeCode::Int, 0), remainder);
    SetResult(result, ResultMode::Temporary);
}

// max and min: on equality the earlier argument stays; the result is a copy of any type.
template <bool TakeLarger>
void Extreme() {
    Variable* chosen = GetArgument(1);
    for (int32_t k = 2; k <= ArgumentCount(); ++k) {
        Variable* v = GetArgument(k);
        int32_t c = CompareValues(chosen, v);
        if (TakeLarger ? c < 0 : c > 0) chosen = v;
    }
    SetResult(chosen, ResultMode::Copy);
}

}  // namespace

void AssertErrno() { SetIntegerResult(errno); }

namespace {
constexpr PredefinedMacro ErrnoConstants[] = {{"errno", "__errno()"}};
constexpr PredefinedMacro StdlibConstants[] = {
    {"NULL", 0}, {"FALSE", 0}, {"TRUE", 1}, {"EXIT_FAILURE", 1}, {"EXIT_SUCCESS", 0}, {"RAND_MAX", 32767},
};
}  // namespace

void DefineErrnoConstants() { DefinePredefinedMacros(ErrnoConstants); }

void DefineStdlibConstants() { DefinePredefinedMacros(StdlibConstants); }

const BuiltinEntry StdlibTable[] = {
    {"atof", StdlibAtof, 1, 1},            // float
    {"atoi", StdlibAtoi, 1, 1},          // integer
    {"atol", StdlibAtoi, 1, 1},          // same as atoi
    {"strtol", StdlibStrtol, 1, 3},        // (s [, end [, radix]])
    {"strtod", StdlibStrtod, 1, 2},      // (s [, end])
    {"rand", StdlibRand, 0, 0},             // 0 .. RAND_MAX
    {"srand", StdlibSrand, 0, 1},        // without a seed: from the clock
    {"abort", StdlibAbort, 0, 0},             // exit code 1, no report
    {"getenv", StdlibGetenv, 1, 1},   // new string, or 0
    {"system", StdlibSystem, 1, -1},  // the command processor's exit code; system(0): 1 / 0
    {"qsort", StdlibQsort, 2, 3},              // (array [, count], compareName)
    {"bsearch", StdlibBsearch, 3, 4},          // (key, array [, count], compareName)
    {"abs", StdlibAbs, 1, 1},            // integer
    {"labs", StdlibAbs, 1, 1},           // same as abs
    {"div", StdlibDiv, 2, 2},              // structure {quot, rem}
    {"ldiv", StdlibDiv, 2, 2},             // same as div
    {"max", Extreme<true>, 1, -1},      // copy of the largest, the earliest on ties
    {"min", Extreme<false>, 1, -1},     // copy of the smallest, the earliest on ties
    {nullptr, nullptr, 0, 0},
};
