// clib/varargs.cpp — va_start, va_arg, va_end over the running call frames.
// A record is trusted only when its frame equals one of the frames still running.
#include "clib/varargs.h"

#include <cstring>

#include "base/messages.h"

namespace {

// The frames of the calls still running are the saved copies that the link fields chain;
// a record naming any other frame holds addresses that may no longer be valid.
bool IsRunningFrame(const CallFrame& frame) {
    for (const CallFrame* f = Frame.link; f != nullptr; f = f->link)
        if (memcmp(f, &frame, sizeof(CallFrame)) == 0) return true;
    return false;
}

void StoreNextIndex(Variable* list, uint32_t nextIndex) {
    StoreElements(list, &nextIndex, 16, 4);
}

Variable* ArgumentAt(const VaListRecord* record, int64_t index, Requirement requirement) {
    CallFrame saved = Frame;
    Frame = record->frame;
    // An index beyond 32 bits is past the last argument: message 45.
    Variable* v = GetParameter(index > INT32_MAX ? INT32_MAX : static_cast<int32_t>(index), requirement);
    Frame = saved;
    return v;
}

void VaStart() {
    VaListRecord record;
    CaptureCallerFrame(&record);
    int32_t remaining = VaRemaining(&record);
    int32_t consumed = 0;
    if (ArgumentCount() > 1) {
        Variable* target = GetArgument(2);
        Variable* fetched;
        do {
            if (consumed == remaining) ReportError(88);
            fetched = VaNext(&record);
            ++consumed;
        } while (fetched != target);
    }
    Variable* list = GetArgument(1);
    PrepareType(list, TypeCode::Byte, 1);
    StoreElements(list, &record, 0, static_cast<int32_t>(sizeof record));
    SetIntegerResult(remaining - consumed);
}

void VaArg() {
    VaListRecord record;
    switch (ArgumentCount()) {
        case 0:
            CaptureCallerFrame(&record);
            SetIntegerResult(VaRemaining(&record));
            return;
        case 1: {
            Variable* first = GetArgument(1);
            if (AsVaList(first, false, &record) != nullptr) {
                Variable* v = VaNext(&record);
                StoreNextIndex(first, record.nextIndex);
                SetResult(v, ResultMode::Reference);
                return;
            }
            int32_t n = GetInt(GetParameter(0, Requirement::Numeric));
            CaptureCallerFrame(&record);
            SetResult(VaArgument(&record, n, Requirement::AnyValue), ResultMode::Reference);
            return;
        }
        default: {
            AsVaList(GetArgument(1), true, &record);
            int32_t n = GetInt(GetParameter(1, Requirement::Numeric));
            SetResult(VaArgument(&record, n, Requirement::AnyValue), ResultMode::Reference);
            return;
        }
    }
}

void VaEnd() {
    VaListRecord record;
    Variable* list = GetArgument(1);
    AsVaList(list, true, &record);
    Undefine(list);
}

}  // namespace

void CaptureCallerFrame(VaListRecord* record) {
    if (Frame.link != nullptr)
        record->frame = *Frame.link;
    else
        record->frame = CallFrame{nullptr, 0, nullptr, nullptr};
    record->nextIndex = 0;
}

int32_t VaRemaining(const VaListRecord* record) {
    int64_t remaining = static_cast<int64_t>(record->frame.argumentCount) - record->nextIndex;
    return remaining < INT32_MIN ? INT32_MIN : static_cast<int32_t>(remaining);
}

Variable* VaArgument(const VaListRecord* record, int32_t offset, Requirement requirement) {
    return ArgumentAt(record, static_cast<int64_t>(record->nextIndex) + offset, requirement);
}

Variable* VaNext(VaListRecord* record) {
    Variable* v = VaArgument(record, 0, Requirement::AnyValue);
    ++record->nextIndex;
    return v;
}

uint8_t* AsVaList(Variable* v, bool report, VaListRecord* record) {
    if (TypeOf(v) != TypeCode::Byte || DimensionCount(v) != 1 || IsNull(v) ||
        GetSpan(v, nullptr) < static_cast<int32_t>(sizeof(VaListRecord)) - 1) {
        if (report) ReportError(87);
        return nullptr;
    }
    auto* bytes = static_cast<uint8_t*>(ElementPointer(v, 0));
    memcpy(record, bytes, sizeof(VaListRecord));
    if (!IsRunningFrame(record->frame)) ReportError(87);
    return bytes;
}

const BuiltinEntry VaTable[] = {
    {"va_start", VaStart, 1, 2},  // arguments after the named one
    {"va_arg", VaArg, 0, 2},      // an argument by reference, or the count
    {"va_end", VaEnd, 1, 1},      // no result
    {nullptr, nullptr, 0, 0},
};
