// builtins/tables.cpp — the predefined constants of every built-in library, in their fixed order.
// Relies on the macro table of the compiler and on each family's constant definer.
#include <array>
#include <string>

#include "builtins/builtin.h"
#include "clib/clib.h"
#include "compiler/macros.h"
#include "os2/dynamiclink.h"
#include "base/limits.h"

namespace {

// VERSION_STRING: the release label between double quotes, made when the program is compiled.
constexpr size_t LabelLength = std::char_traits<char>::length(Limits::ReleaseLabel);
constexpr std::array<char, LabelLength + 3> QuotedLabel = [] {
    std::array<char, LabelLength + 3> quoted{};
    quoted[0] = '"';
    for (size_t i = 0; i < LabelLength; ++i) quoted[i + 1] = Limits::ReleaseLabel[i];
    quoted[LabelLength + 1] = '"';
    return quoted;
}();

// Core library: BLOb type codes, DataType results, file attribute bits, version, spawn modes.
constexpr PredefinedMacro CoreConstants[] = {
    {"UWORD8", -1},       {"SWORD8", -2},      {"UWORD16", -3},      {"SWORD16", -4},
    {"UWORD32", -5},      {"SWORD32", -6},     {"FLOAT32", -7},      {"FLOAT64", -8},
    {"FLOAT80", -9},      {"QEL_UNKNOWN", 0},  {"QEL_STRUCT", 1},    {"QEL_BYTE", 2},
    {"QEL_INT", 3},       {"QEL_FLOAT", 4},    {"FATTR_RDONLY", 1},  {"FATTR_HIDDEN", 2},
    {"FATTR_SYSTEM", 4},  {"FATTR_SUBDIR", 16}, {"FATTR_ARCHIVE", 32},
    {"VERSION_MAJOR", Limits::VersionMajor},
    {"VERSION_MINOR", Limits::VersionMinor},
    {"VERSION_STRING", QuotedLabel.data()},
    {"P_WAIT", 0}, {"P_NOWAIT", 1}, {"P_OVERLAY", 2},
};

}  // namespace

void DefineBuiltinConstants() {
    DefinePredefinedMacros(CoreConstants);
    DefineErrnoConstants();
    DefineDynamicLinkConstants();
    DefineStdlibConstants();
    DefineStdioConstants();
    DefineTimeConstants();
}
