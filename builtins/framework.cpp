// builtins/framework.cpp — finding built-ins, the argument-count check, checked argument fetch.
// Relies on the call frame and result slot of the interpreter and on the value model.
#include <cstdint>

#include "builtins/builtin.h"
#include "builtins/tables.h"
#include "base/text.h"
#include "base/memory.h"
#include "base/messages.h"

FunctionObject* FindBuiltin(const char* name) {
    for (const BuiltinEntry* table : BuiltinTables) {
        for (const BuiltinEntry* row = table; row->name != nullptr; ++row) {
            if (CompareIgnoringCase(row->name, name) != 0) continue;
            auto* f = static_cast<BuiltinFunction*>(CheckedAlloc(sizeof(BuiltinFunction)));
            f->base.call = RunBuiltinFunction;
            f->base.name = DuplicateString(row->name);  // the table's spelling, not the script's
            f->base.next = FunctionList;
            f->entry = row;
            FunctionList = &f->base;
            return &f->base;
        }
    }
    return nullptr;
}

bool BuiltinTakes(const FunctionObject* function, int32_t n) {
    // base is the first member of a BuiltinFunction (both are standard-layout records).
    const BuiltinEntry* row = reinterpret_cast<const BuiltinFunction*>(function)->entry;
    return n >= row->minArgs && (row->maxArgs == -1 || n <= row->maxArgs);
}

void RunBuiltinFunction(FunctionObject* function) {
    int32_t n = Frame.argumentCount;
    if (!BuiltinTakes(function, n)) ReportError(112, static_cast<int>(n), function->name);
    reinterpret_cast<BuiltinFunction*>(function)->entry->routine();
}

namespace {

[[noreturn]] void RefuseParameter(int32_t index, int reason) {
    ReportError(111, static_cast<int>(index) + 1, Frame.name, GetMessageText(reason));
}

}  // namespace

void ReportMissingParameter(int32_t index) {
    // index + 1 cannot overflow below.
    ReportError(45, static_cast<int>(index == INT32_MAX ? INT32_MAX : index + 1), Frame.name);
}

Variable* CheckParameter(Variable* v, int32_t index, Requirement requirement) {
    switch (requirement) {
        case Requirement::AnyValue:
            return v;
        case Requirement::WholeNumber:
            if (!IsScalar(v)) RefuseParameter(index, 78);
            if (TypeOf(v) != TypeCode::Byte && TypeOf(v) != TypeCode::Int) RefuseParameter(index, 105);
            return v;
        case Requirement::Numeric:
            if (!IsScalar(v)) RefuseParameter(index, 78);
            if (!IsNumericType(TypeOf(v))) RefuseParameter(index, 106);
            return v;
        case Requirement::LongOnly:
            if (!IsScalar(v)) RefuseParameter(index, 78);
            if (TypeOf(v) != TypeCode::Int) RefuseParameter(index, 107);
            return v;
        case Requirement::ByteString:
        case Requirement::ByteArray: {
            if (TypeOf(v) != TypeCode::Byte || DimensionCount(v) != 1 || IsNull(v)) RefuseParameter(index, 108);
            if (requirement == Requirement::ByteString) {
                DataBlock* block;
                int32_t first;
                Resolve(v, &block, &first);
                MarkString(block);
                // A span cut (SetArraySpan) may have dropped the zero byte of a marked
                // string; C string routines are handed this text, so it must end inside
                // the storage.
                EnsureTerminator(block);
            }
            return v;
        }
        case Requirement::AnyArray:
            if (!IsDefined(v, false) || DimensionCount(v) < 1) RefuseParameter(index, 109);
            return v;
        case Requirement::Structure:
            if (!IsScalar(v)) RefuseParameter(index, 78);
            if (TypeOf(v) != TypeCode::Struct) RefuseParameter(index, 110);
            return v;
    }
    return v;
}

void CallIntFunction(int32_t (*f)(int32_t)) { SetIntegerResult(f(GetInt(GetParameter(0, Requirement::Numeric)))); }
