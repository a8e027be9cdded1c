// builtins/core.cpp — the language's own built-ins: conversions, type queries, spans, BLObs,
// raw memory, calling by name and Suspend. Relies on the value model and the framework.
#include <cstdint>

#include "builtins/blob.h"
#include "builtins/builtin.h"
#include "platform/memory/access.h"
#include "base/messages.h"
#include "os2/os2.h"
#include "platform/time/sleep.h"

namespace {

Variable* NumericParameter(int32_t index) { return GetParameter(index, Requirement::Numeric); }
int32_t IntParameter(int32_t index) { return GetInt(NumericParameter(index)); }

// Script integers are the addresses of this 32-bit process.
void* AddressOf(int32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(value))); }

void SetNewScalar(TypeCode type, Variable* from) {
    Variable* v = CreateVariable(nullptr, nullptr, type, 0);
    if (type == TypeCode::Byte)
        SetByte(v, GetByte(from));
    else
        SetFloat(v, GetFloat(from));
    SetResult(v, ResultMode::Temporary);
}

void CoreByte() { SetNewScalar(TypeCode::Byte, NumericParameter(0)); }
void CoreInteger() { SetIntegerResult(IntParameter(0)); }
void CoreFloat() { SetNewScalar(TypeCode::Float, NumericParameter(0)); }

// The bytes a peek or poke touches must be this process's to read (or write): an address the
// process cannot access is message 119, not a fault.
void CheckAccess(const void* address, int32_t type, bool write) {
    auto size = static_cast<ULONG>(BlobTypeSize(type));  // message 113 first
    if (CheckMemoryAccess(address, size, write) != NO_ERROR)
        ReportError(119, static_cast<unsigned>(reinterpret_cast<uintptr_t>(address)), write ? "written" : "read");
}

void CorePeek() {
    void* address = AddressOf(IntParameter(0));
    int32_t type = ArgumentCount() > 1 ? IntParameter(1) : BlobType::UWord8;
    CheckAccess(address, type, false);
    SetResult(GetTypedData(nullptr, 0, address, nullptr, type), ResultMode::Temporary);
}

void CorePoke() {
    void* address = AddressOf(IntParameter(0));
    int32_t type = ArgumentCount() > 2 ? IntParameter(2) : BlobType::UWord8;
    CheckAccess(address, type, true);
    PutTypedData(nullptr, 0, address, nullptr, type, 1);
}

void CorePointer() {
    Variable* v = GetParameter(0, Requirement::AnyValue);
    if (TypeOf(v) < TypeCode::Byte || DimensionCount(v) > 1) ReportError(94);
    void* p = IsScalar(v) ? ValuePointer(v) : ElementPointer(v, 0);
    SetIntegerResult(static_cast<int32_t>(reinterpret_cast<uintptr_t>(p)));
}

void CoreDefined() { SetIntegerResult(IsDefined(GetParameter(0, Requirement::AnyValue), false) ? 1 : 0); }
void CoreUndefine() { Undefine(GetParameter(0, Requirement::AnyValue)); }
void CoreDataType() { SetIntegerResult(static_cast<int32_t>(TypeOf(GetParameter(0, Requirement::AnyValue)))); }
void CoreDataDimension() { SetIntegerResult(DimensionCount(GetParameter(0, Requirement::AnyValue))); }

void CoreGetArraySpan() {
    Variable* array = GetParameter(0, Requirement::AnyArray);
    int32_t minIndex;
    int32_t maxIndex = GetSpan(array, &minIndex);
    if (ArgumentCount() > 1) {
        Variable* target = GetParameter(1, Requirement::AnyValue);
        if (!IsScalar(target) || !IsNumericType(TypeOf(target))) PrepareType(target, TypeCode::Int, 0);
        SetInt(target, minIndex);
    }
    SetIntegerResult(maxIndex);
}

// The span min .. max must be countable in 32 bits; beyond that no memory could hold it.
void SetCheckedSpan(Variable* array, int32_t minIndex, int32_t maxIndex) {
    if (static_cast<int64_t>(maxIndex) - minIndex + 1 > INT32_MAX) ReportError(67);
    SetSpan(array, minIndex, maxIndex);
}

void CoreSetArraySpan() {
    Variable* array = GetParameter(0, Requirement::AnyArray);
    int32_t n = ArgumentCount();
    int32_t maxIndex = IntParameter(n - 1);
    int32_t minIndex = n == 3 ? IntParameter(1) : 0;
    if (maxIndex < 0) ReportError(79);
    if (minIndex > 0) ReportError(80);
    SetCheckedSpan(array, minIndex, maxIndex);
}

