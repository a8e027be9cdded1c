// builtins/system.cpp — the operating-system table: ESet, and the exit built-ins of the run sequence.
// Relies on the environment's SET file writer and the framework.
#include "builtins/builtin.h"
#include "driver/environment.h"

namespace {

// ESet(file): writes the SET file; 1 when written, 0 when it cannot be opened.
void BiESet() {
    SetIntegerResult(WriteSetFile(static_cast<const char*>(ValuePointer(GetParameter(0, Requirement::ByteString)))));
}

}  // namespace

const BuiltinEntry SystemTable[] = {
    {"ESet", BiESet, 1, 1},  // 1 written / 0 not
    {nullptr, nullptr, 0, 0},
};
