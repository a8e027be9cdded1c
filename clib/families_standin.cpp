// clib/families_standin.cpp — temporary: the library families that have not landed yet.
// Each definition leaves this file when its family arrives.
#include "builtins/builtin.h"
#include "clib/clib.h"

const BuiltinEntry KeyboardTable[] = {{nullptr, nullptr, 0, 0}};
const BuiltinEntry CtypeTable[] = {{nullptr, nullptr, 0, 0}};
const BuiltinEntry MathTable[] = {{nullptr, nullptr, 0, 0}};
const BuiltinEntry AssertTable[] = {{nullptr, nullptr, 0, 0}};
const BuiltinEntry StdlibTable[] = {{nullptr, nullptr, 0, 0}};
const BuiltinEntry StringTable[] = {{nullptr, nullptr, 0, 0}};
const BuiltinEntry TimeTable[] = {{nullptr, nullptr, 0, 0}};

void DefineErrnoConstants() {}
void DefineStdlibConstants() {}
void DefineTimeConstants() {}