bool IsByteArray(const Variable* v) { return TypeOf(v) == TypeCode::Byte && DimensionCount(v) == 1; }

void CoreBLObPut() {
    int32_t n = ArgumentCount();
    int32_t offset;
    if (n == 3) {
        Variable* blob = GetParameter(0, Requirement::AnyValue);
        offset = IsByteArray(blob) ? GetSpan(blob, nullptr) + 1 : 0;
    } else {
        offset = IntParameter(1);
    }
    Variable* blob = PrepareByteArrayArgument(0, false);
    int32_t type = IntParameter(n - 1);
    PutTypedData(blob, offset, nullptr, nullptr, type, n - 2);
}

void CoreBLObGet() {
    Variable* blob = PrepareByteArrayArgument(0, true);
    int32_t offset = IntParameter(1);
    int32_t type = IntParameter(2);
    SetResult(GetTypedData(blob, offset, nullptr, nullptr, type), ResultMode::Temporary);
}

void CoreBLObSize() {
    if (ArgumentCount() > 1) {
        Variable* blob = PrepareByteArrayArgument(0, false);
        int32_t size = IntParameter(1);
        if (size < 1) ReportError(79);
        SetCheckedSpan(blob, 0, size - 1);
    }
    Variable* blob = PrepareByteArrayArgument(0, true);
    SetIntegerResult(GetSpan(blob, nullptr) + 1);
}

// Calls a script or built-in function by name; the remaining arguments are passed by reference.
void CoreFunction() {
    FunctionObject* f = FindFunction(static_cast<const char*>(ValuePointer(GetParameter(0, Requirement::ByteString))), true);
    int32_t n = ArgumentCount();
    VariableStack stack;
    InitStack(&stack);
    for (int32_t k = 2; k <= n; ++k) PushValue(&stack, GetArgument(k), Ownership::OwnsToken, true);
    if (CallFunction(f, &stack, n - 1)) {
        StackEntry* e = stack.top;
        if (e->ownership == Ownership::OwnsTokenAndVariable) {
            // A temporary result: hand it on instead of copying it.
            e->ownership = Ownership::OwnsToken;
            SetResult(EntryVariable(e), ResultMode::Temporary);
        } else {
            SetResult(EntryVariable(e), e->isLvalue ? ResultMode::Reference : ResultMode::Copy);
        }
    }
    ClearStack(&stack, false);
}

void CoreSuspend() {
    int32_t ms = IntParameter(0);
    DosSleep(ms > 0 ? static_cast<uint32_t>(ms) : 0);  // a negative time does not wait
}

}  // namespace

const BuiltinEntry CoreTable[] = {
    {"byte", CoreByte, 1, 1},                    // QEL_BYTE scalar
    {"integer", CoreInteger, 1, 1},              // integer
    {"float", CoreFloat, 1, 1},                  // float
    {"peek", CorePeek, 1, 2},                    // value read at an address
    {"poke", CorePoke, 2, 3},                    // address after the data
    {"pointer", CorePointer, 1, 1},              // address of a value (94 itself)
    {"defined", CoreDefined, 1, 1},              // 0 / 1
    {"function", CoreFunction, 1, -1},           // the called function's result
    {"DataType", CoreDataType, 1, 1},            // type code
    {"DataDimension", CoreDataDimension, 1, 1},  // dimension count
    {"undefine", CoreUndefine, 1, 1},            // no result
    {"GetArraySpan", CoreGetArraySpan, 1, 2},    // maximum index
    {"SetArraySpan", CoreSetArraySpan, 2, 3},    // no result
    {"BLObPut", CoreBLObPut, 3, 4},              // offset after the data
    {"BLObGet", CoreBLObGet, 3, 3},              // value read
    {"BLObSize", CoreBLObSize, 1, 2},            // size in bytes
    {"SplitFileName", CoreSplitFileName, 1, 1},  // {dir, name, ext}
    {"FullPath", CoreFullPath, 1, 1},            // full name, or 0
    {"Directory", CoreDirectory, 0, 4},          // entries, or 0
    {"ScreenSize", CoreScreenSize, 0, 0},        // {col, row}: columns and rows
    {"ScreenCursor", CoreScreenCursor, 0, 2},    // {col, row} after the move
    {"ScreenClear", CoreScreenClear, 0, 0},      // no result
    {"Suspend", CoreSuspend, 1, 1},              // no result
    {"spawn", CoreSpawn, 2, -1},                 // exit code / process id (92, 93 itself)
    {nullptr, nullptr, 0, 0},
};
