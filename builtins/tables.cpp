// builtins/tables.cpp — the predefined constants of every built-in library, in their fixed order.
// Relies on the macro table of the compiler and on each family's constant definer.
#include <cstdio>

#include "builtins/builtin.h"
#include "clib/clib.h"
#include "compiler/macros.h"
#include "os2/dynamiclink.h"
#include "base/limits.h"

namespace {

struct IntegerConstant {
    const char* name;
    int32_t value;
};

// Core library: BLOb type codes, DataType results, file attribute bits, version, spawn modes.
constexpr IntegerConstant CoreConstants[] = {
    {"UWORD8", -1},       {"SWORD8", -2},      {"UWORD16", -3},      {"SWORD16", -4},
    {"UWORD32", -5},      {"SWORD32", -6},     {"FLOAT32", -7},      {"FLOAT64", -8},
    {"FLOAT80", -9},      {"QEL_UNKNOWN", 0},  {"QEL_STRUCT", 1},    {"QEL_BYTE", 2},
    {"QEL_INT", 3},       {"QEL_FLOAT", 4},    {"FATTR_RDONLY", 1},  {"FATTR_HIDDEN", 2},
    {"FATTR_SYSTEM", 4},  {"FATTR_SUBDIR", 16}, {"FATTR_ARCHIVE", 32},
};

constexpr IntegerConstant SpawnModes[] = {{"P_WAIT", 0}, {"P_NOWAIT", 1}, {"P_OVERLAY", 2}};

template <size_t N>
void DefineAll(const IntegerConstant (&constants)[N]) {
    for (const IntegerConstant& c : constants) DefineIntegerConstant(c.name, c.value);
}

void DefineCoreConstants() {
    DefineAll(CoreConstants);
    DefineIntegerConstant("VERSION_MAJOR", Limits::VersionMajor);
    DefineIntegerConstant("VERSION_MINOR", Limits::VersionMinor);
    char label[64];
    snprintf(label, sizeof label, "\"%s\"", Limits::ReleaseLabel);
    DefineTextConstant("VERSION_STRING", label);
    DefineAll(SpawnModes);
}

}  // namespace

void DefineBuiltinConstants() {
    DefineCoreConstants();
    DefineErrnoConstants();
    DefineDynamicLinkConstants();
    DefineStdlibConstants();
    DefineStdioConstants();
    DefineTimeConstants();
}
