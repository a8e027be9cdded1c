// builtins/tables.h — the list of the built-in tables in their search order.
// The tables themselves are defined by the library families (builtins/, clib/).
#pragma once
#include <array>

#include "builtins/builtin.h"

// Searched in this order by FindBuiltin; a script function of the same name hides any row.
inline constexpr std::array<const BuiltinEntry*, 11> BuiltinTables = {
    CoreTable,      // 1  byte ... BLObSize, Suspend
    KeyboardTable,  // 2  getch, getche, kbhit
    CtypeTable,     // 3  isalnum ... toupper
    MathTable,      // 4  acos ... fmod
    AssertTable,    // 5  assert, __errno
    SystemTable,    // 6  ESet, atexit, exit and the operating-system functions
    VaTable,        // 7  va_start, va_arg, va_end
    StdioTable,     // 8  remove ... perror, printf ... vsscanf
    StdlibTable,    // 9  atof ... min
    StringTable,    // 10 memchr ... strupr
    TimeTable,      // 11 clock ... strftime
};
